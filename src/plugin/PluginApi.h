#pragma once
// The registry stack of everything the plug-in has registered with Maya: initializePlugin pushes
// each command, context command, data type and node as it registers it, and uninitializePlugin
// pops and unregisters them, so that they go in the exact reverse order. Main thread only.

#include <maya/MTypeId.h>

#include <deque>

class MFnPlugin;

namespace PluginApi {

enum ApiType { command = 0, contextCommand = 1, node = 2, dataType = 3 };

// One registered element. The name is not owned: it points at the registered class's static
// name constant, which lives as long as the plug-in's code.
struct ApiElement {
    ApiElement(const char* name, ApiType kind);
    ApiElement(const char* name, const MTypeId& id, ApiType kind);
    ApiElement(const ApiElement& other);

    // Removes the element from Maya: commands and context commands by name, nodes and data
    // types by id. Throws StatusException "failed to unregister NAME" with Maya's status.
    void unregister(MFnPlugin& plugin) const;

    const char* name;
    MTypeId id; // 0 for commands and context commands
    ApiType kind;
};

// Last in, first out: the top is the element registered last.
extern std::deque<ApiElement> registeredElements;

void add(const ApiElement& element);

} // namespace PluginApi
