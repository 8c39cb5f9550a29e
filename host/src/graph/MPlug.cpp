/*
 * Implements plugs: a retained node, a retained attribute and one logical index per array level of
 * that attribute, with kNoIndex marking a level not yet chosen. Number reads follow an incoming
 * connection through resolveForRead, or else pull the node and read local storage. String and data
 * reads always read the plug resolveForRead gives. Each read falls back to the attribute's
 * defaults. Writes reject connected destinations, offer the value to the node through takenByNode,
 * store it in the located slot only when the node did not take it, and then mark the attribute
 * changed. Structure queries derive element and connection lists from cells and the node's
 * connection lists.
 */
#include <maya/MDataHandle.h>
#include <maya/MPlug.h>

#include <maya/MIntArray.h>
#include <maya/MPlugArray.h>

#include "graph/Graph.h"
#include "plugins/PluginTypes.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <numeric>

using host::AttributeRecord;
using host::AttrKind;
using host::Cell;
using host::Graph;
using host::NodeRecord;
using host::Slot;

using host::report;

namespace {

// Status of using a plug at all: a null plug is kInvalidParameter, a destroyed node kFailure.
MStatus usable(const MPlug& plug)
{
    // This is the first check of nearly every method, so the two failure codes stay consistent
    // across the file.
    if (!plug.hostNode())
        return MStatus::kInvalidParameter;
    return plug.hostNode()->alive() ? MStatus::kSuccess : MStatus::kFailure;
}

int ownLevel(const AttributeRecord* a)
{
    // The attribute's own index sits at the last of its levels. For an array compound inside
    // another array, arrayDepth is 2 and the own index is index_[1]. Callers test array first, so
    // a non-array attribute never reaches index -1.
    return a->arrayDepth - 1;
}

bool isMatrixAttr(const AttributeRecord& a)
{
    return a.kind == AttrKind::Matrix || (a.kind == AttrKind::Typed && a.dataType == MFnData::kMatrix);
}

// The number stored at a plug that holds its own value (after resolveForRead).
double storedNumber(const MPlug& plug)
{
    // Lookup order: a plain number slot, then a number cell, and otherwise the attribute's
    // default.
    Slot s = host::locate(plug, false);
    if (s.number)
        return *s.number;
    if (s.cell && s.cell->kind() == Cell::Kind::Number)
        return s.cell->number();
    return plug.hostAttribute()->defaultNumber;
}

MStatus readNumber(const MPlug& plug, double& value)
{
    value = 0;
    MStatus s = usable(plug);
    if (!s)
        return s;
    const AttributeRecord* a = plug.hostAttribute();
    if (!a->isNumberLeaf() || !host::isValuePlug(plug))
        return MStatus::kInvalidParameter;
    Graph& graph = Graph::instance();
    // A connected plug reads its resolved source, converted to this attribute's numeric type. An
    // unconnected plug is pulled first so the node can bring its own value up to date before the
    // read.
    if (graph.sourceOf(plug)) {
        value = host::numericToStored(a->numericType, storedNumber(graph.resolveForRead(plug)));
    } else {
        graph.pull(plug);
        value = storedNumber(plug);
    }
    return MStatus::kSuccess;
}

MStatus readString(const MPlug& plug, MString& value)
{
    value = MString();
    MStatus s = usable(plug);
    if (!s)
        return s;
    const AttributeRecord* a = plug.hostAttribute();
    // Only typed string attributes qualify; a missing string cell reads as the resolved
    // attribute's default string.
    if (a->kind != AttrKind::Typed || a->dataType != MFnData::kString || !host::isValuePlug(plug))
        return MStatus::kInvalidParameter;
    const MPlug from = Graph::instance().resolveForRead(plug);
    Slot slot = host::locate(from, false);
    value = (slot.cell && slot.cell->kind() == Cell::Kind::String)
                ? MString(slot.cell->string().c_str())
                : MString(from.hostAttribute()->defaultString.c_str());
    return MStatus::kSuccess;
}

MStatus readData(const MPlug& plug, MObject& value)
{
    value = MObject();
    MStatus s = usable(plug);
    if (!s)
        return s;
    const AttributeRecord* a = plug.hostAttribute();
    // A numeric compound such as a triple is assembled into fresh NumericData, one child read per
    // component. It is refused unless indicesSet accepts the plug.
    if (a->kind == AttrKind::Numeric && !a->children.empty()) {
        if (!host::indicesSet(plug, true))
            return MStatus::kInvalidParameter;
        host::Ref<host::NumericData> data = host::makeRef<host::NumericData>(a->numericType);
        // The compound's child count must equal the component count of its numeric type.
        if (data->componentCount() != int(a->children.size()))
            return MStatus::kInvalidParameter;
        for (int i = 0; i < int(a->children.size()); ++i) {
            double v = 0;
            // A failed child read is ignored and contributes 0.
            readNumber(plug.child(unsigned(i)), v);
            data->setValue(i, v);
        }
        value = MObject(data.get());
        return MStatus::kSuccess;
    }
    const bool isData = isMatrixAttr(*a) || (a->kind == AttrKind::Typed && a->dataType != MFnData::kString);
    if (!isData || !host::isValuePlug(plug))
        return MStatus::kInvalidParameter;
    const MPlug from = Graph::instance().resolveForRead(plug);
    Slot slot = host::locate(from, false);
    // Stored data is cloned so the caller cannot change the plug's value through the returned
    // object. An unset matrix gives a default-built MatrixData. Any other unset data gives a clone
    // of the attribute default, or a null object with kSuccess when there is none.
    if (slot.cell && slot.cell->kind() == Cell::Kind::Data && slot.cell->data()) {
        value = MObject(slot.cell->data()->clone().get());
    } else if (isMatrixAttr(*a)) {
        value = MObject(new host::MatrixData());
    } else if (from.hostAttribute()->defaultData) {
        value = MObject(from.hostAttribute()->defaultData->clone().get());
    }
    return MStatus::kSuccess;
}

// Checks shared by every write: usable, a value plug of the right kind, no incoming connection.
MStatus writable(const MPlug& plug)
{
    MStatus s = usable(plug);
    if (!s)
        return s;
    if (!host::isValuePlug(plug))
        return MStatus::kInvalidParameter;
    // A connected destination takes its value from upstream, so writing it is a failure rather
    // than a bad parameter.
    if (Graph::instance().sourceOf(plug))
        return MStatus::kFailure;
    return MStatus::kSuccess;
}

MStatus writeNumber(const MPlug& plug, double value)
{
    const AttributeRecord* a = plug.hostAttribute();
    // A wrong attribute kind reports kInvalidParameter only on a usable plug; otherwise the plug's
    // own failure status is returned.
    if (a && !a->isNumberLeaf())
        return usable(plug) ? MStatus::kInvalidParameter : usable(plug);
    MStatus s = writable(plug);
    if (!s)
        return s;
    // The value is converted to the attribute's numeric type before the node or storage sees it.
    const double v = host::numericToStored(a->numericType, value);
    // A node that takes the incoming value keeps local storage unchanged, but the change is still
    // marked below.
    if (!host::takenByNode(plug, MDataHandle::incoming(v))) {
        Slot slot = host::locate(plug, true);
        // The slot is either a plain number or a cell, so both are handled.
        if (slot.number)
            *slot.number = v;
        else
            slot.cell->setNumber(v);
    }
    NodeRecord& n = *plug.hostNode();
    // Marking happens on both paths, with the attribute's index on the owning node.
    Graph::instance().markChanged(n, a->index);
    return MStatus::kSuccess;
}

MStatus writeString(const MPlug& plug, const MString& value)
{
    const AttributeRecord* a = plug.hostAttribute();
    if (a && (a->kind != AttrKind::Typed || a->dataType != MFnData::kString))
        return usable(plug) ? MStatus::kInvalidParameter : usable(plug);
    MStatus s = writable(plug);
    if (!s)
        return s;
    if (!host::takenByNode(plug, MDataHandle::incoming(value)))
        host::locate(plug, true).cell->setString(value.asChar());
    Graph::instance().markChanged(*plug.hostNode(), a->index);
    return MStatus::kSuccess;
}

MStatus writeData(const MPlug& plug, const MObject& value)
{
    MStatus s = usable(plug);
    if (!s)
        return s;
    const AttributeRecord* a = plug.hostAttribute();
    host::DataRecord* data = host::dataRecord(value);
    // A null or non-data object is refused before the attribute kind is even looked at.
    if (!data)
        return MStatus::kInvalidParameter;

    // All child connections are checked before any child is written. A triple with one connected
    // child therefore fails with kFailure and changes none of the three.
    if (a->kind == AttrKind::Numeric && !a->children.empty()) {
        if (data->apiType() != MFn::kNumericData || !host::indicesSet(plug, true))
            return MStatus::kInvalidParameter;
        const auto* numbers = static_cast<const host::NumericData*>(data);
        if (numbers->componentCount() != int(a->children.size()))
            return MStatus::kInvalidParameter;
        for (unsigned i = 0; i < a->children.size(); ++i)
            if (Graph::instance().sourceOf(plug.child(i)))
                return MStatus::kFailure;
        for (unsigned i = 0; i < a->children.size(); ++i)
            writeNumber(plug.child(i), numbers->value(int(i)));
        return MStatus::kSuccess;
    }

    bool accepted = false;
    // Matrix attributes need matrix data. Typed attributes accept any data type under kAny,
    // otherwise the matching type, and plugin data must also match the plugin type id.
    if (isMatrixAttr(*a))
        accepted = data->apiType() == MFn::kMatrixData;
    else if (a->kind == AttrKind::Typed && a->dataType != MFnData::kString)
        accepted = (a->dataType == MFnData::kAny || data->dataType() == a->dataType) &&
                   (a->dataType != MFnData::kPlugin || data->pluginTypeId() == a->pluginTypeId);
    if (!accepted)
        return MStatus::kInvalidParameter;
    // Type is checked before connection, so wrong data on a connected plug reports
    // kInvalidParameter, not kFailure.
    s = writable(plug);
    if (!s)
        return s;
    if (!host::takenByNode(plug, MDataHandle::incoming(value)))
        host::locate(plug, true).cell->setData(data->clone());
    Graph::instance().markChanged(*plug.hostNode(), a->index);
    return MStatus::kSuccess;
}

} // namespace

