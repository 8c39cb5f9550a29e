// The data block of a node and its handles: direct views of the node's storage.

#include <maya/MArrayDataHandle.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>

#include "graph/Graph.h"
#include "plugins/PluginTypes.h"

using host::AttributeRecord;
using host::AttrKind;
using host::Cell;
using host::Graph;
using host::NodeRecord;
using host::Slot;

// MDataBlock ----------------------------------------------------------------------------------

MDataBlock::MDataBlock(host::NodeRecord* node) : node_(node)
{
    // Each retain here is paired with the release in the destructor or in assignment.
    if (node_)
        node_->retain();
}

MDataBlock::MDataBlock(const MDataBlock& other) : MDataBlock(other.node_) {}

MDataBlock& MDataBlock::operator=(const MDataBlock& other)
{
    // Retaining the incoming node before releasing the old one keeps self-assignment from
    // releasing the node it is about to keep.
    if (other.node_)
        other.node_->retain();
    if (node_)
        node_->release();
    node_ = other.node_;
    return *this;
}

MDataBlock::~MDataBlock()
{
    if (node_)
        node_->release();
}

MPlug MDataBlock::plugOf(const MObject& attribute, MStatus* status) const
{
    AttributeRecord* a = host::attributeRecord(attribute);
    MStatus s = MStatus::kSuccess;
    // kFailure covers a missing or dead node, and kInvalidParameter covers an attribute that is
    // not on the node's type; both return a null plug, which callers test with isNull.
    if (!node_ || !node_->alive())
        s = MStatus::kFailure;
    else if (!a || node_->type->indexOf(a) < 0)
        s = MStatus::kInvalidParameter;
    if (status)
        *status = s;
    return s ? MPlug(node_, a, nullptr) : MPlug();
}

MDataHandle MDataBlock::inputValue(const MPlug& plug, MStatus* status)
{
    // Plugs from any other node are rejected.
    if (!node_ || !node_->alive() || plug.hostNode() != node_) {
        if (status)
            *status = MStatus::kInvalidParameter;
        return MDataHandle();
    }
    Graph& graph = Graph::instance();
    // The handle is built only after both graph pulls on the plug have run.
    graph.pullInto(plug);
    graph.pull(plug);
    if (status)
        *status = MStatus::kSuccess;
    return MDataHandle(plug);
}

MDataHandle MDataBlock::inputValue(const MObject& attribute, MStatus* status)
{
    MPlug plug = plugOf(attribute, status);
    // If plugOf failed, its status is kept; otherwise the plug overload overwrites it.
    return plug.isNull() ? MDataHandle() : inputValue(plug, status);
}

MDataHandle MDataBlock::outputValue(const MPlug& plug, MStatus* status)
{
    // Unlike inputValue, no pull happens, so the handle addresses the stored value as it is.
    const bool ok = node_ && node_->alive() && plug.hostNode() == node_;
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return ok ? MDataHandle(plug) : MDataHandle();
}

MDataHandle MDataBlock::outputValue(const MObject& attribute, MStatus* status)
{
    MPlug plug = plugOf(attribute, status);
    // plugOf already bound the plug to node_, so the host-node check of the plug overload is not
    // needed.
    return plug.isNull() ? MDataHandle() : MDataHandle(plug);
}

MArrayDataHandle MDataBlock::inputArrayValue(const MObject& attribute, MStatus* status)
{
    // Goes through inputValue, so the array plug is pulled before the array handle is made.
    return MArrayDataHandle(inputValue(attribute, status));
}

MArrayDataHandle MDataBlock::outputArrayValue(const MObject& attribute, MStatus* status)
{
    return MArrayDataHandle(outputValue(attribute, status));
}

MStatus MDataBlock::setClean(const MPlug& plug)
{
    if (!node_ || plug.hostNode() != node_ || !node_->alive())
        return MStatus::kInvalidParameter;
    const int i = host::attributeIndex(plug);
    // An attribute that the node's type does not index is rejected.
    if (i < 0)
        return MStatus::kInvalidParameter;
    // Clears the flag and then recurses into child attributes with the same array indices, so
    // cleaning a three-child compound also cleans its three children.
    node_->dirty[i] = 0;
    for (const host::Ref<AttributeRecord>& c : node_->type->attribute(i)->children)
        setClean(MPlug(node_, c.get(), plug.hostIndices()));
    return MStatus::kSuccess;
}

MStatus MDataBlock::setClean(const MObject& attribute)
{
    MStatus s;
    MPlug plug = plugOf(attribute, &s);
    // When plugOf fails, its status is returned without touching any dirty flag.
    return s ? setClean(plug) : s;
}

