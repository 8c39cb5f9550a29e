/*
 * Reads and edits component data held in a ComponentData record: a list of element indices, a
 * complete flag with its own count, and optional per-element influence and seam weights. Every
 * method first recovers the record through component, so an unattached or wrong-typed object gives
 * kInvalidParameter. While complete, counts come from completeCount and element lookups return the
 * position itself; the stored element list is ignored but kept. Weight arrays are created only
 * when a weight is first set, and are then kept the same length as the stored element list.
 */
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MIntArray.h>
#include <maya/MWeight.h>

#include <host/TypeHierarchy.h>

#include "graph/Data.h"

using host::ComponentData;

using host::report;

namespace {

ComponentData* component(const MObject& obj)
{
    host::DataRecord* d = host::dataRecord(obj);
    // Only records whose api type falls under kComponent are accepted; anything else gives null,
    // which each caller reports as kInvalidParameter.
    return d && host::isTypeOf(d->apiType(), MFn::kComponent) ? static_cast<ComponentData*>(d) : nullptr;
}

int count(const ComponentData& c)
{
    // A complete component reports completeCount whatever is stored. For example, stored elements
    // {4, 7} with complete set and completeCount 10 count as 10.
    return c.complete ? c.completeCount : int(c.elements.size());
}

// Weights start at 1 for every element the first time one is given.
void ensureWeights(ComponentData& c)
{
    if (c.hasWeights)
        return;
    c.hasWeights = true;
    // Both arrays are sized to the stored element list, not to completeCount, and seams start at
    // 0.
    c.influence.assign(c.elements.size(), 1.0f);
    c.seam.assign(c.elements.size(), 0.0f);
}

} // namespace

MFnComponent::MFnComponent(MObject& object, MStatus* status) { attach(object, status); }
MFnComponent::MFnComponent(const MObject& object, MStatus* status) { attach(object, status); }

int MFnComponent::elementCount(MStatus* status) const
{
    ComponentData* c = component(object_);
    return report(status, c ? MStatus::kSuccess : MStatus::kInvalidParameter, c ? count(*c) : 0);
}

MFn::Type MFnComponent::componentType(MStatus* status) const
{
    ComponentData* c = component(object_);
    return report(status, c ? MStatus::kSuccess : MStatus::kInvalidParameter, c ? c->apiType() : MFn::kInvalid);
}

bool MFnComponent::isEmpty(MStatus* status) const
{
    return elementCount(status) == 0;
}

bool MFnComponent::isComplete(MStatus* status) const
{
    ComponentData* c = component(object_);
    return report(status, c ? MStatus::kSuccess : MStatus::kInvalidParameter, c && c->complete);
}

MStatus MFnComponent::setComplete(bool complete)
{
    ComponentData* c = component(object_);
    if (!c)
        return MStatus::kInvalidParameter;
    c->complete = complete;
    return MStatus::kSuccess;
}

bool MFnComponent::hasWeights() const
{
    ComponentData* c = component(object_);
    return c && c->hasWeights;
}

MWeight MFnComponent::weight(int index, MStatus* status) const
{
    ComponentData* c = component(object_);
    // The index is checked against count, which may be completeCount, so valid indices can lie
    // past the weight arrays. With completeCount 10 and two weighted stored elements, index 5
    // gives a default MWeight with kSuccess.
    if (!c || index < 0 || index >= count(*c))
        return report(status, MStatus::kInvalidParameter, MWeight());
    if (!c->hasWeights || size_t(index) >= c->influence.size())
        return report(status, MStatus::kSuccess, MWeight());
    return report(status, MStatus::kSuccess, MWeight(c->influence[index], c->seam[index]));
}

MStatus MFnComponent::setWeight(int index, const MWeight& weight)
{
    ComponentData* c = component(object_);
    // Unlike weight(), this bound is the stored element list. A complete component with no stored
    // elements therefore rejects every index here.
    if (!c || index < 0 || size_t(index) >= c->elements.size())
        return MStatus::kInvalidParameter;
    // Creating the arrays first gives every other element influence 1 and seam 0 before this one
    // entry is overwritten.
    ensureWeights(*c);
    c->influence[index] = weight.influence();
    c->seam[index] = weight.seam();
    return MStatus::kSuccess;
}

