// Selection lists, name and component resolution, the active and rich selections.

#include <maya/MDagPath.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MGlobal.h>
#include <maya/MItSelectionList.h>
#include <maya/MRichSelection.h>
#include <maya/MStringArray.h>

#include <host/Selection.h>
#include <host/TypeHierarchy.h>

#include "graph/Graph.h"

#include <algorithm>
#include <climits>

using host::ComponentData;
using host::Graph;
using host::NodeRecord;

namespace {

// Process-wide selection state. The active list is what MGlobal reads and writes. The rich and
// symmetry lists are set by the harness and are returned by getRichSelection only while soft is
// true.
struct SelectionState {
    MSelectionList active;
    MSelectionList rich;
    MSelectionList symmetry;
    bool soft = false;
};

// The state is built on first use and never deleted, so the pointer captured by the reset callback
// stays valid for the life of the process. Every graph reset swaps in a default-constructed state,
// which empties all three lists and turns soft selection off.
SelectionState& state()
{
    static SelectionState* s = [] {
        auto* created = new SelectionState();
        Graph::instance().onReset([created] { *created = SelectionState(); });
        return created;
    }();
    return *s;
}

// Returns the record only when the object is a data record whose type descends from kComponent.
// Nodes, attributes, other data and null objects all give null.
ComponentData* componentData(const MObject& obj)
{
    host::DataRecord* d = host::dataRecord(obj);
    return d && host::isTypeOf(d->apiType(), MFn::kComponent) ? static_cast<ComponentData*>(d) : nullptr;
}

// Two null components are equal, and a null and a non-null never are. Otherwise both must be
// components of the same type with equal flags, counts and weights. The element vectors are
// compared in order, so {1,2} and {2,1} differ.
bool sameComponent(const MObject& a, const MObject& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const ComponentData* x = componentData(a);
    const ComponentData* y = componentData(b);
    return x && y && x->apiType() == y->apiType() && x->elements == y->elements && x->complete == y->complete &&
           x->completeCount == y->completeCount && x->influence == y->influence;
}

// Empty parts are kept: "|a|b" gives "", "a", "b"; "a||b" gives "a", "", "b"; empty text gives one
// empty part. resolveNode relies on a leading empty part to mark a full path.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The node a name or DAG path names, or null.
NodeRecord* resolveNode(const std::string& name)
{
    // A bare name has no path to check and goes straight to the graph's name lookup.
    if (name.find('|') == std::string::npos)
        return Graph::instance().findNode(name);
    std::vector<std::string> parts = split(name, '|');
    const bool full = parts.front().empty();
    if (full)
        parts.erase(parts.begin());
    // A stray separator leaves an empty part, as in "a||b" or a trailing "|", and such a path
    // names nothing.
    if (parts.empty() || std::find(parts.begin(), parts.end(), std::string()) != parts.end())
        return nullptr;
    NodeRecord* node = Graph::instance().findNode(parts.back());
    if (!node || !node->isDag())
        return nullptr;
    NodeRecord* at = node;
    // The path is checked from the leaf upward. For "|grp|cube", the node is found by "cube", its
    // own name matches, its parent must be named "grp", and at then becomes grp's parent.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!at || at->name != *it)
            return nullptr;
        at = at->parent;
    }
    // A full path must end at a root, so at has to be null past the first part. A partial path
    // such as "grp|cube" accepts any ancestors above grp.
    return full && at ? nullptr : node;
}

bool parseIndex(const std::string& text, int& value)
{
    // Only unsigned decimal digits are accepted, so "-1" fails while "0042" reads as 42. The
    // ten-character cap keeps stoll from overflowing, and the INT_MAX check then rejects
    // "2147483648".
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long long v = std::stoll(text);
    if (v > INT_MAX)
        return false;
    value = int(v);
    return true;
}

// Largest number of elements a range may name when the shape cannot say how many it has.
constexpr long long kUnknownCountLimit = 1 << 24;