bool MDataBlock::isClean(const MPlug& plug, MStatus* status)
{
    // -1 marks a foreign plug or a dead node, which reports kInvalidParameter and not clean.
    const int i = node_ && plug.hostNode() == node_ && node_->alive() ? host::attributeIndex(plug) : -1;
    if (status)
        *status = i >= 0 ? MStatus::kSuccess : MStatus::kInvalidParameter;
    return i >= 0 && !node_->dirty[i];
}

bool MDataBlock::isClean(const MObject& attribute, MStatus* status)
{
    MPlug plug = plugOf(attribute, status);
    return !plug.isNull() && isClean(plug, status);
}

// MDataHandle ---------------------------------------------------------------------------------

namespace {

// Handles whose plug has no node, or a node that is no longer alive, read defaults and ignore
// writes.
bool usable(const MPlug& plug)
{
    return plug.hostNode() && plug.hostNode()->alive();
}

bool isMatrixAttr(const AttributeRecord& a)
{
    // Matrix values may come from a dedicated matrix attribute or from a typed attribute declared
    // with matrix data.
    return a.kind == AttrKind::Matrix || (a.kind == AttrKind::Typed && a.dataType == MFnData::kMatrix);
}

// Whether a data value fits the attribute: its kind, and for plug-in data its type id.
bool accepts(const AttributeRecord& a, const host::DataRecord& d)
{
    // Matrix attributes take only matrix data, and kAny typed attributes take anything; otherwise
    // the data type must match and plug-in data must also carry the same type id.
    if (isMatrixAttr(a))
        return d.apiType() == MFn::kMatrixData;
    if (a.kind != AttrKind::Typed)
        return false;
    if (a.dataType == MFnData::kAny)
        return true;
    return d.dataType() == a.dataType &&
           (a.dataType != MFnData::kPlugin || d.pluginTypeId() == a.pluginTypeId);
}

} // namespace

// Incoming handles carry a detached value with no plug, and the readers return that value directly
// instead of looking at storage.
MDataHandle MDataHandle::incoming(double number)
{
    MDataHandle handle;
    handle.incoming_ = true;
    handle.incomingNumber_ = number;
    return handle;
}

MDataHandle MDataHandle::incoming(const MString& text)
{
    MDataHandle handle;
    handle.incoming_ = true;
    handle.string_.get() = text;
    return handle;
}

MDataHandle MDataHandle::incoming(const MObject& data)
{
    MDataHandle handle;
    handle.incoming_ = true;
    handle.incomingData_ = data;
    return handle;
}

double MDataHandle::number() const
{
    if (incoming_)
        return incomingNumber_;
    // A dead plug, or a plug that is not a numeric leaf, reads as 0.
    if (!usable(hostPlug()) || !hostPlug().hostAttribute()->isNumberLeaf())
        return 0;
    // Read order is a direct numeric slot, then a cell holding a number, and finally the
    // attribute's default number.
    Slot s = host::locate(hostPlug(), false);
    if (s.number)
        return *s.number;
    if (s.cell && s.cell->kind() == Cell::Kind::Number)
        return s.cell->number();
    return hostPlug().hostAttribute()->defaultNumber;
}

void MDataHandle::setNumber(double value)
{
    // Writes that do not fit are dropped silently; the value is first converted by numericToStored
    // for the attribute's own numeric type.
    if (!usable(hostPlug()) || !hostPlug().hostAttribute()->isNumberLeaf() || !host::isValuePlug(hostPlug()))
        return;
    Slot s = host::locate(hostPlug(), true);
    value = host::numericToStored(hostPlug().hostAttribute()->numericType, value);
    if (s.number)
        *s.number = value;
    else
        s.cell->setNumber(value);
}

bool MDataHandle::asBool() const { return number() != 0; }
// Each narrow getter converts the double through numericToStored for its own type before casting.
char MDataHandle::asChar() const { return char(host::numericToStored(MFnNumericData::kChar, number())); }
short MDataHandle::asShort() const { return short(host::numericToStored(MFnNumericData::kShort, number())); }
int& MDataHandle::asInt() const
{
    // The returned reference points at the int_ member, refreshed on each call, so writing through
    // it does not change the stored value.
    int_ = int(host::numericToStored(MFnNumericData::kLong, number()));
    return int_;
}
float MDataHandle::asFloat() const { return float(host::numericToStored(MFnNumericData::kFloat, number())); }
double MDataHandle::asDouble() const { return number(); }

float3& MDataHandle::asFloat3() const
{
    // Shares asDouble3's buffer and copies into float3_, which is overwritten on every call.
    double3& d = const_cast<MDataHandle*>(this)->asDouble3();
    for (int i = 0; i < 3; ++i)
        float3_[i] = float(d[i]);
    return float3_;
}