// Construction ---------------------------------------------------------------------------------

MPlug::MPlug() = default;

MPlug::MPlug(const MObject& node, const MObject& attribute)
{
    NodeRecord* n = host::nodeRecord(node);
    AttributeRecord* a = host::attributeRecord(attribute);
    // The plug is built only when the attribute belongs to this live node's type; otherwise it
    // stays null and retains nothing.
    if (n && n->alive() && a && n->type->indexOf(a) >= 0) {
        node_ = n;
        attribute_ = a;
        n->retain();
        a->retain();
    }
}

MPlug::MPlug(host::NodeRecord* node, host::AttributeRecord* attribute, const unsigned int* indices)
    : node_(node), attribute_(attribute)
{
    if (node_)
        node_->retain();
    if (attribute_)
        attribute_->retain();
    // Exactly arrayDepth indices are copied; the remaining levels keep their initial values.
    if (indices && attribute_)
        std::copy(indices, indices + attribute_->arrayDepth, index_);
}

MPlug::MPlug(const MPlug& other) : node_(other.node_), attribute_(other.attribute_)
{
    // All kLevels slots are copied, including those past the attribute's depth.
    std::copy(other.index_, other.index_ + kLevels, index_);
    if (node_)
        node_->retain();
    if (attribute_)
        attribute_->retain();
}