// "vtx[3]", "vtx[0:10]", "e[...]", "f[...]" on a mesh shape.
MStatus resolveComponent(NodeRecord& shape, const std::string& text, MObject& component)
{
    const size_t open = text.find('[');
    if (open == std::string::npos || text.back() != ']')
        return MStatus::kInvalidParameter;
    const std::string kind = text.substr(0, open);
    MFn::Type type;
    if (kind == "vtx")
        type = MFn::kMeshVertComponent;
    else if (kind == "e")
        type = MFn::kMeshEdgeComponent;
    else if (kind == "f")
        type = MFn::kMeshPolygonComponent;
    else
        return MStatus::kInvalidParameter;
    // This is the text between '[' and the final ']': "vtx[3:7]" gives "3:7". A '*' or any other
    // non-digit fails parseIndex below.
    const std::string range = text.substr(open + 1, text.size() - open - 2);
    const size_t colon = range.find(':');
    int first, last;
    // With no colon, substr(0, npos) takes the whole range as a single index.
    if (!parseIndex(range.substr(0, colon), first))
        return MStatus::kInvalidParameter;
    last = first;
    if (colon != std::string::npos && !parseIndex(range.substr(colon + 1), last))
        return MStatus::kInvalidParameter;
    // A reversed range means the same span, so "vtx[7:3]" selects 3 through 7.
    if (first > last)
        std::swap(first, last);
    // The count hook is optional on a node type, and -1 stands for a count the shape cannot give.
    const int count = shape.type->componentCount ? shape.type->componentCount(shape, type) : -1;
    // With a known count, the upper end must lie inside it: a mesh with 8 vertices accepts
    // vtx[0:7] and rejects vtx[8]. Without a count, only the span is capped, at kUnknownCountLimit
    // elements.
    if (count >= 0 ? last >= count : (long long)last - first >= kUnknownCountLimit)
        return MStatus::kInvalidParameter;
    MFnSingleIndexedComponent fn;
    // The created object is a component type, so componentData finds it. The loop counter is long
    // long so that i <= last still ends when last is INT_MAX.
    component = fn.create(type);
    ComponentData* data = componentData(component);
    data->elements.reserve(size_t(last - first) + 1);
    for (long long i = first; i <= last; ++i)
        data->elements.push_back(int(i));
    return MStatus::kSuccess;
}

// A shape comes back as itself. A transform yields its first shape child, in child order, whose
// intermediateObject plug is false. Anything else yields null. The caller still checks that the
// result is a mesh.
NodeRecord* firstMeshShape(NodeRecord* node)
{
    if (host::isTypeOfNode(*node, MFn::kShape))
        return node;
    if (!host::isTypeOfNode(*node, MFn::kTransform))
        return nullptr;
    for (NodeRecord* c : node->children)
        if (host::isTypeOfNode(*c, MFn::kShape) && !MPlug(c, host::builtins().intermediateObject, nullptr).asBool())
            return c;
    return nullptr;
}

// Runs of consecutive indices are collapsed in stored order: elements {0,1,2,5} on vertices give
// "vtx[0:2] vtx[5]", and {5,0,1} give "vtx[5] vtx[0:1]". Any type other than vertex or edge is
// written as "f".
std::string componentText(const ComponentData& c)
{
    const char* kind = c.apiType() == MFn::kMeshVertComponent ? "vtx"
                       : c.apiType() == MFn::kMeshEdgeComponent ? "e"
                                                                : "f";
    if (c.complete)
        return std::string(kind) + "[*]";
    std::string text;
    for (size_t i = 0; i < c.elements.size();) {
        size_t j = i;
        while (j + 1 < c.elements.size() && c.elements[j + 1] == c.elements[j] + 1)
            ++j;
        if (!text.empty())
            text += " ";
        text += std::string(kind) + "[" + std::to_string(c.elements[i]);
        if (j > i)
            text += ":" + std::to_string(c.elements[j]);
        text += "]";
        i = j + 1;
    }
    return text;
}

} // namespace

// MSelectionList ------------------------------------------------------------------------------

MStatus MSelectionList::clear()
{
    items_.clear();
    return MStatus::kSuccess;
}

unsigned int MSelectionList::length(MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    return unsigned(items_.size());
}

bool MSelectionList::isEmpty(MStatus* status) const
{
    return length(status) == 0;
}

// An existing item matches when both its node and its DAG path are equal. An identical component
// adds nothing. When merge is set and both are incomplete components of the same type, new indices
// are appended once each, and where the target keeps weights, a source without weights adds
// influence 1 and seam 0. In every other case a further item is appended, so one node can appear
// once per distinct component.
bool MSelectionList::addItem(Item item, bool merge)
{
    for (Item& existing : items_) {
        if (existing.node != item.node || existing.path.get() != item.path.get())
            continue;
        if (sameComponent(existing.component, item.component))
            return true;
        ComponentData* into = componentData(existing.component);
        ComponentData* from = componentData(item.component);
        if (merge && into && from && into->apiType() == from->apiType() && !into->complete) {
            for (size_t i = 0; i < from->elements.size(); ++i)
                if (std::find(into->elements.begin(), into->elements.end(), from->elements[i]) == into->elements.end()) {
                    into->elements.push_back(from->elements[i]);
                    if (into->hasWeights) {
                        into->influence.push_back(from->hasWeights ? from->influence[i] : 1.0f);
                        into->seam.push_back(from->hasWeights ? from->seam[i] : 0.0f);
                    }
                }
            return true;
        }
    }
    items_.push_back(std::move(item));
    return true;
}

