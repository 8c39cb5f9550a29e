/*
 * Keeps the table of loaded plug-ins and everything each one has registered: commands, context
 * commands, node types and data types. loadPlugin opens a shared library, checks its MApiVersion
 * and entry points, and load runs initializePlugin with that plug-in as the current one. A failed
 * initialize has its registrations undone and its module closed. registerItem and deregisterItem
 * record each registration under its plug-in, log every attempt with its status, and can be made
 * to fail once through failNextRegistration. unloadPlugin refuses while an entry point or one of
 * the plug-in's commands runs, or while its types are in use; otherwise it runs
 * uninitializePlugin, removes whatever is left and closes the module even when that fails.
 */
#include "plugins/PluginRegistry.h"

#include <host/Commands.h>
#include <host/Output.h>

#include <maya/MGlobal.h>
#include <maya/MObject.h>

#include "commands/CommandContext.h"
#include "commands/ShownText.h"
#include "graph/Graph.h"
#include "plugins/PluginTypes.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace host {
namespace {

// Only the first four characters are compared with a module's six-character MApiVersion: "201780"
// is accepted, "201800" and the five-character "20170" are refused.
const char* const kHostApiVersion = "201700";

// One live registration: node and data types are matched by id, commands and context commands by
// name.
struct Item {
    Registration::Kind kind;
    std::string name;
    unsigned int id;
};

struct Plugin {
    std::string name;
    std::string path; // canonical; empty for linked entry points
    void* module = nullptr;
    PluginEntryPoint initialize = nullptr;
    PluginEntryPoint uninitialize = nullptr;
    std::string vendor = "Unknown";
    std::string version = "Unknown";
    std::vector<Item> items; // live registrations, in registration order
};

// current names the plug-in whose entry point is running and is empty otherwise; loading and
// unloading are refused while it is set. forcedFailures holds (kind, name) pairs, each used up by
// the first matching attempt.
struct PluginState {
    std::vector<Plugin> plugins; // load order
    std::vector<PluginType> types;
    std::vector<Registration> log;
    std::vector<std::pair<Registration::Kind, std::string>> forcedFailures;
    std::string current;
};

// Never destroyed, like the command state it refers to.
PluginState& state()
{
    static PluginState* instance = new PluginState;
    return *instance;
}

// Linear search; names are unique because both loadPlugin overloads refuse a taken name. The
// pointer goes stale when plugins grows or shrinks, so callers look it up again rather than keep
// it.
Plugin* find(const std::string& name)
{
    for (Plugin& plugin : state().plugins)
        if (plugin.name == name)
            return &plugin;
    return nullptr;
}

// "/a/b/foo.so" gives "foo", "foo.tar.gz" gives "foo.tar", and ".hidden" stays whole because a
// leading dot is not taken as an extension.
std::string baseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

// The folder of the host library itself: bare plug-in names are looked up there.
std::string hostFolder()
{
    // dladdr on this function's own address names the library file holding this code; "." is the
    // fallback when it cannot.
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&hostFolder), &info) || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A name without '/' is bare: ".so" is added when it has no dot, and it goes in the host's folder,
// so "myPlug" becomes "<host folder>/myPlug.so". realpath makes two spellings of one file compare
// equal in loadPlugin; when it fails, the unresolved path goes on and access() then reports it
// missing.
std::string resolvePath(const std::string& given)
{
    std::string path = given;
    if (path.find('/') == std::string::npos) {
        if (path.find('.') == std::string::npos)
            path += ".so";
        path = hostFolder() + "/" + path;
    }
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    return path;
}

// A symbol the module itself defines (dlsym also searches the libraries it depends on).
void* ownSymbol(void* module, const char* name, const std::string& path)
{
    // The symbol's defining file, canonicalized, must equal path, so a name found in a dependency
    // such as the host library is rejected. path must already be canonical, as resolvePath makes
    // it.
    void* symbol = dlsym(module, name);
    Dl_info info;
    if (!symbol || !dladdr(symbol, &info) || !info.dli_fname)
        return nullptr;
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved) || path != resolved)
        return nullptr;
    return symbol;
}

// Shows the error and hands back the status, so that callers can report and return in one
// statement.
MStatus fail(const std::string& message, MStatus status = MStatus::kFailure)
{
    MGlobal::displayError(MString(message.c_str()));
    return status;
}

// Runs an entry point with `plugin` as the current plug-in; exceptions become failures.
MStatus callEntry(Plugin& plugin, PluginEntryPoint entry)
{
    // The previous current name is restored afterwards. Any exception, standard or not, becomes
    // kFailure and its text is not kept. The entry point gets an empty MObject.
    PluginState& s = state();
    std::string previous = s.current;
    s.current = plugin.name;
    MStatus status;
    try {
        status = entry(MObject());
    } catch (const std::exception&) {
        status = MStatus::kFailure;
    } catch (...) {
        status = MStatus::kFailure;
    }
    s.current = previous;
    return status;
}

