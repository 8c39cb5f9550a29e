// Attribute records and the attribute function sets.

#include "graph/Graph.h"

#include <maya/MFnAttribute.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MString.h>

namespace host {

// The Record base is tagged Attribute, which is what attributeRecord tests before casting.
AttributeRecord::AttributeRecord(AttrKind k, std::string n, std::string sn)
    : Record(Kind::Attribute), kind(k), name(std::move(n)), shortName(std::move(sn))
{
    // An empty short name falls back to the full name, so every record has both and sibling checks
    // in addChild compare real values.
    if (shortName.empty())
        shortName = name;
}

// A child held by another Ref outlives its compound, so its parent pointer is cleared here instead
// of being left pointing at a destroyed record.
AttributeRecord::~AttributeRecord()
{
    for (const Ref<AttributeRecord>& child : children)
        child->parent = nullptr;
}

MFn::Type AttributeRecord::apiType() const
{
    switch (kind) {
    case AttrKind::Numeric: return MFn::kNumericAttribute;
    case AttrKind::Typed: return MFn::kTypedAttribute;
    case AttrKind::Compound: return MFn::kCompoundAttribute;
    case AttrKind::Message: return MFn::kMessageAttribute;
    case AttrKind::Matrix: return MFn::kMatrixAttribute;
    }
    // Reached only for a kind value outside the listed enumerators.
    return MFn::kAttribute;
}

// Fills `out` root-first with this record and its ancestors and returns how many. `out` must hold
// kMaxAttributeDepth entries. For R ⊃ C ⊃ this: reversed = [this, C, R], out = [R, C, this],
// returns 3. Deeper nesting keeps the nearest kMaxAttributeDepth records and drops the outermost.
int AttributeRecord::chain(const AttributeRecord** out) const
{
    const AttributeRecord* reversed[kMaxAttributeDepth];
    int n = 0;
    for (const AttributeRecord* a = this; a && n < kMaxAttributeDepth; a = a->parent)
        reversed[n++] = a;
    for (int i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

bool AttributeRecord::isAncestorOf(const AttributeRecord* other) const
{
    // The walk starts at other's parent, so a record is never its own ancestor, and a null `other`
    // gives false.
    for (const AttributeRecord* a = other ? other->parent : nullptr; a; a = a->parent)
        if (a == this)
            return true;
    return false;
}

AttributeRecord* attributeRecord(const MObject& obj)
{
    Record* r = obj.hostRecord();
    // A null MObject or one holding a different kind of record gives null, which every function
    // set below treats as kInvalidParameter.
    return (r && r->kind() == Record::Kind::Attribute) ? static_cast<AttributeRecord*>(r) : nullptr;
}

// A single-component type becomes one leaf holding the converted default. A multi-component type
// becomes a Numeric parent with one child per component, each created recursively with the element
// type and the same default.
Ref<AttributeRecord> makeNumeric(const std::string& name, const std::string& shortName,
                                 MFnNumericData::Type type, double defaultValue)
{
    // Indexed by component, so it covers counts up to four.
    static const char* const kSuffixes[] = {"0", "1", "2", "3"};
    const int count = NumericData::componentCount(type);
    // A type whose componentCount is 0, or an empty name, yields a null Ref.
    if (count == 0 || name.empty())
        return {};
    Ref<AttributeRecord> attr = makeRef<AttributeRecord>(AttrKind::Numeric, name, shortName);
    attr->numericType = type;
    if (count == 1) {
        attr->defaultNumber = numericToStored(type, defaultValue);
        return attr;
    }
    // Short, long and float pairs and triples map to their scalar type. Every other
    // multi-component type, such as k3Double, falls back to kDouble children.
    MFnNumericData::Type element = MFnNumericData::kDouble;
    if (type == MFnNumericData::k2Short || type == MFnNumericData::k3Short)
        element = MFnNumericData::kShort;
    else if (type == MFnNumericData::k2Long || type == MFnNumericData::k3Long)
        element = MFnNumericData::kLong;
    else if (type == MFnNumericData::k2Float || type == MFnNumericData::k3Float)
        element = MFnNumericData::kFloat;
    // Children take the parent's names plus the component index: "offset" with short name "of" and
    // type k3Float gives offset0/of0, offset1/of1 and offset2/of2, each kFloat. attr->shortName is
    // used because it already holds the full-name fallback.
    for (int i = 0; i < count; ++i)
        addChild(*attr, makeNumeric(name + kSuffixes[i], attr->shortName + kSuffixes[i], element,
                                    defaultValue));
    return attr;
}

Ref<AttributeRecord> makeTyped(const std::string& name, const std::string& shortName,
                               MFnData::Type type)
{
    // kInvalid and kLast are enum bounds, not data types, so both are refused along with an empty
    // name.
    if (name.empty() || type == MFnData::kInvalid || type == MFnData::kLast)
        return {};
    Ref<AttributeRecord> attr = makeRef<AttributeRecord>(AttrKind::Typed, name, shortName);
    attr->dataType = type;
    return attr;
}

Ref<AttributeRecord> makeMatrix(const std::string& name, const std::string& shortName)
{
    if (name.empty())
        return {};
    return makeRef<AttributeRecord>(AttrKind::Matrix, name, shortName);
}

Ref<AttributeRecord> makeMessage(const std::string& name, const std::string& shortName)
{
    if (name.empty())
        return {};
    return makeRef<AttributeRecord>(AttrKind::Message, name, shortName);
}

Ref<AttributeRecord> makeCompound(const std::string& name, const std::string& shortName)
{
    if (name.empty())
        return {};
    return makeRef<AttributeRecord>(AttrKind::Compound, name, shortName);
}

MStatus addChild(AttributeRecord& compound, const Ref<AttributeRecord>& child)
{
    // Refused: a null child, the compound itself, a child that already has a parent, any record
    // that already belongs to a node type (owner set), and a child that is an ancestor of the
    // compound, which would close a loop.
    if (!child || child.get() == &compound || child->parent || child->owner || compound.owner ||
        child->isAncestorOf(&compound))
        return MStatus::kInvalidParameter;
    // Sibling names must be unique in both forms; clashing with either the long or the short name
    // of an existing child is enough to refuse.
    for (const Ref<AttributeRecord>& sibling : compound.children)
        if (sibling->name == child->name || sibling->shortName == child->shortName)
            return MStatus::kInvalidParameter;
    child->parent = &compound;
    // indexInParent is the child's position in `children` at the time it was added.
    child->indexInParent = uint32_t(compound.children.size());
    compound.children.push_back(child);
    return MStatus::kSuccess;
}

} // namespace host

using host::AttributeRecord;
using host::AttrKind;

namespace {

// Short local name for host::attributeRecord, used by every function set below.
AttributeRecord* attr(const MObject& obj)
{
    return host::attributeRecord(obj);
}

// Reads one bool flag through a pointer to member; an MObject that holds no attribute gives false
// with kInvalidParameter.
template <class T>
T flag(const MObject& obj, bool AttributeRecord::*member, MStatus* status)
{
    AttributeRecord* a = attr(obj);
    if (status)
        *status = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? a->*member : false;
}

// Flags may change until the attribute belongs to a node type; the array flag decides the
// storage layout, so it is fixed from then on.
MStatus setFlag(const MObject& obj, bool AttributeRecord::*member, bool state)
{
    AttributeRecord* a = attr(obj);
    if (!a)
        return MStatus::kInvalidParameter;
    // Only the array flag is refused once an owner is set; the other flags are written regardless.
    if (member == &AttributeRecord::array && a->owner)
        return MStatus::kFailure;
    a->*member = state;
    return MStatus::kSuccess;
}

MObject created(const host::Ref<AttributeRecord>& record, MObject& object, MStatus* status)
{
    // The function set's object_ is overwritten even on failure, so a failed create leaves the set
    // holding a null MObject rather than its earlier attribute.
    object = record ? MObject(record.get()) : MObject();
    if (status)
        *status = record ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return object;
}

} // namespace

// MFnAttribute ---------------------------------------------------------------------------------

MFnAttribute::MFnAttribute(MObject& object, MStatus* status) { attach(object, status); }
MFnAttribute::MFnAttribute(const MObject& object, MStatus* status) { attach(object, status); }

// Any attribute kind is accepted, while the derived function sets below check for their own kind.
bool MFnAttribute::accepts(const MObject& object) const { return attr(object) != nullptr; }

MString MFnAttribute::name(MStatus* status) const
{
    AttributeRecord* a = attr(object_);
    if (status)
        *status = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? MString(a->name.c_str()) : MString();
}

MString MFnAttribute::shortName(MStatus* status) const
{
    AttributeRecord* a = attr(object_);
    if (status)
        *status = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? MString(a->shortName.c_str()) : MString();
}

MObject MFnAttribute::parent(MStatus* status) const
{
    AttributeRecord* a = attr(object_);
    if (status)
        *status = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    // A top-level attribute returns a null MObject while still reporting kSuccess.
    return a && a->parent ? MObject(a->parent) : MObject();
}

// Each getter reads one flag through `flag`, so an invalid object reads as false.
bool MFnAttribute::isArray(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::array, s); }
bool MFnAttribute::isStorable(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::storable, s); }
bool MFnAttribute::isConnectable(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::connectable, s); }
bool MFnAttribute::isReadable(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::readable, s); }
bool MFnAttribute::isWritable(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::writable, s); }
bool MFnAttribute::isKeyable(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::keyable, s); }
bool MFnAttribute::isHidden(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::hidden, s); }
bool MFnAttribute::isCached(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::cached, s); }
bool MFnAttribute::indexMatters(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::indexMatters, s); }
bool MFnAttribute::usesArrayDataBuilder(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::arrayDataBuilder, s); }
bool MFnAttribute::isUsedAsColor(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::usedAsColor, s); }
bool MFnAttribute::internal(MStatus* s) const { return flag<bool>(object_, &AttributeRecord::internal, s); }

