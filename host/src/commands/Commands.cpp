/*
 * Keeps the host's command registry, the stack of running commands and the undo queue in one state
 * object that is never destroyed, and builds command results and structured argument lists. run
 * looks up the entry, creates the command, pushes a frame whose result slot currentResult exposes,
 * calls doIt and pops the frame. On success an undoable command is appended to the queue after any
 * redoable tail is dropped. undo and redo move the queue position through replay, which pushes a
 * frame whose result is dropped and sets replaying, so nested undo, redo and flushUndo are
 * refused. Every registry function goes through state, whose first call registers the built-ins.
 */
#include "commands/CommandContext.h"

#include <host/Output.h>

#include <maya/MGlobal.h>

#include "commands/ArgListAccess.h"

#include <exception>
#include <map>
#include <memory>

namespace host {
namespace {

// Deeper nesting of commands run from inside doIt is refused instead of exhausting the stack.
const size_t kMaxNesting = 64;

// One per running doIt, undoIt or redoIt. keepsResult is false for replays, which makes
// currentResult return null.
struct Frame {
    std::string command;
    CommandResult result;
    bool keepsResult = true;
};

// Owns the command object for as long as it stays queued. changesScene is captured when the
// command runs, so undo and redo still mark the scene even after the registry entry is gone.
struct QueueEntry {
    std::unique_ptr<MPxCommand> command;
    std::string name;
    bool changesScene = true;
    std::string typed; // as the undo and redo lines show it
};

struct CommandState {
    std::map<std::string, CommandEntry> commands;
    std::map<std::string, CommandEntry> contextCommands;
    std::vector<Frame> frames;
    // position never exceeds queue.size(); truncateQueue clamps it.
    std::vector<QueueEntry> queue; // [0, position) are done, [position, size) can be redone
    size_t position = 0;
    bool undoOn = true;
    bool replaying = false; // inside undoIt or redoIt
    bool sceneModified = false;
    std::string typed; // for the next command run outside any other
};

// Never destroyed: queued commands may belong to plug-ins whose statics are gone at exit.
CommandState& state()
{
    static CommandState* instance = new CommandState;
    static bool builtins = false;
    // The flag is set before registering because registerBuiltinCommands calls addCommand, which
    // calls state again. That inner call must return the instance without registering a second
    // time.
    if (!builtins) {
        builtins = true;
        registerBuiltinCommands();
    }
    return *instance;
}

// Deletes queue entries from the end down to `keep`, newest first.
void truncateQueue(CommandState& s, size_t keep)
{
    while (s.queue.size() > keep) {
        // The entry is popped before the command is destroyed, so the queue no longer holds it
        // when its destructor runs.
        std::unique_ptr<MPxCommand> command = std::move(s.queue.back().command);
        s.queue.pop_back();
        command.reset();
    }
    // Example: with 5 entries, position 5 and keep 2, position becomes 2. run passes keep ==
    // position, so there it changes nothing.
    if (s.position > s.queue.size())
        s.position = s.queue.size();
}

// Scans the output records added since index first. Callers use it to skip a generic error when
// the command already reported its own.
bool loggedErrorSince(size_t first)
{
    for (const OutputRecord& record : outputRecordsSince(first))
        if (record.kind == OutputKind::Error)
            return true;
    return false;
}

// Runs undoIt or redoIt with a result slot that is dropped; exceptions become failures.
template <typename Step>
MStatus replay(CommandState& s, const std::string& name, Step step)
{
    s.frames.push_back(Frame{name, CommandResult(), false});
    // Reset to false rather than restored, which is enough because step refuses to start while
    // replaying is set.
    s.replaying = true;
    MStatus status;
    // Catching here ensures the frame is popped and replaying is cleared even when the step
    // throws.
    try {
        status = step();
    } catch (const std::exception&) {
        status = MStatus::kFailure;
    } catch (...) {
        status = MStatus::kFailure;
    }
    s.replaying = false;
    s.frames.pop_back();
    return status;
}

// forward is redo. Undo at position 3 runs queue[2].undoIt and leaves position at 2; redo from 2
// runs queue[2].redoIt and leaves it at 3.
MStatus step(bool forward)
{
    CommandState& s = state();
    const char* what = forward ? "redo" : "undo";
    if (s.replaying) {
        MGlobal::displayError(MString(what) + ": not possible while a command is being undone or redone");
        return MStatus::kFailure;
    }
    // Nothing left in that direction fails silently; the undo and redo commands check first and
    // warn instead.
    if (forward ? s.position >= s.queue.size() : s.position == 0)
        return MStatus::kFailure;
    size_t index = forward ? s.position : s.position - 1;
    QueueEntry& entry = s.queue[index];
    MPxCommand* command = entry.command.get();
    // Copied out before the step: a command run from inside undoIt or redoIt goes through run,
    // which can add to the queue and move its entries.
    std::string name = entry.name;
    const std::string typed = entry.typed;
    const bool changesScene = entry.changesScene;
    size_t firstRecord = outputRecordCount();
    MStatus status = replay(s, name, [&] { return forward ? command->redoIt() : command->undoIt(); });
    // The position moves and the scene is marked even when the step fails.
    s.position = forward ? index + 1 : index;
    if (changesScene)
        s.sceneModified = true;
    if (status)
        MGlobal::displayInfo(MString(forward ? "// Redo: " : "// Undo: ") + typed.c_str() + " //");
    // The generic message is added only when the step logged no error of its own.
    if (!status && !loggedErrorSince(firstRecord))
        MGlobal::displayError(MString(what) + ": " + name.c_str() + " failed: " + status.errorString());
    return status;
}

} // namespace

// ---- results ----

std::vector<std::string> CommandResult::itemTexts() const
{
    // Each scalar kind is stored as a one-element vector, so a scalar and its array kind share one
    // loop. Doubles are formatted by MString::set.
    std::vector<std::string> items;
    switch (kind_) {
    case Kind::None: break;
    case Kind::Int:
    case Kind::IntArray:
        for (int value : ints_)
            items.push_back(std::to_string(value));
        break;
    case Kind::Double:
    case Kind::DoubleArray:
        for (double value : doubles_) {
            MString text;
            text.set(value);
            items.push_back(text.asChar());
        }
        break;
    case Kind::Bool:
    case Kind::BoolArray:
        for (bool value : bools_)
            items.push_back(value ? "1" : "0");
        break;
    case Kind::String:
    case Kind::StringArray: items = strings_; break;
    }
    return items;
}

// Items joined by single spaces: IntArray {1, 2} gives "1 2", and an empty result gives "".
std::string CommandResult::text() const
{
    std::string out;
    std::vector<std::string> items = itemTexts();
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? " " : "") + items[i];
    return out;
}

