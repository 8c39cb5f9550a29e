#pragma once
// The host's command state: the registry of commands and context commands, the stack of
// commands being executed (each with its own result slot), and the undo queue.

#include <maya/MPxCommand.h>
#include <maya/MSyntax.h>
#include <maya/MTypes.h>

#include <host/Commands.h>

#include <string>
#include <vector>

namespace host {

struct CommandEntry {
    std::string name;
    MCreatorFunction creator = nullptr;
    bool hasSyntax = false;
    MSyntax syntax;
    std::string owner; // the plug-in's name; empty for the host's own commands
    // Whether running it (undoable) marks the scene modified; not for select, which changes
    // only the selection, as in Maya.
    bool changesScene = true;
};

class CommandAccess {
public:
    static void setName(MPxCommand& command, const std::string& name) { command.commandName_ = name; }
    static const std::string& name(const MPxCommand& command) { return command.commandName_; }
};

// The command whose doIt, undoIt or redoIt is running; empty when none.
std::string currentCommandName();
// The result slot of the running command, or null (outside commands, and while undoing and
// redoing, whose results are dropped).
CommandResult* currentResult();

// True while a command of this owner is being executed, undone or redone (its code is running).
bool ownerIsRunning(const std::string& owner);

// A name already registered (as a command or a context command) fails with kFailure.
MStatus addCommand(const std::string& name, MCreatorFunction creator,
                   MCreateSyntaxFunction createSyntax, const std::string& owner,
                   bool changesScene = true);
MStatus addContextCommand(const std::string& name, MCreatorFunction creator, const std::string& owner);
// Only the owner may remove a command; anything else fails with kFailure.
MStatus removeCommand(const std::string& name, const std::string& owner);
MStatus removeContextCommand(const std::string& name, const std::string& owner);
const CommandEntry* findCommand(const std::string& name);
const CommandEntry* findContextCommand(const std::string& name);
// The names of every command and context command, in no particular order.
std::vector<std::string> commandNames();

// The statement about to run as it was typed, for the "// Undo: TEXT //" and "// Redo: TEXT //"
// lines: the next command run outside any other takes it. A command run otherwise shows its
// name there.
void setTypedCommand(std::string text);

// Defined with the built-in commands; called once, before the first registry use.
void registerBuiltinCommands();

} // namespace host
