// Plug-in node and data types: registration, node instances, data values.

#include "plugins/PluginTypes.h"

#include <maya/MGlobal.h>
#include <maya/MString.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace host {
namespace {

// Per-type data stored in NodeType::extension: the owning plug-in and the creator used for each
// new node of that type.
struct PluginNodeInfo {
    std::string plugin;
    MCreatorFunction creator;
};

// Non-null only for the length of one initialize call in addPluginNodeType, which also uses it to
// refuse a nested registration.
NodeType* gInitializing = nullptr;

// Never destroyed: values may outlive every static of the units that made them.
std::vector<PluginDataTypePtr>& dataTypes()
{
    // Every registered data type is kept here in registration order; each lookup scans it
    // linearly.
    static auto* types = new std::vector<PluginDataTypePtr>;
    return *types;
}

void logError(const std::string& text)
{
    MGlobal::displayError(MString(text.c_str()));
}

// Runs plug-in code; an exception becomes kFailure with an error record naming `what`.
template <typename Call>
MStatus guarded(const std::string& what, Call call)
{
    // Both catch blocks fall through to the kFailure return, so no exception leaves plug-in code;
    // when call() finishes, its own status is returned.
    try {
        return call();
    } catch (const std::exception& e) {
        logError(what + " failed: " + e.what());
    } catch (...) {
        logError(what + " failed with an exception");
    }
    return MStatus::kFailure;
}

// Node and data types share one space of names and ids, so a data type cannot reuse a node type's
// id or name, built-in types included, and the reverse.
bool nameOrIdTaken(const std::string& name, MTypeId id)
{
    TypeRegistry& registry = TypeRegistry::instance();
    if (registry.find(name) || registry.find(id))
        return true;
    for (const PluginDataTypePtr& type : dataTypes())
        if (type->name == name || type->id == id)
            return true;
    return false;
}

MStatus createInstance(const PluginNodeInfo& info, NodeRecord& node)
{
    // Names the node in every error message for its creation.
    const std::string what = "creating " + node.type->name + " node " + node.name;
    MPxNode* instance = nullptr;
    MStatus status = guarded(what, [&] {
        instance = static_cast<MPxNode*>(info.creator());
        return MStatus(MStatus::kSuccess);
    });
    if (!status)
        return status;
    // A creator that returns null without throwing is logged and treated as a failure.
    if (!instance) {
        logError(what + ": the creator gave no node");
        return MStatus::kFailure;
    }
    // The instance is bound and stored as userNode before postConstructor runs, so postConstructor
    // can use thisMObject; if postConstructor fails, the instance stays attached to the node.
    PluginNodeAccess::bind(*instance, &node);
    node.userNode = instance;
    return guarded(what + ": postConstructor", [&] {
        instance->postConstructor();
        return MStatus(MStatus::kSuccess);
    });
}

void destroyInstance(NodeRecord& node)
{
    // userNode is cleared before the delete, so a second call finds null and returns.
    MPxNode* instance = node.userNode;
    node.userNode = nullptr;
    if (!instance)
        return;
    guarded("deleting " + node.type->name + " node " + node.name, [&] {
        delete instance;
        return MStatus(MStatus::kSuccess);
    });
}

MStatus computePlug(NodeRecord& node, const MPlug& plug, MDataBlock& block)
{
    // A node whose creator failed has no userNode, so compute fails without calling plug-in code.
    if (!node.userNode)
        return MStatus::kFailure;
    return guarded("compute of " + std::string(plug.name().asChar()),
                   [&] { return node.userNode->compute(plug, block); });
}

// Values held as attribute defaults of any registered type: they live as long as the type.
int defaultValuesOf(MTypeId id)
{
    // Only attributes a type declares itself are counted, so an inherited attribute's default is
    // counted once, on its declaring type.
    int count = 0;
    for (const NodeTypePtr& type : TypeRegistry::instance().types())
        for (int i = 0; i < type->attributeCount(); ++i) {
            const AttributeRecord* a = type->attribute(i);
            if (a->owner == type.get() && a->defaultData && a->defaultData->pluginTypeId() == id.id())
                ++count;
        }
    return count;
}

std::string count(int n, const char* one, const char* many)
{
    // For example, count(2, "value of type ", "values of type ") gives "2 values of type ".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

NodeType* initializingNodeType() { return gInitializing; }

MStatus addPluginNodeType(const std::string& plugin, const std::string& name, MTypeId id,
                          MCreatorFunction creator, MInitializeFunction initialize)
{
    // Bad arguments give kInvalidParameter before the nested-registration and name clash checks,
    // which give kFailure.
    if (name.empty() || !creator || !initialize)
        return MStatus::kInvalidParameter;
    if (gInitializing)
        return MStatus::kFailure; // registerNode from inside an initialize
    if (nameOrIdTaken(name, id))
        return MStatus::kFailure;
    TypeRegistry& registry = TypeRegistry::instance();
    auto type = std::make_shared<NodeType>(name, id, MFn::kPluginDependNode,
                                           registry.find(std::string("dependNode")));
    // Setting gInitializing lets MPxNode::addAttribute and attributeAffects write into this type;
    // it is cleared right after, whether initialize succeeded, failed or threw, since guarded
    // catches exceptions.
    gInitializing = type.get();
    MStatus status = guarded("initialize of node type " + name, [&] { return initialize(); });
    gInitializing = nullptr;
    // The type was never added to the registry, so on failure it is dropped with whatever
    // attributes initialize added.
    if (!status)
        return status;

    // One PluginNodeInfo is shared by extension, which pluginOfNodeType reads, and by the onCreate
    // lambda.
    auto info = std::make_shared<PluginNodeInfo>(PluginNodeInfo{plugin, creator});
    type->extension = info;
    type->onCreate = [info](NodeRecord& node) { return createInstance(*info, node); };
    type->onDestroy = destroyInstance;
    type->compute = computePlug;
    // The registry's own status is returned as it is.
    return registry.add(type);
}

MStatus removePluginNodeType(MTypeId id)
{
    NodeTypePtr type = TypeRegistry::instance().find(id);
    // Only plug-in node types are removed here; built-in types and unknown ids give
    // kInvalidParameter.
    if (!type || type->apiType != MFn::kPluginDependNode)
        return MStatus::kInvalidParameter;
    return TypeRegistry::instance().remove(id);
}

std::string pluginOfNodeType(const NodeType& type)
{
    if (type.apiType != MFn::kPluginDependNode || !type.extension)
        return std::string();
    // For a plug-in node type, extension holds the PluginNodeInfo set in addPluginNodeType.
    return static_cast<const PluginNodeInfo*>(type.extension.get())->plugin;
}

std::string pluginNodeTypeUse(MTypeId id, bool inGraphOnly)
{
    NodeTypePtr type = TypeRegistry::instance().find(id);
    // A zero aliveNodes count skips the scan over every graph node.
    if (!type || type->aliveNodes == 0)
        return std::string();
    int n = 0;
    for (const Ref<NodeRecord>& node : Graph::instance().nodes())
        if (node->type == type && (!inGraphOnly || node->inGraph()))
            ++n;
    if (n == 0)
        return std::string();
    // For example, three nodes of type foo give "3 nodes of type foo exist"; an empty string means
    // the type is unused.
    return count(n, "node of type ", "nodes of type ") + type->name + (n == 1 ? " exists" : " exist");
}

MStatus addPluginDataType(const std::string& plugin, const std::string& name, MTypeId id,
                          MCreatorFunction creator)
{
    // Data types need no initialize, unlike node types, and are not refused while a node type
    // initializes.
    if (name.empty() || !creator)
        return MStatus::kInvalidParameter;
    if (nameOrIdTaken(name, id))
        return MStatus::kFailure;
    auto type = std::make_shared<PluginDataType>();
    type->plugin = plugin;
    type->name = name;
    type->id = id;
    type->creator = creator;
    dataTypes().push_back(type);
    return MStatus::kSuccess;
}

MStatus removePluginDataType(MTypeId id)
{
    std::vector<PluginDataTypePtr>& types = dataTypes();
    auto found = std::find_if(types.begin(), types.end(),
                              [&](const PluginDataTypePtr& type) { return type->id == id; });
    if (found == types.end())
        return MStatus::kInvalidParameter;
    // A type still in use is kept: pluginDataTypeUse is non-empty while values other than
    // attribute defaults exist.
    if (!pluginDataTypeUse(id).empty())
        return MStatus::kFailure;
    // Erasing drops only the registry's shared pointer; records that still hold the type keep it
    // alive.
    types.erase(found);
    return MStatus::kSuccess;
}

PluginDataTypePtr findPluginDataType(MTypeId id)
{
    for (const PluginDataTypePtr& type : dataTypes())
        if (type->id == id)
            return type;
    return nullptr;
}

PluginDataTypePtr findPluginDataType(const std::string& name)
{
    for (const PluginDataTypePtr& type : dataTypes())
        if (type->name == name)
            return type;
    return nullptr;
}

std::string pluginDataTypeUse(MTypeId id)
{
    PluginDataTypePtr type = findPluginDataType(id);
    // values counts every live PluginDataRecord of the type; defaults held by attributes are
    // subtracted because they live as long as their type. For example, 5 values with 2 defaults
    // leave 3 in use.
    const int n = type ? type->values - defaultValuesOf(id) : 0;
    if (n <= 0)
        return std::string();
    return count(n, "value of type ", "values of type ") + type->name + (n == 1 ? " exists" : " exist");
}

// Values -------------------------------------------------------------------------------------

PluginDataRecord::PluginDataRecord(PluginDataTypePtr type, MPxData* value)
    : type_(std::move(type)), value_(value)
{
    // The count rises here and falls in the destructor, so every value made through
    // createPluginData or clone is counted.
    ++type_->values;
}

PluginDataRecord::~PluginDataRecord()
{
    // The delete runs under guarded, so a throwing plug-in destructor does not escape; the count
    // still falls afterwards.
    guarded("deleting a " + type_->name + " value", [&] {
        delete value_;
        return MStatus(MStatus::kSuccess);
    });
    --type_->values;
}

Ref<DataRecord> PluginDataRecord::clone() const
{
    // A clone is a fresh value from the type's creator with the original copied into it; if either
    // step fails, an empty Ref is returned.
    Ref<PluginDataRecord> copy = createPluginData(type_);
    if (!copy)
        return Ref<DataRecord>();
    MStatus copied = guarded("copying a " + type_->name + " value", [&] {
        copy->value()->copy(*value_);
        return MStatus(MStatus::kSuccess);
    });
    return copied ? Ref<DataRecord>(copy) : Ref<DataRecord>();
}

PluginDataRecord* pluginDataRecord(const MObject& obj)
{
    DataRecord* d = dataRecord(obj);
    // Only records reporting kPluginData are cast down; any other data kind gives null.
    return d && d->apiType() == MFn::kPluginData ? static_cast<PluginDataRecord*>(d) : nullptr;
}

Ref<PluginDataRecord> createPluginData(const PluginDataTypePtr& type, MStatus* status)
{
    MPxData* value = nullptr;
    // A null type leaves kInvalidParameter and no creator is called.
    MStatus s = MStatus::kInvalidParameter;
    if (type) {
        s = guarded("creating a " + type->name + " value", [&] {
            value = static_cast<MPxData*>(type->creator());
            return MStatus(MStatus::kSuccess);
        });
        // A creator that returns null without throwing is logged and becomes kFailure.
        if (s && !value) {
            logError("creating a " + type->name + " value: the creator gave no value");
            s = MStatus::kFailure;
        }
    }
    if (status)
        *status = s;
    // The record owns value from here on and deletes it in its destructor.
    return s ? makeRef<PluginDataRecord>(type, value) : Ref<PluginDataRecord>();
}

bool takenByNode(const MPlug& plug, const MDataHandle& incoming)
{
    NodeRecord* node = plug.hostNode();
    const AttributeRecord* attr = plug.hostAttribute();
    // Only internal attributes on nodes with a live user instance are offered to
    // setInternalValueInContext.
    if (!node || !attr || !attr->internal || !node->userNode)
        return false;
    bool taken = false;
    const MStatus called = guarded("setInternalValueInContext of " + std::string(plug.name().asChar()), [&] {
        taken = node->userNode->setInternalValueInContext(plug, incoming, MDGContext::fsNormal);
        return MStatus(MStatus::kSuccess);
    });
    // If the hook throws, the value counts as taken, the same as when the node returns true.
    return taken || !called;
}

} // namespace host