// Resets every member to a default-constructed result.
void CommandResult::clear() { *this = CommandResult(); }

void CommandResult::set(int value)
{
    // Each setter clears first so that only the vector of the new kind holds values.
    clear();
    kind_ = Kind::Int;
    ints_ = {value};
}

void CommandResult::set(double value)
{
    clear();
    kind_ = Kind::Double;
    doubles_ = {value};
}

void CommandResult::set(bool value)
{
    clear();
    kind_ = Kind::Bool;
    bools_ = {value};
}

void CommandResult::set(const std::string& value)
{
    clear();
    kind_ = Kind::String;
    strings_ = {value};
}

void CommandResult::set(const std::vector<int>& values)
{
    clear();
    kind_ = Kind::IntArray;
    ints_ = values;
}

void CommandResult::set(const std::vector<double>& values)
{
    clear();
    kind_ = Kind::DoubleArray;
    doubles_ = values;
}

void CommandResult::set(const std::vector<std::string>& values)
{
    clear();
    kind_ = Kind::StringArray;
    strings_ = values;
}

namespace {

// Kinds that are already arrays, and any other kind, map to themselves.
CommandResult::Kind arrayOf(CommandResult::Kind scalar)
{
    using Kind = CommandResult::Kind;
    switch (scalar) {
    case Kind::Int: return Kind::IntArray;
    case Kind::Double: return Kind::DoubleArray;
    case Kind::Bool: return Kind::BoolArray;
    case Kind::String: return Kind::StringArray;
    default: return scalar;
    }
}

} // namespace