MPlug::MPlug(MPlug&& other) noexcept : node_(other.node_), attribute_(other.attribute_)
{
    std::copy(other.index_, other.index_ + kLevels, index_);
    other.node_ = nullptr;
    other.attribute_ = nullptr;
}

MPlug& MPlug::operator=(MPlug&& other) noexcept
{
    if (this == &other)
        return *this;
    if (node_)
        node_->release();
    if (attribute_)
        attribute_->release();
    node_ = other.node_;
    attribute_ = other.attribute_;
    std::copy(other.index_, other.index_ + kLevels, index_);
    other.node_ = nullptr;
    other.attribute_ = nullptr;
    return *this;
}

MPlug& MPlug::operator=(const MPlug& other)
{
    if (this == &other)
        return *this;
    // Retaining the incoming records before releasing the current ones keeps shared records alive
    // throughout.
    if (other.node_)
        other.node_->retain();
    if (other.attribute_)
        other.attribute_->retain();
    if (node_)
        node_->release();
    if (attribute_)
        attribute_->release();
    node_ = other.node_;
    attribute_ = other.attribute_;
    std::copy(other.index_, other.index_ + kLevels, index_);
    return *this;
}

MPlug::~MPlug()
{
    if (node_)
        node_->release();
    if (attribute_)
        attribute_->release();
}

