#pragma once
// What the scene targets share: the plug-ins a scene may require, in place, and the check that a
// scene that opened saves and opens again.
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/SceneFiles.h>

#include <maya/MObject.h>
#include <maya/MStatus.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

// The plug-in's entry points (MFnPlugin.h would define its MApiVersion a second time).
MStatus initializePlugin(MObject obj);
MStatus uninitializePlugin(MObject obj);

namespace scene_target {

// The plug-in (its entry points linked in, as "varnwick") and the host's test plug-in (loaded
// from its module), so that "requires" lines and both plug-ins' data values are read.
inline void loadPlugins()
{
    if (!host::loadPlugin("varnwick", initializePlugin, uninitializePlugin) ||
        !host::loadPlugin("hostTestPlugin"))
        std::abort();
    host::clearOutput();
}

// The open scene saved in that format; it must open again without a single error. Returns the
// saved bytes, or nothing when a value's writer refused (which fails the save, and is allowed).
inline std::string saveAndReopen(host::SceneFormat format)
{
    std::ostringstream saved;
    if (!host::saveScene(saved, format))
        return std::string();
    std::istringstream in(saved.str());
    int problems = 0;
    if (!host::openScene(in, &problems) || problems != 0) {
        std::fprintf(stderr, "a saved scene does not open again:\n%s\n", saved.str().c_str());
        std::abort();
    }
    return saved.str();
}

// The open scene as ASCII text, the form in which two scenes are compared; empty when a value's
// writer refused.
inline std::string asciiText()
{
    std::ostringstream text;
    return host::saveScene(text, host::SceneFormat::Ascii) ? text.str() : std::string();
}

// The open scene saved in that format and opened again must be the same scene: what the reader
// took in, the writer and the reader of that format give back unchanged.
inline void expectSameThrough(host::SceneFormat format)
{
    const std::string before = asciiText();
    if (before.empty() || saveAndReopen(format).empty())
        return;
    const std::string after = asciiText();
    if (after != before) {
        std::fprintf(stderr, "a scene saved as %s and opened again is another scene:\n%s\n---\n%s\n",
                     format == host::SceneFormat::Ascii ? "ASCII" : "binary", before.c_str(), after.c_str());
        std::abort();
    }
}

} // namespace scene_target
