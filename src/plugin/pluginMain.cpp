// The plug-in's entry points. Loading starts the host thread pool and registers, in a fixed order,
// the commands, the paint context command, the layer data type and the two node types, pushing
// each on the registry stack; unloading unregisters them from the top of that stack down and
// releases the pool.

#include "commands/SkinLayerPaintContextCmds.h"
#include "commands/VarnwickPaintToolCmd.h"
#include "commands/vxAssignWeightsCmd.h"
#include "commands/vxSkinLayerCmd.h"
#include "commands/vxSkinRelaxCmd.h"
#include "core/StatusException.h"
#include "layers/ReferenceMeshHolder.h"
#include "nodes/SkinLayerData.h"
#include "nodes/vxLayerColorDisplayNode.h"
#include "nodes/vxSkinLayerDataNode.h"
#include "plugin/PluginApi.h"
#include "plugin/PluginVersion.h"

// The one unit that defines the exported MApiVersion.
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MThreadPool.h>

#include <exception>

namespace {

// Whether this load holds a reference on the host thread pool, so that it is released exactly
// once, by the unload that follows a successful load.
bool threadPoolStarted = false;

template <class T>
void registerCommand(MFnPlugin& plugin)
{
    MStatus status = plugin.registerCommand(T::COMMAND_NAME, T::creator, T::syntaxCreator);
    if (status.error())
        throwStatusException((MString("failed to register ") + T::COMMAND_NAME).asChar(), status);
    PluginApi::add(PluginApi::ApiElement(T::COMMAND_NAME, PluginApi::command));
}

template <class T>
void registerNode(MFnPlugin& plugin, const char* name, const char* failure)
{
    CHECK_STATUS(failure, plugin.registerNode(name, T::NODEID, T::creator, T::initialize,
                                              MPxNode::kDependNode));
    PluginApi::add(PluginApi::ApiElement(name, T::NODEID, PluginApi::node));
}

void registerAll(MFnPlugin& plugin)
{
    registerCommand<vxSkinRelax>(plugin);
    registerCommand<vxAssignWeightsCmd>(plugin);
    registerCommand<vxSkinLayerCmd>(plugin);
    registerCommand<LayerPaintCmds::SetValueCmd>(plugin);
    registerCommand<LayerPaintCmds::GetValueCmd>(plugin);
    registerCommand<LayerPaintCmds::InitializeCmd>(plugin);
    registerCommand<LayerPaintCmds::FinalizeCmd>(plugin);
    registerCommand<VarnwickPaintToolCmd::Cmd>(plugin);

    CHECK_STATUS("failed to register paint context",
                 plugin.registerContextCommand(PaintContextCommand::COMMAND_NAME, PaintContextCommand::creator));
    PluginApi::add(PluginApi::ApiElement(PaintContextCommand::COMMAND_NAME, PluginApi::contextCommand));

    CHECK_STATUS("failed to register skin layer data type",
                 plugin.registerData(SkinLayerData::typeName, SkinLayerData::id, SkinLayerData::creator,
                                     MPxData::kData));
    PluginApi::add(PluginApi::ApiElement(SkinLayerData::typeName, SkinLayerData::id, PluginApi::dataType));

    registerNode<vxLayerColorDisplayNode>(plugin, vxLayerColorDisplayNode::NODENAME.asChar(),
                                          "failed to register layer color display node");
    registerNode<vxSkinLayerDataNode>(plugin, vxSkinLayerDataNode::NODENAME,
                                      "failed to register skin layer data node");
}

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject obj)
{
    try {
        MFnPlugin plugin(obj, PluginVersion::PLUGIN_VENDOR, PluginVersion::PLUGIN_VERSION, "Any");
        CHECK_STATUS("failed to init thread pool", MThreadPool::init());
        threadPoolStarted = true;
        try {
            registerAll(plugin);
        } catch (...) {
            // Nothing has to unload a module whose load failed, so its pool reference goes now
            // (the flag keeps an unload that does come from releasing it twice). What was
            // registered stays registered and on the stack, for such an unload to take back.
            MThreadPool::release();
            threadPoolStarted = false;
            throw;
        }
    } catch (const StatusException& error) {
        return error.getStatus();
    } catch (const std::exception&) {
        return MStatus::kFailure;
    }
    return MStatus::kSuccess;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj)
{
    try {
        MFnPlugin plugin(obj, "Unknown", "Unknown", "Any");
        while (!PluginApi::registeredElements.empty()) {
            PluginApi::registeredElements.back().unregister(plugin);
            PluginApi::registeredElements.pop_back();
        }
        // The host flushes the undo queue before it unloads, so no change still shares the
        // reference mesh's manager.
        ReferenceMeshHolder::destroyInstance();
        if (threadPoolStarted) {
            MThreadPool::release();
            threadPoolStarted = false;
        }
    } catch (const StatusException& error) {
        error.getStatus().perror("error deregistering command");
        return error.getStatus();
    } catch (const std::exception&) {
        MStatus failure(MStatus::kFailure);
        failure.perror("error deregistering command");
        return failure;
    }
    return MStatus::kSuccess;
}