// Text before the first '.' names the node, and text after it names a component. "pCube1.vtx[0:3]"
// resolves to the transform's first shape, and that shape, not the transform, becomes the item's
// node. The second argument is ignored.
MStatus MSelectionList::add(const MString& matchString, bool)
{
    const std::string text = matchString.asChar();
    const size_t dot = text.find('.');
    NodeRecord* node = resolveNode(text.substr(0, dot));
    if (!node)
        return MStatus::kInvalidParameter;
    Item item;
    if (dot == std::string::npos) {
        // A non-DAG node keeps an invalid path, which getDagPath reports as kFailure.
        item.node = MObject(node);
        if (node->isDag())
            MDagPath::getAPathTo(item.node, item.path.get());
        addItem(std::move(item), false);
        return MStatus::kSuccess;
    }
    NodeRecord* shape = node->isDag() ? firstMeshShape(node) : nullptr;
    if (!shape || !host::isTypeOfNode(*shape, MFn::kMesh))
        return MStatus::kInvalidParameter;
    MStatus s = resolveComponent(*shape, text.substr(dot + 1), item.component);
    if (!s)
        return s;
    item.node = MObject(shape);
    MDagPath::getAPathTo(item.node, item.path.get());
    addItem(std::move(item), false);
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MObject& node, bool mergeWithExisting)
{
    NodeRecord* n = host::nodeRecord(node);
    // Null objects, non-node objects and nodes that have left the graph are refused.
    if (!n || !n->inGraph())
        return MStatus::kInvalidParameter;
    Item item;
    item.node = node;
    if (n->isDag())
        MDagPath::getAPathTo(node, item.path.get());
    addItem(std::move(item), mergeWithExisting);
    return MStatus::kSuccess;
}

// The item's node is the end of the path. The list stores a clone of the component rather than the
// caller's object, so merges in addItem write into the clone.
MStatus MSelectionList::add(const MDagPath& path, const MObject& component, bool mergeWithExisting)
{
    MStatus s;
    MObject end = path.node(&s);
    if (!s || (!component.isNull() && !componentData(component)))
        return MStatus::kInvalidParameter;
    Item item;
    item.node = end;
    item.path.get() = path;
    if (!component.isNull())
        item.component = MObject(componentData(component)->clone().get());
    addItem(std::move(item), mergeWithExisting);
    return MStatus::kSuccess;
}

MStatus MSelectionList::remove(unsigned int index)
{
    if (index >= items_.size())
        return MStatus::kInvalidParameter;
    items_.erase(items_.begin() + index);
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& node) const
{
    if (index >= items_.size())
        return MStatus::kInvalidParameter;
    node = items_[index].node;
    return MStatus::kSuccess;
}

// The outputs are cleared first, so a caller sees an empty path and a null component on any
// failure. kFailure marks an item that has no valid DAG path, and setActiveSelectionList uses it
// to fall back to the depend node.
MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path, MObject& component) const
{
    path = MDagPath();
    component = MObject();
    if (index >= items_.size())
        return MStatus::kInvalidParameter;
    if (!items_[index].path.get().isValid())
        return MStatus::kFailure;
    path = items_[index].path.get();
    component = items_[index].component;
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& path) const
{
    MObject component;
    return getDagPath(index, path, component);
}

// A null component matches only whole-object items on the same path. Otherwise an item of the same
// component type must hold every wanted index, and a complete item holds every index below
// completeCount. With vtx[0:9] selected, vtx[2:4] is found and vtx[9:10] is not. A wanted
// component with no elements matches any item of its type on that path.
bool MSelectionList::hasItem(const MDagPath& path, const MObject& component, MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    const ComponentData* wanted = componentData(component);
    for (const Item& item : items_) {
        if (item.path.get() != path)
            continue;
        if (component.isNull()) {
            if (item.component.isNull())
                return true;
            continue;
        }
        const ComponentData* have = componentData(item.component);
        if (!have || !wanted || have->apiType() != wanted->apiType())
            continue;
        bool all = true;
        for (int e : wanted->elements)
            all = all && (have->complete ? e < have->completeCount
                                         : std::find(have->elements.begin(), have->elements.end(), e) != have->elements.end());
        if (all)
            return true;
    }
    return false;
}

