#pragma once
// The loader's side of MFnPlugin: which plug-in is initializing, and the recorded registration
// calls made on its behalf.

#include <host/Plugins.h>

#include <maya/MTypes.h>

#include <functional>
#include <string>

namespace host {

// The plug-in whose initializePlugin or uninitializePlugin is running; empty when none.
std::string currentPlugin();

void setPluginVendor(const std::string& plugin, const std::string& vendor, const std::string& version);
struct PluginInfo {
    std::string name;
    std::string path;
    std::string vendor;
    std::string version;
};
PluginInfo pluginInfo(const std::string& plugin);

// Runs one registration call for the plug-in: a forced failure (failNextRegistration) or a
// refusal of `apply` leaves everything as it was; the call is recorded either way. A successful
// registration is remembered so that a failed load or an unload can undo it.
MStatus registerItem(const std::string& plugin, Registration::Kind kind, const std::string& name,
                     unsigned int id, const std::function<MStatus()>& apply);
MStatus deregisterItem(const std::string& plugin, Registration::Kind kind, const std::string& name,
                       unsigned int id);

// Node and data types registered by plug-ins; PluginTypes.h hosts them.
struct PluginType {
    Registration::Kind kind; // Node or Data
    std::string plugin;
    std::string name;
    unsigned int id = 0;
    MCreatorFunction creator = nullptr;
    MInitializeFunction initialize = nullptr;
    int type = 0; // MPxNode::Type or MPxData::Type
};
// A name or id that any node or data type already uses fails with kFailure; so does a node type
// whose initialize fails. Nothing is registered then.
MStatus addPluginType(const PluginType& type);
const PluginType* findPluginType(Registration::Kind kind, unsigned int id);

} // namespace host