double3& MDataHandle::asDouble3()
{
    // Zeroing first means an attribute without exactly three children reads as (0, 0, 0).
    for (int i = 0; i < 3; ++i)
        double3_[i] = 0;
    if (usable(hostPlug()) && hostPlug().hostAttribute()->children.size() == 3)
        for (unsigned i = 0; i < 3; ++i)
            double3_[i] = child(MObject(hostPlug().hostAttribute()->children[i].get())).asDouble();
    return double3_;
}

MMatrix& MDataHandle::asMatrix()
{
    // Reset to a default MMatrix first, so an incoming value that is not matrix data, or an unset
    // or non-matrix plug, returns that default.
    matrix_.get() = MMatrix();
    if (incoming_) {
        host::DataRecord* d = host::dataRecord(incomingData_);
        if (d && d->apiType() == MFn::kMatrixData)
            matrix_.get() = static_cast<host::MatrixData*>(d)->matrix;
        return matrix_.get();
    }
    if (usable(hostPlug()) && isMatrixAttr(*hostPlug().hostAttribute())) {
        Slot s = host::locate(hostPlug(), false);
        if (s.cell && s.cell->kind() == Cell::Kind::Data && s.cell->data() &&
            s.cell->data()->apiType() == MFn::kMatrixData)
            matrix_.get() = static_cast<host::MatrixData*>(s.cell->data())->matrix;
    }
    return matrix_.get();
}

MString& MDataHandle::asString()
{
    // An incoming handle returns its text as given; plug handles rebuild string_ on each call.
    if (incoming_)
        return string_.get();
    string_.get() = MString();
    if (usable(hostPlug())) {
        Slot s = host::locate(hostPlug(), false);
        // Uses the stored string cell if there is one, otherwise the attribute's default string.
        string_.get() = (s.cell && s.cell->kind() == Cell::Kind::String)
                      ? MString(s.cell->string().c_str())
                      : MString(hostPlug().hostAttribute()->defaultString.c_str());
    }
    return string_.get();
}

MObject MDataHandle::data()
{
    if (incoming_)
        return incomingData_;
    if (!usable(hostPlug()) || !host::isValuePlug(hostPlug()))
        return MObject();
    const AttributeRecord& a = *hostPlug().hostAttribute();
    Slot s = host::locate(hostPlug(), false);
    if (s.cell && s.cell->kind() == Cell::Kind::Data)
        return MObject(s.cell->data());
    // An unset value gets its own copy of the default, so that writing it changes only this node.
    host::Ref<host::DataRecord> initial;
    // Matrix attributes start from a fresh MatrixData, and typed attributes from a clone of their
    // default; other attributes return a null object without writing anything.
    if (isMatrixAttr(a))
        initial = host::makeRef<host::MatrixData>();
    else if (a.kind == AttrKind::Typed && a.defaultData)
        initial = a.defaultData->clone();
    if (!initial)
        return MObject();
    // The copy is stored, and the returned object refers to that same record, so edits through it
    // land in this plug's storage.
    Slot w = host::locate(hostPlug(), true);
    w.cell->setData(initial);
    return MObject(initial.get());
}

MObject MDataHandle::asMesh() const
{
    return const_cast<MDataHandle*>(this)->data();
}

// Bools are stored as 1 or 0 through the numeric path.
void MDataHandle::set(bool value) { setNumber(value ? 1 : 0); }
void MDataHandle::set(int value) { setNumber(value); }
void MDataHandle::set(short value) { setNumber(value); }
void MDataHandle::set(float value) { setNumber(value); }
void MDataHandle::set(double value) { setNumber(value); }

void MDataHandle::set(const MMatrix& value)
{
    // Each write wraps the matrix in a new MatrixData record; non-matrix or non-value plugs are
    // ignored.
    if (usable(hostPlug()) && isMatrixAttr(*hostPlug().hostAttribute()) && host::isValuePlug(hostPlug()))
        host::locate(hostPlug(), true).cell->setData(host::makeRef<host::MatrixData>(value));
}

void MDataHandle::set(const MString& value)
{
    const AttributeRecord* a = hostPlug().hostAttribute();
    // Only typed string attributes accept text; all other plugs ignore it.
    if (usable(hostPlug()) && a->kind == AttrKind::Typed && a->dataType == MFnData::kString &&
        host::isValuePlug(hostPlug()))
        host::locate(hostPlug(), true).cell->setString(value.asChar());
}

void MDataHandle::set(double a, double b, double c)
{
    if (!usable(hostPlug()) || hostPlug().hostAttribute()->children.size() != 3)
        return;
    const double v[] = {a, b, c};
    // Each component goes through its child handle, so each child's numeric conversion and checks
    // apply on their own.
    for (unsigned i = 0; i < 3; ++i)
        child(MObject(hostPlug().hostAttribute()->children[i].get())).set(v[i]);
}

void MDataHandle::set(float a, float b, float c)
{
    set(double(a), double(b), double(c));
}

