// Modules that the loader must refuse: one built for another API version (BAD_PLUGIN_OLD_API),
// one without entry points (BAD_PLUGIN_NO_ENTRY). Their entry points must never run.

#define MNoVersionString
#include <maya/MFnPlugin.h>

#include <cstdlib>

#ifdef BAD_PLUGIN_OLD_API
PLUGIN_EXPORT const char MApiVersion[] = "201600";

PLUGIN_EXPORT MStatus initializePlugin(MObject) { std::abort(); }
PLUGIN_EXPORT MStatus uninitializePlugin(MObject) { std::abort(); }
#endif

#ifdef BAD_PLUGIN_NO_ENTRY
PLUGIN_EXPORT const char MApiVersion[] = "201700";
#endif