// Only the node is compared, so an item that names a component of the node also counts.
bool MSelectionList::hasItem(const MObject& node, MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    for (const Item& item : items_)
        if (item.node == node)
            return true;
    return false;
}

MStatus MSelectionList::getSelectionStrings(MStringArray& strings) const
{
    strings.clear();
    for (const Item& item : items_) {
        // DAG items use their partial path name and others the node's name. A node that no longer
        // has a record gives an empty name.
        std::string text = item.path.get().isValid() ? item.path.get().partialPathName().asChar()
                                                : (host::nodeRecord(item.node) ? host::nodeRecord(item.node)->name : "");
        if (const ComponentData* c = componentData(item.component)) {
            // Each run becomes its own string, such as "pCubeShape1.vtx[0:2]" and
            // "pCubeShape1.vtx[5]".
            for (const std::string& part : split(componentText(*c), ' '))
                strings.append(MString((text + "." + part).c_str()));
            continue;
        }
        strings.append(MString(text.c_str()));
    }
    return MStatus::kSuccess;
}

// Drops items whose node is gone or has left the graph, and DAG items whose stored path is no
// longer valid. The active and rich selection getters call this on the copies they hand out.
void MSelectionList::hostDropRemoved()
{
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [](const Item& item) {
                                    NodeRecord* n = host::nodeRecord(item.node);
                                    return !n || !n->inGraph() || (n->isDag() && !item.path.get().isValid());
                                }),
                 items_.end());
}

// MItSelectionList ----------------------------------------------------------------------------

MItSelectionList::MItSelectionList(const MSelectionList& list, MFn::Type filter, MStatus* status)
    : list_(list), filter_(filter)
{
    if (status)
        *status = MStatus::kSuccess;
    // The iterator is moved onto the first matching item, so isDone is right straight after
    // construction.
    skip();
}

// kInvalid accepts every item. Otherwise the node or the component must support the filter: kMesh
// matches items on a mesh shape, and kMeshVertComponent matches vertex selections. For non-DAG
// items getDagPath fails and leaves the component null.
bool MItSelectionList::matches(unsigned int index) const
{
    if (filter_ == MFn::kInvalid)
        return true;
    MObject node;
    MDagPath path;
    MObject component;
    list_.getDependNode(index, node);
    list_.getDagPath(index, path, component);
    return node.hasFn(filter_) || component.hasFn(filter_);
}

void MItSelectionList::skip()
{
    while (index_ < list_.length() && !matches(index_))
        ++index_;
}

bool MItSelectionList::isDone(MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    return index_ >= list_.length();
}