// Identity -------------------------------------------------------------------------------------

bool MPlug::isNull(MStatus* status) const
{
    return report(status, MStatus::kSuccess, node_ == nullptr);
}

MObject MPlug::node(MStatus* status) const
{
    return report(status, node_ ? MStatus::kSuccess : MStatus::kInvalidParameter, MObject(node_));
}

MObject MPlug::attribute(MStatus* status) const
{
    return report(status, attribute_ ? MStatus::kSuccess : MStatus::kInvalidParameter,
                  MObject(attribute_));
}

static std::string pathText(const MPlug& plug, bool longNames, bool fullPath)
{
    const AttributeRecord* path[host::kMaxAttributeDepth];
    // Each array attribute in the chain uses the next index level, which lines the levels up with
    // index_. Names are joined with dots, and an unchosen index adds no brackets. For a chain list
    // then value with index 2, the full path is "list[2].value".
    const int n = plug.hostAttribute()->chain(path);
    std::string text;
    int level = 0;
    for (int i = 0; i < n; ++i) {
        const AttributeRecord* a = path[i];
        std::string part = longNames ? a->name : a->shortName;
        if (a->array) {
            const unsigned int index = plug.hostIndices()[level++];
            if (index != MPlug::kNoIndex)
                part += "[" + std::to_string(index) + "]";
        }
        // A partial path keeps only the last part, but earlier array attributes still use up their
        // index levels first.
        if (!fullPath && i != n - 1)
            continue;
        text += text.empty() ? part : "." + part;
    }
    return text;
}

MString MPlug::name(MStatus* status) const
{
    if (!node_)
        return report(status, MStatus::kInvalidParameter, MString());
    // The name is always built from long names and the full attribute path.
    const std::string text = node_->name + "." + pathText(*this, true, true);
    return report(status, MStatus::kSuccess, MString(text.c_str()));
}

MString MPlug::partialName(bool includeNodeName, bool, bool, bool, bool useFullAttributePath,
                           bool useLongNames, MStatus* status) const
{
    if (!node_)
        return report(status, MStatus::kInvalidParameter, MString());
    // The three unnamed bool arguments are ignored.
    std::string text = pathText(*this, useLongNames, useFullAttributePath);
    if (includeNodeName)
        text = node_->name + "." + text;
    return report(status, MStatus::kSuccess, MString(text.c_str()));
}

bool MPlug::operator==(const MPlug& other) const
{
    if (node_ != other.node_ || attribute_ != other.attribute_)
        return false;
    // Only levels the attribute actually uses are compared; leftover slots past arrayDepth make no
    // difference.
    const int levels = attribute_ ? attribute_->arrayDepth : 0;
    return std::equal(index_, index_ + levels, other.index_);
}

bool MPlug::operator==(const MObject& attr) const
{
    // Compares the attribute only, ignoring node and indices.
    return attribute_ && attribute_ == host::attributeRecord(attr);
}

bool MPlug::isArray(MStatus* status) const
{
    // An array attribute with its own level unchosen is the whole array; with it chosen, the plug
    // is one element.
    const bool v = attribute_ && attribute_->array && index_[ownLevel(attribute_)] == kNoIndex;
    return report(status, usable(*this), v);
}

bool MPlug::isElement(MStatus* status) const
{
    const bool v = attribute_ && attribute_->array && index_[ownLevel(attribute_)] != kNoIndex;
    return report(status, usable(*this), v);
}

bool MPlug::isCompound(MStatus* status) const
{
    return report(status, usable(*this), attribute_ && attribute_->isCompound());
}

bool MPlug::isChild(MStatus* status) const
{
    return report(status, usable(*this), attribute_ && attribute_->parent);
}

