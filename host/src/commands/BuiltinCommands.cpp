// The host's own commands that work on the undo queue (undo, redo, flushUndo, undoInfo), load
// and unload plug-ins, or print. None of them is undoable.

#include "commands/BuiltinCommands.h"

#include <maya/MArgParser.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MStringArray.h>

#include <host/Plugins.h>

#include "commands/ShownText.h"
#include "graph/Graph.h"

#include <algorithm>

namespace host {
namespace {

// undo, redo, flushUndo: no arguments. Nothing to undo or redo is a warning, as in Maya.
class QueueCmd : public ParsedCommand<MArgParser> {
public:
    enum class Action { Undo, Redo, Flush };
    static MSyntax newSyntax() { return MSyntax(); }

    MStatus doParsed(const MArgParser&) override
    {
        switch (action_) {
        case Action::Undo:
            if (undoQueuePosition() == 0)
                return nothingTo("undo");
            return host::undo();
        case Action::Redo:
            if (undoQueuePosition() == undoQueueLength())
                return nothingTo("redo");
            return host::redo();
        case Action::Flush: break;
        }
        return host::flushUndo();
    }

protected:
    explicit QueueCmd(Action action) : action_(action) {}

private:
    static MStatus nothingTo(const char* what)
    {
        MGlobal::displayWarning(MString("There are no more commands to ") + what + ".");
        return MStatus::kSuccess;
    }
    Action action_;
};

struct UndoCmd : QueueCmd {
    UndoCmd() : QueueCmd(Action::Undo) {}
};
struct RedoCmd : QueueCmd {
    RedoCmd() : QueueCmd(Action::Redo) {}
};
struct FlushUndoCmd : QueueCmd {
    FlushUndoCmd() : QueueCmd(Action::Flush) {}
};

// undoInfo -state on|off; undoInfo -q -state gives 1 or 0.
class UndoInfoCmd : public ParsedCommand<MArgParser> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-st", "-state", MSyntax::kBoolean);
        syntax.enableQuery();
        return syntax;
    }
    MStatus doParsed(const MArgParser& parser) override
    {
        if (parser.isQuery()) {
            if (!parser.isFlagSet("-state"))
                return refuse("undoInfo: -q needs the flag to query (-state)");
            setResult(host::undoEnabled() ? 1 : 0);
            return MStatus::kSuccess;
        }
        if (parser.isFlagSet("-state")) {
            bool on = true;
            parser.getFlagArgument("-state", 0, on);
            return host::setUndoEnabled(on);
        }
        return MStatus::kSuccess;
    }
};

// A command of one string argument: loadPlugin, unloadPlugin, print.
class TextArgCmd : public ParsedCommand<MArgParser> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addArg(MSyntax::kString);
        return syntax;
    }
    MStatus doParsed(const MArgParser& parser) override
    {
        MString text;
        parser.getCommandArgument(0, text);
        return run(text);
    }

protected:
    virtual MStatus run(const MString& text) = 0;
};

// loadPlugin PATH: the result is the plug-in's name.
class LoadPluginCmd : public TextArgCmd {
private:
    MStatus run(const MString& path) override
    {
        MString name;
        MStatus status = host::loadPlugin(path, &name);
        if (status) {
            MStringArray names;
            names.append(name);
            setResult(names);
        }
        return status;
    }
};

// unloadPlugin NAME
class UnloadPluginCmd : public TextArgCmd {
private:
    MStatus run(const MString& name) override { return host::unloadPlugin(name); }
};

// print TEXT: the text in the script output as information, as MEL's print writes it. An
// information record is a line of its own, so one newline that ends the text is dropped.
class PrintCmd : public TextArgCmd {
private:
    MStatus run(const MString& text) override
    {
        std::string shown = text.asChar();
        if (!shown.empty() && shown.back() == '\n')
            shown.pop_back();
        MGlobal::displayInfo(MString(shown.c_str()));
        return MStatus::kSuccess;
    }
};

} // namespace

MStatus refuse(const std::string& message)
{
    MGlobal::displayError(MString(message.c_str()));
    return MStatus::kInvalidParameter;
}

MStatus checkName(const std::string& command, const MString& name)
{
    if (Graph::validName(name.asChar()))
        return MStatus::kSuccess;
    return refuse(command + ": " + shownText(name.asChar()) +
                  " is not a valid name (letters, digits and _, not starting with a digit)");
}

std::string nameOf(const MObject& node) { return MFnDependencyNode(node).name().asChar(); }

std::vector<NodeRecord*> topMost(const std::vector<NodeRecord*>& nodes)
{
    auto below = [&](const NodeRecord* node) {
        for (const NodeRecord* up = node->parent; up; up = up->parent)
            if (std::find(nodes.begin(), nodes.end(), up) != nodes.end())
                return true;
        return false;
    };
    std::vector<NodeRecord*> top;
    for (NodeRecord* node : nodes)
        if (!below(node) && std::find(top.begin(), top.end(), node) == top.end())
            top.push_back(node);
    return top;
}

MStatus ModifierCommand::apply(const std::string& failure)
{
    MStatus status = modifier_.doIt();
    if (status)
        return status;
    modifier_.undoIt();
    return refuse(failure);
}

void registerBuiltinCommands()
{
    addBuiltin<UndoCmd>("undo");
    addBuiltin<RedoCmd>("redo");
    addBuiltin<FlushUndoCmd>("flushUndo");
    addBuiltin<UndoInfoCmd>("undoInfo");
    addBuiltin<LoadPluginCmd>("loadPlugin");
    addBuiltin<UnloadPluginCmd>("unloadPlugin");
    addBuiltin<PrintCmd>("print");
    registerAttributeCommands();
    registerSceneCommands();
    registerModelingCommands();
    registerDuplicateCommand();
    registerFileCommand();
    registerHelpCommand();
}

} // namespace host