template <typename Value>
void CommandResult::appendAs(Kind scalar, std::vector<Value>& items, Value value,
                             const std::string& text)
{
    // Appending a value of the same kind, or appending to an empty result, makes the result an
    // array of that kind. Example: Int 3 followed by append(2) gives IntArray {3, 2}.
    if (kind_ == Kind::None || kind_ == scalar || kind_ == arrayOf(scalar)) {
        kind_ = arrayOf(scalar);
        items.push_back(value);
        return;
    }
    // A mismatched kind turns the whole result into strings. Example: IntArray {1} followed by
    // append("a") gives StringArray {"1", "a"}.
    std::vector<std::string> texts = itemTexts();
    clear();
    kind_ = Kind::StringArray;
    strings_ = std::move(texts);
    strings_.push_back(text);
}

void CommandResult::append(int value) { appendAs(Kind::Int, ints_, value, std::to_string(value)); }

void CommandResult::append(double value)
{
    MString text;
    text.set(value);
    appendAs(Kind::Double, doubles_, value, text.asChar());
}

void CommandResult::append(bool value) { appendAs(Kind::Bool, bools_, value, value ? "1" : "0"); }

void CommandResult::append(const std::string& value)
{
    appendAs(Kind::String, strings_, value, value);
}

// ---- structured argument lists ----

namespace {

// A flag or an object name: its text as given (none for null), its role already known.
void addWord(MArgList& args, ArgKind kind, ArgRole role, const char* text)
{
    // A null text is stored as an empty string.
    ArgEntry entry;
    entry.kind = kind;
    entry.role = role;
    entry.text = text ? text : "";
    ArgListAccess::entries(args).push_back(entry);
}

// A value, added as MArgList adds it, taken as a positional argument.
template <typename Value>
void addArgument(MArgList& args, const Value& value)
{
    args.addArg(value);
    // Relabels the entry that addArg just appended as a positional argument.
    ArgListAccess::entries(args).back().role = ArgRole::Argument;
}

} // namespace

// Each builder call returns *this so calls chain, as in CommandLine().flag("-st").arg(true).
CommandLine& CommandLine::flag(const char* name)
{
    addWord(args_, ArgKind::Flag, ArgRole::Flag, name);
    return *this;
}

CommandLine& CommandLine::arg(int value)
{
    addArgument(args_, value);
    return *this;
}

CommandLine& CommandLine::arg(double value)
{
    addArgument(args_, value);
    return *this;
}

CommandLine& CommandLine::arg(bool value)
{
    addArgument(args_, value);
    return *this;
}

// A null value becomes an empty string argument.
CommandLine& CommandLine::arg(const char* value) { return arg(MString(value ? value : "")); }

CommandLine& CommandLine::arg(const MString& value)
{
    addArgument(args_, value);
    return *this;
}

CommandLine& CommandLine::object(const char* name)
{
    addWord(args_, ArgKind::Word, ArgRole::Object, name);
    return *this;
}

// ---- registry ----

namespace {

// Commands and context commands share one name space.
MStatus addEntry(std::map<std::string, CommandEntry>& table, const std::string& name,
                 MCreatorFunction creator, MCreateSyntaxFunction createSyntax, const std::string& owner,
                 bool changesScene = true)
{
    CommandState& s = state();
    // An empty name or a null creator gives kInvalidParameter. A name taken in either table gives
    // kFailure.
    if (name.empty() || !creator)
        return MStatus::kInvalidParameter;
    if (s.commands.count(name) || s.contextCommands.count(name))
        return MStatus::kFailure;
    CommandEntry entry;
    entry.name = name;
    entry.creator = creator;
    entry.owner = owner;
    entry.changesScene = changesScene;
    // The syntax is built once, at registration. Context commands pass no creator for it and so
    // never get one.
    if (createSyntax) {
        entry.hasSyntax = true;
        entry.syntax = createSyntax();
    }
    table.emplace(name, std::move(entry));
    return MStatus::kSuccess;
}

} // namespace

