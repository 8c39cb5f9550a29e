#pragma once
// Helpers shared by the host's built-in commands. Each built-in is an MPxCommand with a static
// creator and newSyntax, registered under its Maya name with no owning plug-in.

#include <maya/MPxCommand.h>
#include <maya/MSyntax.h>

#include "CommandContext.h"

#include <string>

namespace host {

template <typename Command>
void addBuiltin(const char* name)
{
    addCommand(name, &Command::creator, &Command::newSyntax, std::string());
}

// Logs the message as an error record and returns kInvalidParameter.
MStatus refuse(const std::string& message);

// The commands that change the scene, by area.
void registerAttributeCommands();
void registerSceneCommands();
void registerModelingCommands();
void registerDuplicateCommand();

} // namespace host