// A node or data type must be in types under this plug-in with the same kind and id. It leaves
// types only when the node or data registry lets it go, which it refuses while it is in use.
MStatus removeItem(const std::string& plugin, const Item& item)
{
    switch (item.kind) {
    case Registration::Kind::Command: return removeCommand(item.name, plugin);
    case Registration::Kind::ContextCommand: return removeContextCommand(item.name, plugin);
    case Registration::Kind::Node:
    case Registration::Kind::Data: {
        std::vector<PluginType>& types = state().types;
        auto found = std::find_if(types.begin(), types.end(), [&](const PluginType& type) {
            return type.kind == item.kind && type.id == item.id && type.plugin == plugin;
        });
        if (found == types.end())
            return MStatus::kFailure;
        MStatus status = item.kind == Registration::Kind::Node ? removePluginNodeType(item.id)
                                                               : removePluginDataType(item.id);
        if (status)
            types.erase(found);
        return status;
    }
    }
    return MStatus::kFailure;
}

// Deregisters, newest first, whatever the plug-in still has registered.
void removeAll(Plugin& plugin)
{
    // Each pass takes the newest item. deregisterItem erases it on success (and logs the attempt);
    // otherwise the else branch pops it, so the loop always ends.
    while (!plugin.items.empty()) {
        Item item = plugin.items.back();
        if (!deregisterItem(plugin.name, item.kind, item.name, item.id)) {
            // A forced failure: the module goes away regardless, so nothing of it may stay.
            removeItem(plugin.name, item);
            plugin.items.pop_back();
        }
    }
}

// Whether nodes or values of the plug-in's types exist, and which. Only nodes in the graph count
// when inGraphOnly (the check before the undo queue, which may hold the rest, is flushed).
bool inUse(const Plugin& plugin, bool inGraphOnly, std::string& why)
{
    // Stops at the first node or data type in use, leaving its message in why. Command items never
    // set why.
    for (const Item& item : plugin.items) {
        if (item.kind == Registration::Kind::Node)
            why = pluginNodeTypeUse(item.id, inGraphOnly);
        else if (item.kind == Registration::Kind::Data && !inGraphOnly)
            why = pluginDataTypeUse(item.id);
        if (!why.empty())
            return true;
    }
    return false;
}

// The plug-in is pushed before initialize runs so that find(name) inside registerItem sees it.
// Neither overload loads while an entry point runs, so back() is still this plug-in after the
// call.
MStatus load(Plugin plugin)
{
    PluginState& s = state();
    s.plugins.push_back(std::move(plugin));
    MStatus status = callEntry(s.plugins.back(), s.plugins.back().initialize);
    if (status)
        return status;
    // initializePlugin failed: undo what it registered, close the module.
    Plugin& failed = s.plugins.back();
    removeAll(failed);
    void* module = failed.module;
    std::string name = failed.name;
    s.plugins.pop_back();
    if (module)
        dlclose(module);
    return fail("loadPlugin: initializePlugin of " + name + " failed: " +
                    status.errorString().asChar(),
                status);
}

} // namespace

std::string currentPlugin() { return state().current; }

// An unknown name is ignored.
void setPluginVendor(const std::string& name, const std::string& vendor, const std::string& version)
{
    if (Plugin* plugin = find(name)) {
        plugin->vendor = vendor;
        plugin->version = version;
    }
}

// An unknown name gives a default PluginInfo.
PluginInfo pluginInfo(const std::string& name)
{
    PluginInfo info;
    if (const Plugin* plugin = find(name))
        info = PluginInfo{plugin->name, plugin->path, plugin->vendor, plugin->version};
    return info;
}

namespace {

// Removes one matching entry only, so queuing the same pair twice fails the next two attempts.
bool takeForcedFailure(Registration::Kind kind, const std::string& name)
{
    auto& failures = state().forcedFailures;
    auto found = std::find(failures.begin(), failures.end(), std::make_pair(kind, name));
    if (found == failures.end())
        return false;
    failures.erase(found);
    return true;
}

} // namespace

// apply runs only for a loaded plug-in with no forced failure pending. The item is recorded only
// on success, but every attempt is logged, including one for an unknown plug-in, which is logged
// with kFailure.
MStatus registerItem(const std::string& pluginName, Registration::Kind kind,
                     const std::string& name, unsigned int id, const std::function<MStatus()>& apply)
{
    PluginState& s = state();
    Plugin* plugin = find(pluginName);
    MStatus status = MStatus::kFailure;
    if (plugin && !takeForcedFailure(kind, name))
        status = apply();
    if (status && plugin)
        plugin->items.push_back(Item{kind, name, id});
    s.log.push_back(Registration{kind, Registration::Action::Register, pluginName, name, id, status});
    return status;
}