MStatus addCommand(const std::string& name, MCreatorFunction creator,
                   MCreateSyntaxFunction createSyntax, const std::string& owner, bool changesScene)
{
    return addEntry(state().commands, name, creator, createSyntax, owner, changesScene);
}

MStatus addContextCommand(const std::string& name, MCreatorFunction creator, const std::string& owner)
{
    return addEntry(state().contextCommands, name, creator, nullptr, owner);
}

namespace {

MStatus removeFrom(std::map<std::string, CommandEntry>& table, const std::string& name,
                   const std::string& owner)
{
    auto found = table.find(name);
    // An unknown name and a wrong owner both fail with the same kFailure.
    if (found == table.end() || found->second.owner != owner)
        return MStatus::kFailure;
    table.erase(found);
    return MStatus::kSuccess;
}

} // namespace

MStatus removeCommand(const std::string& name, const std::string& owner)
{
    return removeFrom(state().commands, name, owner);
}

MStatus removeContextCommand(const std::string& name, const std::string& owner)
{
    return removeFrom(state().contextCommands, name, owner);
}

const CommandEntry* findCommand(const std::string& name)
{
    CommandState& s = state();
    auto found = s.commands.find(name);
    return found == s.commands.end() ? nullptr : &found->second;
}

const CommandEntry* findContextCommand(const std::string& name)
{
    CommandState& s = state();
    auto found = s.contextCommands.find(name);
    return found == s.contextCommands.end() ? nullptr : &found->second;
}

namespace {
// Owner of commands added through registerCommand, so deregisterCommand can remove only those and
// neither the built-ins (empty owner) nor plug-in commands.
const char* const kHarnessOwner = "<harness>";
}

MStatus registerCommand(const MString& name, MCreatorFunction creator,
                        MCreateSyntaxFunction createSyntax)
{
    return addCommand(name.asChar(), creator, createSyntax, kHarnessOwner);
}

MStatus deregisterCommand(const MString& name) { return removeCommand(name.asChar(), kHarnessOwner); }

MArgList argList(const std::string& text, MStatus* status)
{
    std::vector<Statement> statements = tokenize(text);
    // More than one statement, or a statement with an error, gives kInvalidParameter and an empty
    // list. Text with no statement succeeds with an empty list.
    bool ok = statements.size() <= 1 && (statements.empty() || !statements[0].error);
    if (status)
        *status = ok ? MStatus::kSuccess : MStatus::kInvalidParameter;
    if (!ok || statements.empty())
        return MArgList();
    return argListFromTokens(statements[0].tokens);
}

std::vector<std::string> commandNames()
{
    CommandState& s = state();
    std::vector<std::string> names;
    // Map order within each table, with commands listed before context commands.
    for (const auto* table : {&s.commands, &s.contextCommands})
        for (const auto& entry : *table)
            names.push_back(entry.first);
    return names;
}

bool commandExists(const MString& command) { return findCommand(command.asChar()) != nullptr; }

MCreatorFunction contextCommandCreator(const MString& name)
{
    const CommandEntry* entry = findContextCommand(name.asChar());
    return entry ? entry->creator : nullptr;
}

bool ownerIsRunning(const std::string& owner)
{
    // Each frame's name is looked up in the registry, so a frame whose command has since been
    // removed does not count. The empty owner matches the built-ins.
    for (const Frame& frame : state().frames) {
        const CommandEntry* entry = findCommand(frame.command);
        if (entry && entry->owner == owner)
            return true;
    }
    return false;
}

std::string currentCommandName()
{
    CommandState& s = state();
    return s.frames.empty() ? std::string() : s.frames.back().command;
}

CommandResult* currentResult()
{
    CommandState& s = state();
    // Returns null during a replay because the replay frame does not keep its result.
    if (s.frames.empty() || !s.frames.back().keepsResult)
        return nullptr;
    return &s.frames.back().result;
}

// ---- execution ----