// Each setter goes through setFlag, and setArray is the only one that can fail once the attribute
// has an owner.
MStatus MFnAttribute::setArray(bool v) { return setFlag(object_, &AttributeRecord::array, v); }
MStatus MFnAttribute::setStorable(bool v) { return setFlag(object_, &AttributeRecord::storable, v); }
MStatus MFnAttribute::setConnectable(bool v) { return setFlag(object_, &AttributeRecord::connectable, v); }
MStatus MFnAttribute::setReadable(bool v) { return setFlag(object_, &AttributeRecord::readable, v); }
MStatus MFnAttribute::setWritable(bool v) { return setFlag(object_, &AttributeRecord::writable, v); }
MStatus MFnAttribute::setKeyable(bool v) { return setFlag(object_, &AttributeRecord::keyable, v); }
MStatus MFnAttribute::setHidden(bool v) { return setFlag(object_, &AttributeRecord::hidden, v); }
MStatus MFnAttribute::setCached(bool v) { return setFlag(object_, &AttributeRecord::cached, v); }
MStatus MFnAttribute::setIndexMatters(bool v) { return setFlag(object_, &AttributeRecord::indexMatters, v); }
MStatus MFnAttribute::setUsesArrayDataBuilder(bool v) { return setFlag(object_, &AttributeRecord::arrayDataBuilder, v); }
MStatus MFnAttribute::setUsedAsColor(bool v) { return setFlag(object_, &AttributeRecord::usedAsColor, v); }
MStatus MFnAttribute::setInternal(bool v) { return setFlag(object_, &AttributeRecord::internal, v); }