MStatus MFnComponent::setWeights(const MWeight& weight)
{
    ComponentData* c = component(object_);
    if (!c)
        return MStatus::kInvalidParameter;
    ensureWeights(*c);
    // Sets the same weight on every stored element, replacing any individual weights set earlier.
    c->influence.assign(c->elements.size(), weight.influence());
    c->seam.assign(c->elements.size(), weight.seam());
    return MStatus::kSuccess;
}

MFnSingleIndexedComponent::MFnSingleIndexedComponent(MObject& object, MStatus* status) { attach(object, status); }
MFnSingleIndexedComponent::MFnSingleIndexedComponent(const MObject& object, MStatus* status) { attach(object, status); }

MObject MFnSingleIndexedComponent::create(MFn::Type componentType, MStatus* status)
{
    // The type must lie strictly below kSingleIndexedComponent; the base type itself is refused.
    // On refusal the current attachment stays as it was.
    if (!host::isTypeOf(componentType, MFn::kSingleIndexedComponent) || componentType == MFn::kSingleIndexedComponent)
        return report(status, MStatus::kInvalidParameter, MObject());
    object_ = MObject(new ComponentData(componentType));
    return report(status, MStatus::kSuccess, object_);
}

MStatus MFnSingleIndexedComponent::addElement(int element)
{
    ComponentData* c = component(object_);
    if (!c || element < 0)
        return MStatus::kInvalidParameter;
    // Duplicates are not checked: adding 3 twice stores 3 twice, and count becomes 2.
    c->elements.push_back(element);
    // Keeps the weight arrays parallel to elements once they exist; new entries get the same 1 and
    // 0 defaults as ensureWeights.
    if (c->hasWeights) {
        c->influence.push_back(1.0f);
        c->seam.push_back(0.0f);
    }
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::addElements(MIntArray& elements)
{
    ComponentData* c = component(object_);
    if (!c)
        return MStatus::kInvalidParameter;
    // Every value is checked before any is inserted, so one negative value anywhere adds nothing
    // at all.
    const unsigned n = elements.length();
    for (unsigned i = 0; i < n; ++i)
        if (elements[i] < 0)
            return MStatus::kInvalidParameter;
    // The list is checked whole above, so it goes in as one block (weights, when given, start at 1).
    const int* from = n ? &elements[0] : nullptr;
    c->elements.insert(c->elements.end(), from, from + n);
    if (c->hasWeights) {
        c->influence.resize(c->elements.size(), 1.0f);
        c->seam.resize(c->elements.size(), 0.0f);
    }
    return MStatus::kSuccess;
}

int MFnSingleIndexedComponent::element(int index, MStatus* status) const
{
    ComponentData* c = component(object_);
    if (!c || index < 0 || index >= count(*c))
        return report(status, MStatus::kInvalidParameter, -1);
    // For a complete component the element at position i is i itself.
    return report(status, MStatus::kSuccess, c->complete ? index : c->elements[index]);
}

MStatus MFnSingleIndexedComponent::getElements(MIntArray& elements) const
{
    elements.clear();
    ComponentData* c = component(object_);
    if (!c)
        return MStatus::kInvalidParameter;
    const int n = count(*c);
    // For a complete component with completeCount 4 this yields 0, 1, 2, 3.
    elements.setLength(unsigned(n));
    for (int i = 0; i < n; ++i)
        elements[unsigned(i)] = c->complete ? i : c->elements[i];
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::setCompleteData(int numElements)
{
    ComponentData* c = component(object_);
    if (!c || numElements < 0)
        return MStatus::kInvalidParameter;
    // The stored elements are left in place; a later setComplete(false) makes count and element()
    // use them again.
    c->complete = true;
    c->completeCount = numElements;
    return MStatus::kSuccess;
}

MStatus MFnSingleIndexedComponent::getCompleteData(int& numElements) const
{
    ComponentData* c = component(object_);
    // Fails unless the component is complete, leaving numElements untouched.
    if (!c || !c->complete)
        return MStatus::kInvalidParameter;
    numElements = c->completeCount;
    return MStatus::kSuccess;
}