// The logged name comes from the stored item, so a node or data type removed by id is logged under
// its registered name. On failure the item stays listed.
MStatus deregisterItem(const std::string& pluginName, Registration::Kind kind,
                       const std::string& name, unsigned int id)
{
    PluginState& s = state();
    Plugin* plugin = find(pluginName);
    MStatus status = MStatus::kFailure;
    std::string shownName = name;
    if (plugin) {
        auto found = std::find_if(plugin->items.begin(), plugin->items.end(), [&](const Item& item) {
            bool byId = kind == Registration::Kind::Node || kind == Registration::Kind::Data;
            return item.kind == kind && (byId ? item.id == id : item.name == name);
        });
        if (found != plugin->items.end()) {
            shownName = found->name;
            if (!takeForcedFailure(kind, found->name))
                status = removeItem(pluginName, *found);
            if (status)
                plugin->items.erase(found);
        }
    }
    s.log.push_back(
        Registration{kind, Registration::Action::Deregister, pluginName, shownName, id, status});
    return status;
}

// An empty name or a null creator gives kInvalidParameter. A name or id taken by a host type in
// TypeRegistry, or by any plug-in type, gives kFailure. The type is kept only when the node or
// data registry accepts it.
MStatus addPluginType(const PluginType& type)
{
    if (type.name.empty() || !type.creator)
        return MStatus::kInvalidParameter;
    TypeRegistry& registry = TypeRegistry::instance();
    if (registry.find(type.name) || registry.find(MTypeId(type.id)))
        return MStatus::kFailure;
    for (const PluginType& other : state().types)
        if (other.name == type.name || other.id == type.id)
            return MStatus::kFailure;
    MStatus status = type.kind == Registration::Kind::Node
                         ? addPluginNodeType(type.plugin, type.name, type.id, type.creator, type.initialize)
                         : addPluginDataType(type.plugin, type.name, type.id, type.creator);
    if (status)
        state().types.push_back(type);
    return status;
}

// The pointer is into types and goes stale when a type is added or removed.
const PluginType* findPluginType(Registration::Kind kind, unsigned int id)
{
    for (const PluginType& type : state().types)
        if (type.kind == kind && type.id == id)
            return &type;
    return nullptr;
}

// Returns a copy, so clearRegistrations does not affect a list already taken.
std::vector<Registration> registrations() { return state().log; }
void clearRegistrations() { state().log.clear(); }

void failNextRegistration(Registration::Kind kind, const MString& name)
{
    state().forcedFailures.emplace_back(kind, name.asChar());
}

// loadedName is set even when loading then fails. A name already loaded from the same canonical
// path succeeds without doing anything; from another path it is an error.
MStatus loadPlugin(const MString& given, MString* loadedName)
{
    std::string path = resolvePath(given.asChar());
    std::string name = baseName(path);
    if (loadedName)
        *loadedName = name.c_str();
    if (const Plugin* loaded = find(name)) {
        if (loaded->path == path)
            return MStatus::kSuccess;
        return fail("loadPlugin: a plug-in named " + name + " is already loaded from " +
                    (loaded->path.empty() ? std::string("the program") : loaded->path));
    }
    if (!currentPlugin().empty())
        return fail("loadPlugin: not possible while a plug-in is initializing");

    // Checked before dlopen so that a missing file gets its own message rather than the loader's.
    if (access(path.c_str(), F_OK) != 0)
        return fail("loadPlugin: cannot find plug-in " + std::string(given.asChar()));
    // RTLD_NOW makes unresolved symbols fail here rather than during a later call; RTLD_LOCAL
    // keeps the module's symbols from serving modules opened after it.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        return fail("loadPlugin: cannot open " + std::string(given.asChar()) + ": " +
                    (why ? why : "unknown reason"));
    }
    // Every refusal after a successful dlopen closes the module.
    auto refuse = [&](const std::string& why) {
        dlclose(module);
        return fail("loadPlugin: " + std::string(given.asChar()) + " " + why);
    };
    const char* version = static_cast<const char*>(ownSymbol(module, "MApiVersion", path));
    if (!version)
        return refuse("is not a plug-in: it exports no MApiVersion");
    // strnlen bounds the read to 16 bytes in case the exported text has no terminator.
    std::string versionText(version, strnlen(version, 16));
    if (versionText.size() != 6 || versionText.compare(0, 4, kHostApiVersion, 4) != 0)
        return refuse("was built for API version " + shownText(versionText) + "; this host is " +
                      kHostApiVersion);
    // The entry points by their C++ names, MStatus initializePlugin(MObject) and
    // MStatus uninitializePlugin(MObject), as Maya looks them up.
    auto initialize = reinterpret_cast<PluginEntryPoint>(ownSymbol(module, "_Z16initializePlugin7MObject", path));
    auto uninitialize =
        reinterpret_cast<PluginEntryPoint>(ownSymbol(module, "_Z18uninitializePlugin7MObject", path));
    if (!initialize || !uninitialize)
        return refuse("is not a plug-in: it exports no initializePlugin or uninitializePlugin");

    Plugin plugin;
    plugin.name = name;
    plugin.path = path;
    plugin.module = module;
    plugin.initialize = initialize;
    plugin.uninitialize = uninitialize;
    return load(std::move(plugin));
}