MStatus MDataHandle::set(const MObject& value)
{
    if (!usable(hostPlug()) || !host::isValuePlug(hostPlug()))
        return MStatus::kInvalidParameter;
    host::DataRecord* d = host::dataRecord(value);
    const AttributeRecord& a = *hostPlug().hostAttribute();
    if (!d || !accepts(a, *d))
        return MStatus::kInvalidParameter;
    // Stores a clone of the record, not the caller's record itself.
    host::locate(hostPlug(), true).cell->setData(d->clone());
    return MStatus::kSuccess;
}

MStatus MDataHandle::set(MPxData* value)
{
    if (!value)
        return MStatus::kInvalidParameter;
    // The handle takes over the pointer: a value whose type id has no registered plug-in data type
    // is deleted here and kInvalidParameter is returned.
    host::PluginDataTypePtr type = host::findPluginDataType(value->typeId());
    host::Ref<host::PluginDataRecord> record;
    if (type)
        record = host::makeRef<host::PluginDataRecord>(type, value);
    else
        delete value;
    if (!record || !usable(hostPlug()) || !host::isValuePlug(hostPlug()) || !accepts(*hostPlug().hostAttribute(), *record))
        return MStatus::kInvalidParameter;
    host::locate(hostPlug(), true).cell->setData(record);
    return MStatus::kSuccess;
}

MPxData* MDataHandle::asPluginData() const
{
    // Like data(): an unset value with a default gets this node's own copy of it.
    host::PluginDataRecord* p = host::pluginDataRecord(const_cast<MDataHandle*>(this)->data());
    return p ? p->value() : nullptr;
}

MStatus MDataHandle::copy(const MDataHandle& source)
{
    if (!usable(hostPlug()) || !usable(source.hostPlug()))
        return MStatus::kInvalidParameter;
    // Storage copying is left to the graph, from the source plug to this plug.
    Graph::instance().copyStored(source.hostPlug(), hostPlug());
    return MStatus::kSuccess;
}

void MDataHandle::setClean()
{
    if (usable(hostPlug())) {
        // A temporary block reuses MDataBlock::setClean, so child attributes are cleaned too.
        MDataBlock block(hostPlug().hostNode());
        block.setClean(hostPlug());
    }
}

MDataHandle MDataHandle::child(const MObject& attribute)
{
    MObject childAttribute(attribute);
    MPlug c = hostPlug().child(childAttribute);
    // A missing child attribute gives an empty handle.
    return c.isNull() ? MDataHandle() : MDataHandle(c);
}

MObject MDataHandle::attribute()
{
    return hostPlug().attribute();
}

// MArrayDataHandle -----------------------------------------------------------------------------

MArrayDataHandle::MArrayDataHandle(const MDataHandle& array) : array_(array.hostPlug()) {}

unsigned int MArrayDataHandle::elementCount(MStatus* status)
{
    return array_.get().numElements(status);
}

MStatus MArrayDataHandle::jumpToArrayElement(unsigned int physicalIndex)
{
    // Positions are physical indices, so the range is 0 up to, but not including, elementCount().
    if (physicalIndex >= elementCount())
        return MStatus::kInvalidParameter;
    position_ = physicalIndex;
    return MStatus::kSuccess;
}

MStatus MArrayDataHandle::jumpToElement(unsigned int logicalIndex)
{
    const unsigned int n = elementCount();
    // A linear search over physical elements, for example logical indices [0, 5, 7] with
    // logicalIndex 5 set position_ to 1; a missing index leaves the position unchanged.
    for (unsigned int i = 0; i < n; ++i)
        if (array_.get().elementByPhysicalIndex(i).logicalIndex() == logicalIndex) {
            position_ = i;
            return MStatus::kSuccess;
        }
    return MStatus::kInvalidParameter;
}

MStatus MArrayDataHandle::next()
{
    // Never moves past the end: with three elements, position 2 steps to 3 and returns kFailure,
    // and later calls stay at 3.
    if (position_ < elementCount())
        ++position_;
    return position_ < elementCount() ? MStatus::kSuccess : MStatus::kFailure;
}

MPlug MArrayDataHandle::element(MStatus* status) const
{
    return array_.get().elementByPhysicalIndex(position_, status);
}

unsigned int MArrayDataHandle::elementIndex(MStatus* status)
{
    MPlug e = element(status);
    // An element that cannot be found reports MPlug::kNoIndex.
    return e.isNull() ? MPlug::kNoIndex : e.logicalIndex();
}

MDataHandle MArrayDataHandle::inputValue(MStatus* status)
{
    MPlug e = element(status);
    return e.isNull() ? MDataHandle() : MDataHandle(e);
}

MDataHandle MArrayDataHandle::outputValue(MStatus* status)
{
    // Element output handles are the same as input handles; neither one pulls.
    return inputValue(status);
}