MStatus MItSelectionList::next()
{
    // Past the end the index stays where it is and kFailure is returned.
    if (index_ >= list_.length())
        return MStatus::kFailure;
    ++index_;
    skip();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::reset()
{
    index_ = 0;
    skip();
    return MStatus::kSuccess;
}

MStatus MItSelectionList::getDagPath(MDagPath& path, MObject& component) const
{
    return list_.getDagPath(index_, path, component);
}

MStatus MItSelectionList::getDagPath(MDagPath& path) const
{
    return list_.getDagPath(index_, path);
}

MStatus MItSelectionList::getDependNode(MObject& node) const
{
    return list_.getDependNode(index_, node);
}

bool MItSelectionList::hasComponents(MStatus* status) const
{
    MDagPath path;
    MObject component;
    list_.getDagPath(index_, path, component);
    // Past the end, getDagPath leaves the component null, so the result is false and the status
    // reports kFailure.
    if (status)
        *status = index_ < list_.length() ? MStatus::kSuccess : MStatus::kFailure;
    return !component.isNull();
}

// MRichSelection ------------------------------------------------------------------------------

MStatus MRichSelection::getSelection(MSelectionList& selection) const
{
    // The stored list is copied and only the copy is pruned, so the stored list keeps removed
    // nodes until it is set again.
    selection = selection_.get();
    selection.hostDropRemoved();
    return MStatus::kSuccess;
}

MStatus MRichSelection::getSymmetry(MSelectionList& symmetry) const
{
    symmetry = symmetry_.get();
    symmetry.hostDropRemoved();
    return MStatus::kSuccess;
}

MStatus MRichSelection::setSelection(const MSelectionList& selection)
{
    // Lists are stored as given, and pruning happens when they are read.
    selection_.get() = selection;
    return MStatus::kSuccess;
}

MStatus MRichSelection::setSymmetry(const MSelectionList& symmetry)
{
    symmetry_.get() = symmetry;
    return MStatus::kSuccess;
}

MStatus MRichSelection::clear()
{
    selection_.get().clear();
    symmetry_.get().clear();
    return MStatus::kSuccess;
}

// MGlobal -------------------------------------------------------------------------------------

MStatus MGlobal::getActiveSelectionList(MSelectionList& list, bool)
{
    // The second argument is ignored. The stored list itself is pruned only by
    // setActiveSelectionList.
    list = state().active;
    list.hostDropRemoved();
    return MStatus::kSuccess;
}

MStatus MGlobal::setActiveSelectionList(const MSelectionList& list, ListAdjustment mode)
{
    MSelectionList& active = state().active;
    // The stored list is pruned first, so removed nodes neither survive an add nor show up in a
    // remove or XOR.
    active.hostDropRemoved();
    MSelectionList result;
    // An item goes in by path and component when it has a valid DAG path, and by node otherwise.
    // Either way it passes through add, which refuses nodes that are out of the graph.
    auto append = [](MSelectionList& into, const MSelectionList& from, unsigned i) {
        MDagPath path;
        MObject component, node;
        if (from.getDagPath(i, path, component))
            into.add(path, component);
        else if (from.getDependNode(i, node))
            into.add(node);
    };
    // Containment uses hasItem, so a component counts as present when an item on the same path
    // holds all its indices.
    auto contains = [](const MSelectionList& in, const MSelectionList& from, unsigned i) {
        MDagPath path;
        MObject component, node;
        if (from.getDagPath(i, path, component))
            return in.hasItem(path, component);
        from.getDependNode(i, node);
        return in.hasItem(node);
    };
    switch (mode) {
    case kReplaceList: result = list; break;
    case kAddToList:
        result = active;
        for (unsigned i = 0; i < list.length(); ++i)
            append(result, list, i);
        break;
    case kAddToHeadOfList:
        result = list;
        for (unsigned i = 0; i < active.length(); ++i)
            append(result, active, i);
        break;
    case kRemoveFromList:
    case kXORWithList:
        // Active items found in the list are dropped. XOR also appends list items missing from the
        // active list: active {A,B} with list {B,C} gives {A,C}.
        for (unsigned i = 0; i < active.length(); ++i)
            if (!contains(list, active, i))
                append(result, active, i);
        if (mode == kXORWithList)
            for (unsigned i = 0; i < list.length(); ++i)
                if (!contains(active, list, i))
                    append(result, list, i);
        break;
    }
    // Replace mode copies the list without any checks, so the result is pruned once more before it
    // is stored.
    result.hostDropRemoved();
    active = result;
    return MStatus::kSuccess;
}

// With soft selection on, the harness's rich and symmetry lists are returned. With it off, the
// active list is returned if requested, with an empty symmetry. kFailure means the pruned
// selection came out empty, and this can happen even with soft selection on.
MStatus MGlobal::getRichSelection(MRichSelection& selection, bool defaultToActiveSelection)
{
    selection.clear();
    SelectionState& s = state();
    if (s.soft) {
        selection.setSelection(s.rich);
        selection.setSymmetry(s.symmetry);
    } else if (defaultToActiveSelection) {
        MSelectionList active;
        getActiveSelectionList(active);
        selection.setSelection(active);
    }
    MSelectionList check;
    selection.getSelection(check);
    return check.length() ? MStatus::kSuccess : MStatus::kFailure;
}

MStatus MGlobal::getSelectionListByName(const MString& name, MSelectionList& list)
{
    // The list is cleared first, so a name that does not resolve leaves it empty.
    list.clear();
    return list.add(name);
}

MStatus MGlobal::selectByName(const MString& name, ListAdjustment mode)
{
    MSelectionList list;
    MStatus s = list.add(name);
    // A name that does not resolve returns its status and leaves the active selection unchanged.
    return s ? setActiveSelectionList(list, mode) : s;
}

// Harness -------------------------------------------------------------------------------------

namespace host {

void setActiveSelection(const MSelectionList& list)
{
    MGlobal::setActiveSelectionList(list);
}

MStatus setActiveSelection(const MStringArray& names)
{
    MSelectionList list;
    // Every name must resolve. The first failure is returned and the active selection is not
    // touched.
    for (unsigned i = 0; i < names.length(); ++i) {
        MStatus s = list.add(names[i]);
        if (!s)
            return s;
    }
    setActiveSelection(list);
    return MStatus::kSuccess;
}

void setRichSelection(const MSelectionList& selection, const MSelectionList& symmetry)
{
    // These lists are used only while setSoftSelection(true) is in effect.
    state().rich = selection;
    state().symmetry = symmetry;
}

void setSoftSelection(bool on)
{
    state().soft = on;
}

bool softSelection()
{
    return state().soft;
}

} // namespace host
