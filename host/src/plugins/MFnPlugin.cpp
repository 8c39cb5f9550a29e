// The host defines no MApiVersion of its own: only plug-ins export one.
#define MNoVersionString
#include <maya/MFnPlugin.h>

#include "commands/CommandContext.h"
#include "plugins/PluginRegistry.h"

namespace {

using Kind = host::Registration::Kind;

// Result of every MFnPlugin call made while plugin_ is empty, that is, while no plug-in is
// initializing or uninitializing.
MStatus outside() { return MStatus::kFailure; }

} // namespace

// The plug-in is read from host::currentPlugin() once, at construction, so a function set made
// outside initializePlugin or uninitializePlugin stays unbound and every registration call on it
// fails. The MObject and the fourth argument are ignored.
MFnPlugin::MFnPlugin(MObject&, const char* vendor, const char* version, const char*,
                     MStatus* status)
    : plugin_(host::currentPlugin())
{
    // A missing vendor or version is stored as "Unknown", so pluginInfo always has a string to
    // return for either field.
    if (!plugin_.empty())
        host::setPluginVendor(plugin_, vendor ? vendor : "Unknown", version ? version : "Unknown");
    // The status reports only whether the function set is bound to a plug-in.
    if (status)
        *status = plugin_.empty() ? MStatus::kFailure : MStatus::kSuccess;
}

MStatus MFnPlugin::registerCommand(const MString& name, MCreatorFunction creator,
                                   MCreateSyntaxFunction createSyntax)
{
    if (plugin_.empty())
        return outside();
    std::string commandName = name.asChar();
    // Commands are keyed by name; the id argument is 0 for them.
    return host::registerItem(plugin_, Kind::Command, commandName, 0, [&] {
        return host::addCommand(commandName, creator, createSyntax, plugin_);
    });
}

MStatus MFnPlugin::deregisterCommand(const MString& name)
{
    if (plugin_.empty())
        return outside();
    // Commands are matched by name alone, with id 0 as in registerCommand.
    return host::deregisterItem(plugin_, Kind::Command, name.asChar(), 0);
}

MStatus MFnPlugin::registerContextCommand(const MString& name, MCreatorFunction creator)
{
    if (plugin_.empty())
        return outside();
    std::string commandName = name.asChar();
    return host::registerItem(plugin_, Kind::ContextCommand, commandName, 0, [&] {
        return host::addContextCommand(commandName, creator, plugin_);
    });
}

MStatus MFnPlugin::deregisterContextCommand(const MString& name)
{
    if (plugin_.empty())
        return outside();
    return host::deregisterItem(plugin_, Kind::ContextCommand, name.asChar(), 0);
}

// The trailing MString pointer is ignored.
MStatus MFnPlugin::registerNode(const MString& typeName, const MTypeId& typeId,
                                MCreatorFunction creator, MInitializeFunction initialize,
                                MPxNode::Type type, const MString*)
{
    if (plugin_.empty())
        return outside();
    // The MPxNode::Type is kept as an int in record.type.
    host::PluginType record{Kind::Node, plugin_, typeName.asChar(), typeId.id(), creator,
                            initialize, static_cast<int>(type)};
    // The kind check runs inside apply, not before registerItem, so an unsupported node kind still
    // goes through registerItem, which records the call and leaves everything as it was.
    return host::registerItem(plugin_, Kind::Node, record.name, record.id, [&] {
        // Only dependency nodes are hosted; any other kind would need its own base class.
        if (!initialize || type != MPxNode::kDependNode)
            return MStatus(MStatus::kInvalidParameter);
        return host::addPluginType(record);
    });
}

MStatus MFnPlugin::deregisterNode(const MTypeId& typeId)
{
    if (plugin_.empty())
        return outside();
    // Nodes are matched by type id alone; the name is passed empty.
    return host::deregisterItem(plugin_, Kind::Node, "", typeId.id());
}

MStatus MFnPlugin::registerData(const MString& typeName, const MTypeId& typeId,
                                MCreatorFunction creator, MPxData::Type type)
{
    if (plugin_.empty())
        return outside();
    // Data types have no initialize function, so that field is nullptr.
    host::PluginType record{Kind::Data, plugin_, typeName.asChar(), typeId.id(), creator, nullptr,
                            static_cast<int>(type)};
    // Unlike registerNode, no MPxData::Type is rejected here.
    return host::registerItem(plugin_, Kind::Data, record.name, record.id,
                              [&] { return host::addPluginType(record); });
}

MStatus MFnPlugin::deregisterData(const MTypeId& typeId)
{
    if (plugin_.empty())
        return outside();
    // Data types are matched by type id alone, as in deregisterNode.
    return host::deregisterItem(plugin_, Kind::Data, "", typeId.id());
}

namespace {

// The status reflects only whether the function set is bound; pluginInfo is still called when
// plugin is empty.
MString infoField(const std::string& plugin, std::string host::PluginInfo::*field, MStatus* status)
{
    if (status)
        *status = plugin.empty() ? MStatus::kFailure : MStatus::kSuccess;
    // field is a pointer to member, so all four accessors share this body: &PluginInfo::vendor
    // picks the vendor string of the returned copy. The temporary lives until the statement ends,
    // so its c_str() is valid while the MString is built.
    return MString((host::pluginInfo(plugin).*field).c_str());
}

} // namespace

MString MFnPlugin::vendor(MStatus* status) const
{
    return infoField(plugin_, &host::PluginInfo::vendor, status);
}

MString MFnPlugin::version(MStatus* status) const
{
    return infoField(plugin_, &host::PluginInfo::version, status);
}

MString MFnPlugin::name(MStatus* status) const
{
    return infoField(plugin_, &host::PluginInfo::name, status);
}

MString MFnPlugin::loadPath(MStatus* status) const
{
    return infoField(plugin_, &host::PluginInfo::path, status);
}
