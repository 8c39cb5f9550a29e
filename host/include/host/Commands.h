#pragma once
// Running commands from the harness: the structured form (an argument list with roles), the
// script form, the typed command result, and the undo queue.
//
// Undo queue rules: a command whose doIt succeeds is queued when undo is on, the call asks for
// undo and isUndoable() says so (the redo part of the queue is deleted first); every other
// command is deleted after doIt. Undo and redo move the queue position even when undoIt/redoIt
// fails (the failure is returned and logged). Turning undo off flushes the queue; flushing
// deletes entries newest first. The queue length is unlimited.

#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <string>
#include <vector>

namespace host {

// A command's result: nothing, one value, or an array of one type.
class CommandResult {
public:
    enum class Kind { None, Int, Double, Bool, String, IntArray, DoubleArray, BoolArray, StringArray };

    Kind kind() const { return kind_; }
    bool isNone() const { return kind_ == Kind::None; }
    bool isArray() const { return kind_ >= Kind::IntArray; }

    // The values; a scalar is a one-element vector of its type.
    const std::vector<int>& ints() const { return ints_; }
    const std::vector<double>& doubles() const { return doubles_; }
    const std::vector<bool>& bools() const { return bools_; }
    const std::vector<std::string>& strings() const { return strings_; }

    // As the script editor shows it: items separated by one space, doubles with up to 15
    // significant digits, booleans as 1 and 0.
    std::string text() const;

    void clear();
    void set(int value);
    void set(double value);
    void set(bool value);
    void set(const std::string& value);
    void set(const std::vector<int>& values);
    void set(const std::vector<double>& values);
    void set(const std::vector<std::string>& values);
    // Turns the result into an array of the value's type (an empty result gets one item; a
    // result of another type becomes an array of texts).
    void append(int value);
    void append(double value);
    void append(bool value);
    void append(const std::string& value);

private:
    std::vector<std::string> itemTexts() const;
    template <typename Value>
    void appendAs(Kind scalar, std::vector<Value>& items, Value value, const std::string& text);

    Kind kind_ = Kind::None;
    std::vector<int> ints_;
    std::vector<double> doubles_;
    std::vector<bool> bools_;
    std::vector<std::string> strings_;
};

struct CommandOutcome {
    MStatus status;
    CommandResult result;
    // When the command failed: why, for "<command>: <reason>" ("unknown command", or the status).
    std::string reason;
    // When the command failed: whether it logged an error record of its own.
    bool loggedError = false;
};

// An argument list whose entries carry roles, so a flag argument or an object is never taken
// for a flag and an object is never taken for an optional query argument.
class CommandLine {
public:
    CommandLine& flag(const char* name);
    CommandLine& arg(int value);
    CommandLine& arg(double value);
    CommandLine& arg(bool value);
    CommandLine& arg(const char* value);
    CommandLine& arg(const MString& value);
    CommandLine& object(const char* name);

    const MArgList& args() const { return args_; }
    operator const MArgList&() const { return args_; }

private:
    MArgList args_;
};

// The entries of one command line's text ("-q -id 3 {\"a\"} pCube1"), kinds kept and no roles.
// Malformed text, or more than one statement, fails and gives an empty list.
MArgList argList(const std::string& text, MStatus* status = nullptr);

// Commands registered by the harness itself, as a plug-in would register them.
MStatus registerCommand(const MString& name, MCreatorFunction creator,
                        MCreateSyntaxFunction createSyntax = nullptr);
MStatus deregisterCommand(const MString& name);

// Runs one registered command. No message is logged for a failure here: see the outcome.
CommandOutcome run(const MString& command, const MArgList& args, bool undoable = true);
// Runs script text statement by statement, stopping at the first failure; a failure is logged
// as "<command>: <reason>" unless the command logged its own error. Commands are undoable.
// Returns the outcome of the last statement run.
CommandOutcome runMel(const MString& script);

bool commandExists(const MString& command);
// The creator of a registered context command (for host::Tool), or null.
MCreatorFunction contextCommandCreator(const MString& name);

MStatus undo();
MStatus redo();
// Both fail (and change nothing) while a command is being undone or redone.
MStatus flushUndo();
MStatus setUndoEnabled(bool enabled);
bool undoEnabled();
// Entries in the queue, and how many of them are done (the rest can be redone).
unsigned int undoQueueLength();
unsigned int undoQueuePosition();

// Whether the scene changed since it was last saved, opened or made new. An undoable command that
// succeeds marks it, whether undo is on or off, and so do the undo and redo of one; a command
// that changes only the selection (select) does not, as in Maya. Queries are not undoable.
bool sceneModified();
void setSceneModified(bool modified);

} // namespace host
