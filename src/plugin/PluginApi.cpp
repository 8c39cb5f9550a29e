/*
 * Holds the registry stack and the element records that the plug-in's load and unload work
 * through.
 */
#include "plugin/PluginApi.h"

#include "core/StatusException.h"

#define MNoVersionString
#include <maya/MFnPlugin.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

namespace PluginApi {

std::deque<ApiElement> registeredElements;

// Commands and context commands carry a zero id; unregister uses only their name.
ApiElement::ApiElement(const char* name, ApiType kind) : name(name), id(0), kind(kind) {}

ApiElement::ApiElement(const char* name, const MTypeId& id, ApiType kind)
    : name(name), id(id), kind(kind)
{
}

ApiElement::ApiElement(const ApiElement& other) = default;

void ApiElement::unregister(MFnPlugin& plugin) const
{
    MStatus status;
    switch (kind) {
    case command: status = plugin.deregisterCommand(name); break;
    case contextCommand: status = plugin.deregisterContextCommand(name); break;
    case node: status = plugin.deregisterNode(id); break;
    case dataType: status = plugin.deregisterData(id); break;
    // An unknown kind is skipped without an error.
    default: return;
    }
    if (status.error())
        throwStatusException((MString("failed to unregister ") + name).asChar(), status);
}

// Pushes at the back, which is the top that the unload pops first.
void add(const ApiElement& element) { registeredElements.push_back(element); }

} // namespace PluginApi