bool MPlug::isDestination(MStatus* status) const
{
    MStatus s = usable(*this);
    // A plug is a destination when the graph reports a source connection for it.
    return report(status, s, s && Graph::instance().sourceOf(*this) != nullptr);
}

bool MPlug::isSource(MStatus* status) const
{
    MStatus s = usable(*this);
    if (!s)
        return report(status, s, false);
    const int i = host::attributeIndex(*this);
    // The per-attribute outCount lets plugs with no outgoing connections skip scanning the node's
    // out list.
    if (node_->outCount[i] > 0)
        for (host::Connection* c : node_->out)
            if (c->source == *this)
                return report(status, s, true);
    return report(status, s, false);
}

bool MPlug::isConnected(MStatus* status) const
{
    // When isDestination is false, isSource runs and its status replaces the first one.
    return isDestination(status) || isSource(status);
}

// Structure ------------------------------------------------------------------------------------

MPlug MPlug::array(MStatus* status) const
{
    if (!isElement())
        return report(status, MStatus::kInvalidParameter, MPlug());
    MPlug p(*this);
    // Clearing the own index turns an element back into its array plug; ancestor indices stay.
    p.index_[ownLevel(attribute_)] = kNoIndex;
    return report(status, MStatus::kSuccess, p);
}

MPlug MPlug::parent(MStatus* status) const
{
    if (!node_ || !attribute_->parent)
        return report(status, MStatus::kInvalidParameter, MPlug());
    // Passing index_ keeps every ancestor index already chosen.
    return report(status, MStatus::kSuccess, MPlug(node_, attribute_->parent, index_));
}

unsigned int MPlug::numElements(MStatus* status) const
{
    MStatus s = usable(*this);
    if (!s || !isArray() || !host::indicesSet(*this, false))
        return report(status, s ? MStatus(MStatus::kInvalidParameter) : s, 0u);
    Slot slot = host::locate(*this, false);
    // Counts only elements that already exist as cells; a missing cell counts as zero.
    return report(status, MStatus::kSuccess, slot.cell ? slot.cell->arraySize() : 0u);
}

MPlug MPlug::elementByLogicalIndex(unsigned int logical, MStatus* status) const
{
    MStatus s = usable(*this);
    // Chooses the index without checking or creating the element, so any logical index other than
    // kNoIndex succeeds.
    if (!s || !isArray() || logical == kNoIndex)
        return report(status, s ? MStatus(MStatus::kInvalidParameter) : s, MPlug());
    MPlug p(*this);
    p.index_[ownLevel(attribute_)] = logical;
    return report(status, MStatus::kSuccess, p);
}

MPlug MPlug::elementByPhysicalIndex(unsigned int physical, MStatus* status) const
{
    MStatus s = usable(*this);
    if (!s || !isArray() || !host::indicesSet(*this, false))
        return report(status, s ? MStatus(MStatus::kInvalidParameter) : s, MPlug());
    Slot slot = host::locate(*this, false);
    if (!slot.cell || physical >= slot.cell->arraySize())
        return report(status, MStatus::kFailure, MPlug());
    MPlug p(*this);
    // Physical position p maps to the logical index of the p-th existing element, in the cell's
    // order.
    p.index_[ownLevel(attribute_)] = slot.cell->arrayLogical(physical);
    return report(status, MStatus::kSuccess, p);
}

unsigned int MPlug::logicalIndex(MStatus* status) const
{
    if (!isElement())
        return report(status, MStatus::kInvalidParameter, kNoIndex);
    return report(status, MStatus::kSuccess, index_[ownLevel(attribute_)]);
}

MStatus MPlug::selectAncestorLogicalIndex(unsigned int index, const MObject& attr)
{
    MStatus s = usable(*this);
    if (!s)
        return s;
    if (index == kNoIndex)
        return MStatus::kInvalidParameter;
    // A null attr means the plug's own attribute. Otherwise attr must be that attribute or an
    // ancestor of it, and must be an array. Its level is then overwritten in place.
    const AttributeRecord* a = attr.isNull() ? attribute_ : host::attributeRecord(attr);
    if (a != attribute_ && !(a && a->isAncestorOf(attribute_)))
        return MStatus::kInvalidParameter;
    if (!a->array)
        return MStatus::kInvalidParameter;
    index_[ownLevel(a)] = index;
    return MStatus::kSuccess;
}

