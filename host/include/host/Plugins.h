#pragma once
// Plug-in loading and the record of what plug-ins registered.
//
// loadPlugin opens the module with dlopen, checks its MApiVersion (the same release, 2017),
// finds initializePlugin and uninitializePlugin and calls the first. When it fails, everything
// it had registered is deregistered again and the module is closed. unloadPlugin refuses while
// nodes of the plug-in's types or values of its data types exist; otherwise it flushes the undo
// queue (queued commands may be the plug-in's), calls uninitializePlugin, removes whatever the
// plug-in left registered and closes the module, even when uninitializePlugin failed (that
// failure is still returned). Errors go to the script output.

#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <string>
#include <vector>

class MObject;

namespace host {

struct Registration {
    enum class Kind { Command, ContextCommand, Node, Data };
    enum class Action { Register, Deregister };

    Kind kind;
    Action action;
    std::string plugin;
    std::string name;
    unsigned int id = 0; // node and data types
    MStatus status;
};

// Every registration and deregistration call, in call order.
std::vector<Registration> registrations();
void clearRegistrations();

using PluginEntryPoint = MStatus (*)(MObject);

// PATH with no '/' names a module in the host library's own folder (".so" is added when the
// name has no extension). The plug-in's name is the file name without its extension. Loading a
// plug-in that is already loaded from the same file does nothing.
MStatus loadPlugin(const MString& path, MString* name = nullptr);
// Entry points linked into the program: the same steps without a module.
MStatus loadPlugin(const MString& name, PluginEntryPoint initialize, PluginEntryPoint uninitialize);
// By the plug-in's name (a path or file name of it is also accepted).
MStatus unloadPlugin(const MString& name);
bool isPluginLoaded(const MString& name);
std::vector<std::string> loadedPlugins();

// The next register or deregister call of this kind and name fails with kFailure, so that tests
// can see how a plug-in handles a failed registration.
void failNextRegistration(Registration::Kind kind, const MString& name);

// The end of a session: flushes the undo queue and unloads every plug-in that is not in use,
// newest first.
void shutdown();

} // namespace host