// A linked plug-in has an empty path and no module, so unloading it closes nothing.
MStatus loadPlugin(const MString& name, PluginEntryPoint initialize, PluginEntryPoint uninitialize)
{
    if (name.length() == 0 || !initialize || !uninitialize)
        return fail("loadPlugin: a linked plug-in needs a name and both entry points",
                    MStatus::kInvalidParameter);
    if (find(name.asChar()))
        return fail("loadPlugin: a plug-in named " + std::string(name.asChar()) + " is already loaded");
    if (!currentPlugin().empty())
        return fail("loadPlugin: not possible while a plug-in is initializing");
    Plugin plugin;
    plugin.name = name.asChar();
    plugin.initialize = initialize;
    plugin.uninitialize = uninitialize;
    return load(std::move(plugin));
}

// Takes a plug-in name or a path: "/x/foo.so" falls back to the plug-in "foo".
MStatus unloadPlugin(const MString& given)
{
    std::string name = given.asChar();
    Plugin* plugin = find(name);
    if (!plugin)
        plugin = find(baseName(name));
    if (!plugin)
        return fail("unloadPlugin: no plug-in named " + name + " is loaded", MStatus::kInvalidParameter);
    name = plugin->name;
    if (!currentPlugin().empty())
        return fail("unloadPlugin: not possible while a plug-in is initializing");
    if (ownerIsRunning(name))
        return fail("unloadPlugin: not possible while a command of " + name + " is running");
    std::string why;
    // Only nodes in the graph are counted before the flush, so a plug-in visibly in use is refused
    // without the undo queue being discarded.
    if (inUse(*plugin, true, why))
        return fail("unloadPlugin: " + name + " is in use: " + why);
    MStatus flushed = flushUndo();
    if (!flushed)
        return fail("unloadPlugin: the undo queue could not be flushed", flushed);
    // Looked up again after the flush; nodes and values that the flush did not free now count too.
    plugin = find(name);
    if (inUse(*plugin, false, why))
        return fail("unloadPlugin: " + name + " is in use: " + why);

    MStatus status = callEntry(*plugin, plugin->uninitialize);
    // Looked up again after the entry point ran.
    plugin = find(name);
    // Whatever happened, nothing of the module may stay registered once it is closed. A plug-in
    // kept after a failed uninitializePlugin could never be unloaded: a second call would fail
    // on what the first one had already deregistered.
    if (!status)
        fail("unloadPlugin: uninitializePlugin of " + name + " failed: " +
                 status.errorString().asChar() + "; the plug-in is unloaded anyway",
             status);
    // Copied in reverse so that the warnings list the leftovers newest first, the order in which
    // removeAll takes them.
    for (const Item& item : std::vector<Item>(plugin->items.rbegin(), plugin->items.rend()))
        MGlobal::displayWarning(MString(("unloadPlugin: " + name + " left " + item.name +
                                         " registered; it is removed").c_str()));
    removeAll(*plugin);
    void* module = plugin->module;
    std::vector<Plugin>& plugins = state().plugins;
    // Erased by name, with module saved first, because the plugin pointer dies with the erase.
    plugins.erase(std::find_if(plugins.begin(), plugins.end(),
                               [&](const Plugin& p) { return p.name == name; }));
    if (module)
        dlclose(module);
    // The status of uninitializePlugin is returned even though the plug-in is gone.
    return status;
}

bool isPluginLoaded(const MString& name) { return find(name.asChar()) != nullptr; }

std::vector<std::string> loadedPlugins()
{
    std::vector<std::string> names;
    for (const Plugin& plugin : state().plugins)
        names.push_back(plugin.name);
    return names;
}

// Plug-ins go in reverse load order so the newest are taken first. The flush comes first so that
// undo entries are no longer holding nodes; a plug-in still in use is skipped and stays loaded.
void shutdown()
{
    flushUndo();
    std::vector<std::string> names = loadedPlugins();
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        Plugin* plugin = find(*name);
        std::string why;
        if (plugin && !inUse(*plugin, false, why))
            unloadPlugin(MString(name->c_str()));
    }
}

} // namespace host