unsigned int MPlug::numChildren(MStatus* status) const
{
    MStatus s = usable(*this);
    return report(status, s, s ? unsigned(attribute_->children.size()) : 0u);
}

MPlug MPlug::child(MObject& attr, MStatus* status) const
{
    const AttributeRecord* a = host::attributeRecord(attr);
    // Only a direct child of this plug's attribute is accepted.
    if (!usable(*this) || !a || a->parent != attribute_)
        return report(status, MStatus::kInvalidParameter, MPlug());
    return report(status, MStatus::kSuccess, MPlug(node_, const_cast<AttributeRecord*>(a), index_));
}

MPlug MPlug::child(unsigned int index, MStatus* status) const
{
    if (!usable(*this) || index >= attribute_->children.size())
        return report(status, MStatus::kInvalidParameter, MPlug());
    // The child keeps this plug's indices, so it addresses the same element.
    return report(status, MStatus::kSuccess, MPlug(node_, attribute_->children[index].get(), index_));
}

unsigned int MPlug::getExistingArrayAttributeIndices(MIntArray& indices, MStatus* status)
{
    indices.clear();
    MStatus s = usable(*this);
    if (!s || !isArray() || !host::indicesSet(*this, false))
        return report(status, s ? MStatus(MStatus::kInvalidParameter) : s, 0u);
    Slot slot = host::locate(*this, false);
    const unsigned int n = slot.cell ? slot.cell->arraySize() : 0;
    int* out = host::resizeForOverwrite(indices, n);
    // Logical indices ascend strictly, so an array whose last is n - 1 holds exactly 0..n-1 (a
    // weight row or weightList, usually): its indices are not read one by one.
    if (n > 0 && slot.cell->arrayLogical(n - 1) == n - 1)
        std::iota(out, out + n, 0);
    else
        for (unsigned int i = 0; i < n; ++i)
            out[i] = int(slot.cell->arrayLogical(i));
    return report(status, MStatus::kSuccess, n);
}

