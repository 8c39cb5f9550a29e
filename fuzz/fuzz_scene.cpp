// Opening a scene from any bytes, ASCII or binary, with the plug-in (its entry points linked in, as
// "varnwick") and the host's test plug-in (loaded from its module) in place, so that "requires"
// lines and both plug-ins' data values are read. A scene that opens is saved in both formats, and
// each saved scene must open again without a single error: whatever a scene can hold, it can save.
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/SceneFiles.h>

#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// The plug-in's entry points (MFnPlugin.h would define its MApiVersion a second time).
extern "C" MStatus initializePlugin(MObject obj);
extern "C" MStatus uninitializePlugin(MObject obj);

namespace {

void reopen(host::SceneFormat format)
{
    std::ostringstream saved;
    if (!host::saveScene(saved, format))
        return; // a value whose writer refuses fails the save, which is allowed
    std::istringstream in(saved.str());
    int problems = 0;
    if (!host::openScene(in, &problems) || problems != 0) {
        std::fprintf(stderr, "a saved scene does not open again:\n%s\n", saved.str().c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!host::loadPlugin("varnwick", initializePlugin, uninitializePlugin) ||
        !host::loadPlugin("hostTestPlugin"))
        std::abort();
    host::clearOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    host::clearOutput(); // errors are recorded; keep the log from growing
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    if (host::openScene(in)) {
        reopen(host::SceneFormat::Ascii);
        reopen(host::SceneFormat::Binary);
    }
    host::clearOutput();
    return 0;
}