// MFnNumericAttribute --------------------------------------------------------------------------

MFnNumericAttribute::MFnNumericAttribute(MObject& object, MStatus* status) { attach(object, status); }
MFnNumericAttribute::MFnNumericAttribute(const MObject& object, MStatus* status) { attach(object, status); }

bool MFnNumericAttribute::accepts(const MObject& object) const
{
    AttributeRecord* a = attr(object);
    return a && a->kind == AttrKind::Numeric;
}

MObject MFnNumericAttribute::create(const MString& fullName, const MString& briefName,
                                    MFnNumericData::Type type, double defaultValue, MStatus* status)
{
    // Failure in makeNumeric (empty name or unusable type) reaches the caller only as a null
    // MObject and kInvalidParameter.
    return created(host::makeNumeric(fullName.asChar(), briefName.asChar(), type, defaultValue),
                   object_, status);
}

// Builds a k3Float parent with three kFloat children named by appending one suffix character each:
// "diffuse" with "RGB" gives diffuseR, diffuseG and diffuseB.
static host::Ref<AttributeRecord> makeTriple(const MString& fullName, const MString& briefName,
                                             const char* suffixes)
{
    if (fullName.length() == 0)
        return {};
    std::string name = fullName.asChar();
    // The short-name fallback is applied here as well, so the children's short names get suffixes
    // on the full name when no brief name is given.
    std::string shortName = briefName.length() ? briefName.asChar() : name;
    host::Ref<AttributeRecord> a = host::makeRef<AttributeRecord>(AttrKind::Numeric, name, shortName);
    a->numericType = MFnNumericData::k3Float;
    for (int i = 0; i < 3; ++i)
        host::addChild(*a, host::makeNumeric(name + suffixes[i], shortName + suffixes[i],
                                             MFnNumericData::kFloat));
    return a;
}

