// The host's own commands that work on the undo queue: undo, redo, flushUndo, undoInfo.
// None of them is undoable.

#include "BuiltinCommands.h"

#include <maya/MArgParser.h>
#include <maya/MGlobal.h>
#include <maya/MStringArray.h>

#include <host/Plugins.h>

namespace host {
namespace {

// Each command here declares an empty syntax, so any argument makes MArgParser fail and that
// status is returned before the queue is touched.
class UndoCmd : public MPxCommand {
public:
    static void* creator() { return new UndoCmd; }
    static MSyntax newSyntax() { return MSyntax(); }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        // Position 0 means nothing is left to undo. That case only warns and still succeeds, so a
        // script that undoes once too often does not fail.
        if (undoQueuePosition() == 0) {
            MGlobal::displayWarning("There are no more commands to undo.");
            return MStatus::kSuccess;
        }
        return host::undo();
    }
};

class RedoCmd : public MPxCommand {
public:
    static void* creator() { return new RedoCmd; }
    static MSyntax newSyntax() { return MSyntax(); }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        // Position equal to length means every queued command is already applied, e.g. three
        // commands run and none undone gives position 3 and length 3.
        if (undoQueuePosition() == undoQueueLength()) {
            MGlobal::displayWarning("There are no more commands to redo.");
            return MStatus::kSuccess;
        }
        return host::redo();
    }
};

class FlushUndoCmd : public MPxCommand {
public:
    static void* creator() { return new FlushUndoCmd; }
    static MSyntax newSyntax() { return MSyntax(); }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        return host::flushUndo();
    }
};

// undoInfo -state on|off; undoInfo -q -state gives 1 or 0.
class UndoInfoCmd : public MPxCommand {
public:
    static void* creator() { return new UndoInfoCmd; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-st", "-state", MSyntax::kBoolean);
        syntax.enableQuery();
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        // A query must name what it asks for: `undoInfo -q` alone is refused with
        // kInvalidParameter and an error message.
        if (parser.isQuery()) {
            if (!parser.isFlagSet("-state"))
                return refuse("undoInfo: -q needs the flag to query (-state)");
            setResult(host::undoEnabled() ? 1 : 0);
            return MStatus::kSuccess;
        }
        // Without -q and without -state the call changes nothing and succeeds.
        if (parser.isFlagSet("-state")) {
            bool on = true;
            parser.getFlagArgument("-state", 0, on);
            return host::setUndoEnabled(on);
        }
        return MStatus::kSuccess;
    }
};

// loadPlugin PATH: the result is the plug-in's name.
class LoadPluginCmd : public MPxCommand {
public:
    static void* creator() { return new LoadPluginCmd; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addArg(MSyntax::kString);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        MString path, name;
        parser.getCommandArgument(0, path);
        // The plug-in's name is returned as a one-element string array, set only when loading
        // succeeded; a failed load returns its status with no result.
        status = host::loadPlugin(path, &name);
        if (status) {
            MStringArray names;
            names.append(name);
            setResult(names);
        }
        return status;
    }
};

// unloadPlugin NAME
class UnloadPluginCmd : public MPxCommand {
public:
    static void* creator() { return new UnloadPluginCmd; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addArg(MSyntax::kString);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        MString name;
        parser.getCommandArgument(0, name);
        return host::unloadPlugin(name);
    }
};

} // namespace

// Logs the message as an error and gives kInvalidParameter, so a doIt can refuse with a single
// `return refuse(...)`.
MStatus refuse(const std::string& message)
{
    MGlobal::displayError(MString(message.c_str()));
    return MStatus::kInvalidParameter;
}

// Registers the six commands above under their script names, then the attribute, scene, modeling
// and duplicate command groups.
void registerBuiltinCommands()
{
    addBuiltin<UndoCmd>("undo");
    addBuiltin<RedoCmd>("redo");
    addBuiltin<FlushUndoCmd>("flushUndo");
    addBuiltin<UndoInfoCmd>("undoInfo");
    addBuiltin<LoadPluginCmd>("loadPlugin");
    addBuiltin<UnloadPluginCmd>("unloadPlugin");
    registerAttributeCommands();
    registerSceneCommands();
    registerModelingCommands();
    registerDuplicateCommand();
}

} // namespace host
