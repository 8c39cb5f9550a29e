// Modules that the loader must refuse: one built for another API version (BAD_PLUGIN_OLD_API),
// one without entry points (BAD_PLUGIN_NO_ENTRY), one whose entry points have C names, which Maya
// does not look up (BAD_PLUGIN_C_ENTRY). Their entry points must never run.

#define MNoVersionString
#include <maya/MFnPlugin.h>

#include <cstdlib>

#ifdef BAD_PLUGIN_OLD_API
extern "C" PLUGIN_EXPORT const char MApiVersion[] = "201600";

PLUGIN_EXPORT MStatus initializePlugin(MObject) { std::abort(); }
PLUGIN_EXPORT MStatus uninitializePlugin(MObject) { std::abort(); }
#endif

#if defined(BAD_PLUGIN_NO_ENTRY) || defined(BAD_PLUGIN_C_ENTRY)
extern "C" PLUGIN_EXPORT const char MApiVersion[] = "201700";
#endif

#ifdef BAD_PLUGIN_C_ENTRY
extern "C" PLUGIN_EXPORT MStatus initializePlugin(MObject) { std::abort(); }
extern "C" PLUGIN_EXPORT MStatus uninitializePlugin(MObject) { std::abort(); }
#endif