CommandOutcome run(const MString& commandName, const MArgList& args, bool undoable)
{
    CommandState& s = state();
    CommandOutcome outcome;
    std::string name = commandName.asChar();
    std::string typed = name;
    // Only a top-level run takes the typed text, and it is cleared even when the run fails.
    // Example: after setTypedCommand("undoInfo -st 0") a top-level undoInfo is queued with that
    // text, while a nested run shows its bare name.
    if (s.frames.empty() && !s.typed.empty())
        typed = std::move(s.typed);
    if (s.frames.empty())
        s.typed.clear();
    const CommandEntry* entry = findCommand(name);
    if (!entry) {
        outcome.status = MStatus::kInvalidParameter;
        outcome.reason = "unknown command";
        return outcome;
    }
    // With 64 frames already open, the call is refused before the command is created.
    if (s.frames.size() >= kMaxNesting) {
        outcome.status = MStatus::kFailure;
        outcome.reason = "commands nested too deeply";
        return outcome;
    }
    // The creator returns void*, so the result is cast and then owned here.
    std::unique_ptr<MPxCommand> command(static_cast<MPxCommand*>(entry->creator()));
    if (!command) {
        outcome.status = MStatus::kFailure;
        outcome.reason = "the command could not be created";
        return outcome;
    }
    CommandAccess::setName(*command, name);

    size_t firstRecord = outputRecordCount();
    s.frames.push_back(Frame{name, CommandResult(), true});
    try {
        outcome.status = command->doIt(args);
    } catch (const std::exception& error) {
        outcome.status = MStatus::kFailure;
        outcome.reason = std::string("exception: ") + error.what();
    } catch (...) {
        outcome.status = MStatus::kFailure;
        outcome.reason = "exception";
    }
    // The result is moved out before the pop, because popping destroys the frame and its slot.
    outcome.result = std::move(s.frames.back().result);
    s.frames.pop_back();

    // On failure the result is cleared, and the reason falls back to the status text. loggedError
    // tells the caller whether the command already printed an error.
    if (!outcome.status) {
        if (outcome.reason.empty())
            outcome.reason = outcome.status.errorString().asChar();
        outcome.loggedError = loggedErrorSince(firstRecord);
        outcome.result.clear();
        return outcome;
    }
    // The registry entry may be gone: a command may unload its own plug-in.
    const CommandEntry* ran = findCommand(name);
    // A missing entry counts as changing the scene.
    const bool changesScene = !ran || ran->changesScene;
    if (undoable && command->isUndoable() && changesScene)
        s.sceneModified = true;
    // Marking the scene modified does not depend on undoOn, but queuing does. A new entry discards
    // everything that could have been redone.
    if (s.undoOn && undoable && command->isUndoable()) {
        truncateQueue(s, s.position);
        s.queue.push_back(QueueEntry{std::move(command), name, changesScene, std::move(typed)});
        s.position = s.queue.size();
    }
    return outcome;
}

MStatus undo() { return step(false); }
MStatus redo() { return step(true); }

MStatus flushUndo()
{
    CommandState& s = state();
    if (s.replaying) {
        MGlobal::displayError("flushUndo: not possible while a command is being undone or redone");
        return MStatus::kFailure;
    }
    // Refused during a replay, since the command being replayed is itself held in the queue.
    truncateQueue(s, 0);
    s.position = 0;
    return MStatus::kSuccess;
}

MStatus setUndoEnabled(bool enabled)
{
    CommandState& s = state();
    // Disabling empties the queue first. If that flush is refused, undoOn stays unchanged.
    // Enabling keeps the queue as it is.
    if (!enabled) {
        MStatus flushed = flushUndo();
        if (!flushed)
            return flushed;
    }
    s.undoOn = enabled;
    return MStatus::kSuccess;
}

bool undoEnabled() { return state().undoOn; }
// Queue size and position are narrowed to unsigned int for the public API.
unsigned int undoQueueLength() { return static_cast<unsigned int>(state().queue.size()); }
unsigned int undoQueuePosition() { return static_cast<unsigned int>(state().position); }

void setTypedCommand(std::string text) { state().typed = std::move(text); }

bool sceneModified() { return state().sceneModified; }
void setSceneModified(bool modified) { state().sceneModified = modified; }

} // namespace host
