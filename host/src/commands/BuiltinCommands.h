#pragma once
// Helpers shared by the host's built-in commands. Each built-in is an MPxCommand with a static
// creator and newSyntax, registered under its Maya name with no owning plug-in.

#include <maya/MArgDatabase.h>
#include <maya/MArgParser.h>
#include <maya/MDGModifier.h>
#include <maya/MPxCommand.h>
#include <maya/MSyntax.h>

#include "commands/CommandContext.h"

#include <string>
#include <vector>

namespace host {

class NodeRecord;

// The creator of every built-in: a new command of that class.
template <typename Command>
void* createBuiltin()
{
    return new Command;
}

// changesScene: see CommandEntry.
template <typename Command>
void addBuiltin(const char* name, bool changesScene = true)
{
    addCommand(name, &createBuiltin<Command>, &Command::newSyntax, std::string(), changesScene);
}

// Logs the message as an error record and returns kInvalidParameter.
MStatus refuse(const std::string& message);
// Refuses a node name the scene would not take: "<command>: "9" is not a valid name (...)".
MStatus checkName(const std::string& command, const MString& name);

// The node's name, as messages show it.
std::string nameOf(const MObject& node);
// The nodes none of whose DAG parents is among them, once each and in their order: deleting
// those deletes the others with them, and deleting one twice would fail.
std::vector<NodeRecord*> topMost(const std::vector<NodeRecord*>& nodes);

// A command whose change is an MDGModifier: undo and redo are the modifier's.
class ModifierCommand : public MPxCommand {
public:
    MStatus undoIt() override { return modifier_.undoIt(); }
    MStatus redoIt() override { return modifier_.doIt(); }
    bool isUndoable() const override { return true; }

protected:
    // Runs the queued operations; when one fails, takes back the rest and refuses with failure.
    MStatus apply(const std::string& failure);

    MDGModifier modifier_;
};

// A built-in whose doIt begins by parsing its arguments against its syntax: a failed parse (the
// parser has reported it) is the command's failure; otherwise doParsed does the command's work.
// Parser is MArgParser, or MArgDatabase where the objects resolve to a selection list; Base is
// the command class it builds on.
template <typename Parser, typename Base = MPxCommand>
class ParsedCommand : public Base {
public:
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        Parser parser(this->syntax(), args, &status);
        if (!status)
            return status;
        return doParsed(parser);
    }

protected:
    virtual MStatus doParsed(const Parser& parser) = 0;
};

// The commands that change the scene, by area.
void registerAttributeCommands();
void registerSceneCommands();
void registerModelingCommands();
void registerDuplicateCommand();
void registerFileCommand();
void registerHelpCommand();

} // namespace host