MObject MFnNumericAttribute::createColor(const MString& fullName, const MString& briefName,
                                         MStatus* status)
{
    host::Ref<AttributeRecord> a = makeTriple(fullName, briefName, "RGB");
    // Only the colour triple is marked usedAsColor; createPoint builds the same shape with XYZ
    // suffixes.
    if (a)
        a->usedAsColor = true;
    return created(a, object_, status);
}

MObject MFnNumericAttribute::createPoint(const MString& fullName, const MString& briefName,
                                         MStatus* status)
{
    return created(makeTriple(fullName, briefName, "XYZ"), object_, status);
}

MFnNumericData::Type MFnNumericAttribute::unitType(MStatus* status) const
{
    AttributeRecord* a = attr(object_);
    if (status)
        *status = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? a->numericType : MFnNumericData::kInvalid;
}

MStatus MFnNumericAttribute::setDefault(double value)
{
    AttributeRecord* a = attr(object_);
    if (!a)
        return MStatus::kInvalidParameter;
    // A leaf takes the value itself. A parent leaves its own defaultNumber alone and gives the
    // value to every child, each converted for the child's own numeric type; for k3Float,
    // setDefault(1.5) gives each of the three kFloat children 1.5.
    if (a->children.empty())
        a->defaultNumber = host::numericToStored(a->numericType, value);
    for (const host::Ref<AttributeRecord>& c : a->children)
        c->defaultNumber = host::numericToStored(c->numericType, value);
    return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::setDefault(double x, double y, double z)
{
    AttributeRecord* a = attr(object_);
    // Exactly three children are required, so a two-component parent or a leaf gets
    // kInvalidParameter.
    if (!a || a->children.size() != 3)
        return MStatus::kInvalidParameter;
    const double v[] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        a->children[i]->defaultNumber = host::numericToStored(a->children[i]->numericType, v[i]);
    return MStatus::kSuccess;
}

MStatus MFnNumericAttribute::getDefault(double& value) const
{
    AttributeRecord* a = attr(object_);
    // Only a leaf has a single default to read; a parent reports kInvalidParameter and leaves
    // `value` untouched.
    if (!a || !a->children.empty())
        return MStatus::kInvalidParameter;
    value = a->defaultNumber;
    return MStatus::kSuccess;
}

// MFnTypedAttribute ----------------------------------------------------------------------------

MFnTypedAttribute::MFnTypedAttribute(MObject& object, MStatus* status) { attach(object, status); }
MFnTypedAttribute::MFnTypedAttribute(const MObject& object, MStatus* status) { attach(object, status); }

bool MFnTypedAttribute::accepts(const MObject& object) const
{
    AttributeRecord* a = attr(object);
    return a && a->kind == AttrKind::Typed;
}

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName,
                                  const MTypeId& id, MObject defaultData, MStatus* status)
{
    // The type-id overload always records kPlugin as the data type and keeps the id's number in
    // pluginTypeId.
    host::Ref<AttributeRecord> a = host::makeTyped(fullName.asChar(), briefName.asChar(), MFnData::kPlugin);
    if (a) {
        a->pluginTypeId = id.id();
        a->defaultData = host::dataRecord(defaultData);
    }
    return created(a, object_, status);
}

MObject MFnTypedAttribute::create(const MString& fullName, const MString& briefName,
                                  MFnData::Type type, MObject defaultData, MStatus* status)
{
    host::Ref<AttributeRecord> a = host::makeTyped(fullName.asChar(), briefName.asChar(), type);
    host::DataRecord* d = host::dataRecord(defaultData);
    // A default of a different data type voids the whole create, so the caller gets a null MObject
    // and kInvalidParameter. A null default is allowed and just leaves no default data.
    if (a && d && d->dataType() != type)
        a = {};
    if (a)
        a->defaultData = d;
    return created(a, object_, status);
}