// Logical indices of this array's elements that have a connection at or below them.
static std::vector<unsigned int> connectedElements(const MPlug& array)
{
    // For each connected plug under the array, the index at the array's own level is taken.
    // Sorting and deduplication follow, so connections on element 3, on a child of element 3 and
    // on element 1 give {1, 3}.
    std::vector<unsigned int> found;
    const NodeRecord* n = array.hostNode();
    const int level = array.hostAttribute()->arrayDepth - 1;
    auto consider = [&](const MPlug& p) {
        if (host::isUnder(p, array))
            found.push_back(p.hostIndices()[level]);
    };
    for (host::Connection* c : n->in)
        consider(c->destination);
    for (host::Connection* c : n->out)
        consider(c->source);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

unsigned int MPlug::numConnectedElements(MStatus* status) const
{
    MStatus s = usable(*this);
    if (!s || !isArray())
        return report(status, s ? MStatus(MStatus::kInvalidParameter) : s, 0u);
    return report(status, MStatus::kSuccess, unsigned(connectedElements(*this).size()));
}

MPlug MPlug::connectionByPhysicalIndex(unsigned int index, MStatus* status) const
{
    MStatus s = usable(*this);
    if (!s || !isArray())
        return report(status, s ? MStatus(MStatus::kInvalidParameter) : s, MPlug());
    const std::vector<unsigned int> found = connectedElements(*this);
    if (index >= found.size())
        return report(status, MStatus::kFailure, MPlug());
    // Physical index 0 is the lowest connected logical index, not the earliest connection.
    return elementByLogicalIndex(found[index], status);
}

bool MPlug::connectedTo(MPlugArray& plugs, bool asDst, bool asSrc, MStatus* status) const
{
    plugs.clear();
    MStatus s = usable(*this);
    if (!s)
        return report(status, s, false);
    Graph& graph = Graph::instance();
    if (asDst)
        if (host::Connection* c = graph.sourceOf(*this))
            plugs.append(c->source);
    if (asSrc && node_->outCount[host::attributeIndex(*this)] > 0)
        for (host::Connection* c : node_->out)
            if (c->source == *this)
                plugs.append(c->destination);
    // True when at least one connected plug was found.
    return report(status, MStatus::kSuccess, plugs.length() > 0);
}

// Values ---------------------------------------------------------------------------------------

static int toInt(double v)
{
    // NaN becomes 0, and values beyond int range saturate: 3e10 gives INT_MAX. Values in range
    // truncate toward zero, so -2.9 gives -2.
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

static float toFloat(double v)
{
    // Values beyond float range become signed infinity instead of an out-of-range conversion.
    if (v > FLT_MAX)
        return HUGE_VALF;
    if (v < -FLT_MAX)
        return -HUGE_VALF;
    return float(v);
}

// The plug's number as one of the asBool, asInt, ... accessors gives it: convert turns the
// stored double into that type.
template <typename Convert>
static auto numberAs(const MPlug& plug, MStatus* status, Convert convert)
{
    double v;
    MStatus s = readNumber(plug, v);
    return report(status, s, convert(v));
}

bool MPlug::asBool(MDGContext&, MStatus* status) const
{
    // Any nonzero value is true, including NaN.
    return numberAs(*this, status, [](double v) { return v != 0; });
}

int MPlug::asInt(MDGContext&, MStatus* status) const { return numberAs(*this, status, toInt); }

short MPlug::asShort(MDGContext&, MStatus* status) const
{
    return numberAs(*this, status, [](double v) {
        // Goes through toInt and then clamps to short range: 40000 gives 32767.
        return short(std::max(double(SHRT_MIN), std::min(double(SHRT_MAX), double(toInt(v)))));
    });
}

float MPlug::asFloat(MDGContext&, MStatus* status) const { return numberAs(*this, status, toFloat); }

double MPlug::asDouble(MDGContext&, MStatus* status) const
{
    return numberAs(*this, status, [](double v) { return v; });
}

MString MPlug::asString(MDGContext&, MStatus* status) const
{
    MString v;
    MStatus s = readString(*this, v);
    return report(status, s, v);
}

MObject MPlug::asMObject(MDGContext&, MStatus* status) const
{
    MObject v;
    MStatus s = readData(*this, v);
    return report(status, s, v);
}

MStatus MPlug::getValue(MObject& value, MDGContext&) const { return readData(*this, value); }
MStatus MPlug::getValue(MString& value, MDGContext&) const { return readString(*this, value); }

// getValue: the as* read, stored only on success.
template <class T>
static MStatus readInto(const MPlug& plug, T (MPlug::*read)(MDGContext&, MStatus*) const, T& value)
{
    MStatus s;
    // The value is written only on success, so a failed read leaves the caller's variable
    // unchanged.
    const T v = (plug.*read)(MDGContext::fsNormal, &s);
    if (s)
        value = v;
    return s;
}

MStatus MPlug::getValue(bool& value, MDGContext&) const { return readInto<bool>(*this, &MPlug::asBool, value); }
MStatus MPlug::getValue(int& value, MDGContext&) const { return readInto<int>(*this, &MPlug::asInt, value); }
MStatus MPlug::getValue(short& value, MDGContext&) const { return readInto<short>(*this, &MPlug::asShort, value); }
MStatus MPlug::getValue(float& value, MDGContext&) const { return readInto<float>(*this, &MPlug::asFloat, value); }
MStatus MPlug::getValue(double& value, MDGContext&) const { return readInto<double>(*this, &MPlug::asDouble, value); }

// Every numeric setter passes its value as a double to writeNumber, which converts it to the
// attribute's numeric type.
MStatus MPlug::setValue(bool value) { return writeNumber(*this, value ? 1 : 0); }
MStatus MPlug::setValue(int value) { return writeNumber(*this, value); }
MStatus MPlug::setValue(short value) { return writeNumber(*this, value); }
MStatus MPlug::setValue(float value) { return writeNumber(*this, value); }
MStatus MPlug::setValue(double value) { return writeNumber(*this, value); }
MStatus MPlug::setValue(const MString& value) { return writeString(*this, value); }
// A null pointer is written as an empty string.
MStatus MPlug::setValue(const char* value) { return writeString(*this, MString(value ? value : "")); }
MStatus MPlug::setValue(MObject& value) { return writeData(*this, value); }
