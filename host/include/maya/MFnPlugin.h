#pragma once
// What a plug-in's initializePlugin and uninitializePlugin use to register and deregister its
// commands, context commands, node types and data types. Every call is recorded (see
// host/Plugins.h). A function set made outside those two entry points refuses every call.
//
// Including this header defines the plug-in's exported MApiVersion, unless MNoVersionString is
// defined first: exactly one unit of a plug-in includes it without that guard.

#include <maya/MFnBase.h>
#include <maya/MPxData.h>
#include <maya/MPxNode.h>
#include <maya/MTypes.h>

#include <string>

class MString;

// Marks what the module exports: visibility only, so that initializePlugin and uninitializePlugin
// keep their C++ names, by which the host looks them up, as Maya does.
#ifndef PLUGIN_EXPORT
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifndef MNoVersionString
extern "C" PLUGIN_EXPORT const char MApiVersion[] = "201700";
#endif

class MFnPlugin {
public:
    MFnPlugin(MObject& pluginObject, const char* vendor = "Unknown", const char* version = "Unknown",
              const char* requiredApiVersion = "Any", MStatus* status = nullptr);

    // A name already registered fails.
    MStatus registerCommand(const MString& name, MCreatorFunction creator,
                            MCreateSyntaxFunction createSyntax = nullptr);
    MStatus deregisterCommand(const MString& name);
    MStatus registerContextCommand(const MString& name, MCreatorFunction creator);
    MStatus deregisterContextCommand(const MString& name);
    // Runs initialize at once, with MPxNode::addAttribute and attributeAffects bound to this type.
    // A name or id already in use, a failing initialize, or a kind other than kDependNode fails,
    // and nothing is registered.
    MStatus registerNode(const MString& typeName, const MTypeId& typeId,
                         MCreatorFunction creator, MInitializeFunction initialize,
                         MPxNode::Type type = MPxNode::kDependNode,
                         const MString* classification = nullptr);
    MStatus deregisterNode(const MTypeId& typeId);
    // A name or id already in use (by a node or data type) fails.
    MStatus registerData(const MString& typeName, const MTypeId& typeId, MCreatorFunction creator,
                         MPxData::Type type = MPxData::kData);
    MStatus deregisterData(const MTypeId& typeId);

    MString vendor(MStatus* status = nullptr) const;
    MString version(MStatus* status = nullptr) const;
    MString name(MStatus* status = nullptr) const;
    MString loadPath(MStatus* status = nullptr) const;

private:
    std::string plugin_; // empty when made outside the entry points
};