MFnData::Type MFnTypedAttribute::attrType(MStatus* status) const
{
    AttributeRecord* a = attr(object_);
    if (status)
        *status = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return a ? a->dataType : MFnData::kInvalid;
}

MStatus MFnTypedAttribute::setDefault(const MObject& defaultData)
{
    AttributeRecord* a = attr(object_);
    host::DataRecord* d = host::dataRecord(defaultData);
    // A null defaultData passes the check and clears the stored default; a default whose type
    // differs from the attribute's is refused unchanged.
    if (!a || (d && d->dataType() != a->dataType))
        return MStatus::kInvalidParameter;
    a->defaultData = d;
    return MStatus::kSuccess;
}

// MFnCompoundAttribute -------------------------------------------------------------------------

MFnCompoundAttribute::MFnCompoundAttribute(MObject& object, MStatus* status) { attach(object, status); }
MFnCompoundAttribute::MFnCompoundAttribute(const MObject& object, MStatus* status) { attach(object, status); }

bool MFnCompoundAttribute::accepts(const MObject& object) const
{
    AttributeRecord* a = attr(object);
    // accepts goes by isCompound(), while addChild below checks the kind itself before attaching.
    return a && a->isCompound();
}

MObject MFnCompoundAttribute::create(const MString& fullName, const MString& briefName, MStatus* status)
{
    return created(host::makeCompound(fullName.asChar(), briefName.asChar()), object_, status);
}

MStatus MFnCompoundAttribute::addChild(const MObject& child)
{
    AttributeRecord* a = attr(object_);
    AttributeRecord* c = attr(child);
    // Only Compound records take children through this function set; Numeric parents get theirs
    // only from makeNumeric and makeTriple.
    if (!a || !c || a->kind != AttrKind::Compound)
        return MStatus::kInvalidParameter;
    // host::addChild applies the parent, ownership, cycle and sibling-name rules, and its status
    // is returned as is.
    return host::addChild(*a, c);
}

unsigned int MFnCompoundAttribute::numChildren(MStatus* status) const
{
    AttributeRecord* a = attr(object_);
    if (status)
        *status = a ? MStatus::kSuccess : MStatus::kInvalidParameter;
    // The count is read from children regardless of kind, so a numeric triple reports 3.
    return a ? unsigned(a->children.size()) : 0;
}

MObject MFnCompoundAttribute::child(unsigned int index, MStatus* status) const
{
    AttributeRecord* a = attr(object_);
    // The index is checked against the current child count; out of range gives a null MObject with
    // kInvalidParameter.
    const bool ok = a && index < a->children.size();
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return ok ? MObject(a->children[index].get()) : MObject();
}

// MFnMessageAttribute, MFnMatrixAttribute ------------------------------------------------------

MFnMessageAttribute::MFnMessageAttribute(MObject& object, MStatus* status) { attach(object, status); }
MFnMessageAttribute::MFnMessageAttribute(const MObject& object, MStatus* status) { attach(object, status); }

bool MFnMessageAttribute::accepts(const MObject& object) const
{
    AttributeRecord* a = attr(object);
    return a && a->kind == AttrKind::Message;
}

MObject MFnMessageAttribute::create(const MString& fullName, const MString& briefName, MStatus* status)
{
    return created(host::makeMessage(fullName.asChar(), briefName.asChar()), object_, status);
}

MFnMatrixAttribute::MFnMatrixAttribute(MObject& object, MStatus* status) { attach(object, status); }
MFnMatrixAttribute::MFnMatrixAttribute(const MObject& object, MStatus* status) { attach(object, status); }

bool MFnMatrixAttribute::accepts(const MObject& object) const
{
    AttributeRecord* a = attr(object);
    return a && a->kind == AttrKind::Matrix;
}

MObject MFnMatrixAttribute::create(const MString& fullName, const MString& briefName, Type type,
                                   MStatus* status)
{
    host::Ref<AttributeRecord> a = host::makeMatrix(fullName.asChar(), briefName.asChar());
    // floatMatrix is true only for kFloat; any other Type value leaves it false.
    if (a)
        a->floatMatrix = type == kFloat;
    return created(a, object_, status);
}
