/*
 * Runs script text one statement at a time, and single commands, showing failures through
 * MGlobal::displayError. tokenize splits the text, runStatement refuses a statement that cannot
 * run and passes the rest to runCommand, and runCommand displays any failure not yet displayed.
 * ScriptRunner::finish keeps the last outcome, writes the output records logged since its last
 * print to the optional stream, and notes failures. While a statement runs, its typed text is set
 * through setTypedCommand and cleared afterwards.
 */
#include <host/Script.h>

#include <host/Output.h>

#include <maya/MGlobal.h>

#include "commands/ArgListAccess.h"
#include "commands/CommandContext.h"
#include "commands/ShownText.h"

#include <ostream>
#include <string>

namespace host {
namespace {

// A statement that cannot run as a command: its error names its own line and column.
bool malformed(const Statement& statement)
{
    // The error test comes first. For a statement from tokenize, one with an error has no tokens,
    // and one without an error always has at least one, so front() is valid here.
    return statement.error || statement.tokens.front().kind != TokenKind::Word;
}

// The statement as it was typed, on one line: each line end, with the blanks around it, becomes
// one space.
std::string typedText(std::string_view text, const Statement& statement)
{
    // Example: "a  \r\n\n   b" gives "a b". The blanks before the line end are dropped, the line
    // ends and blanks after it are skipped, and one space takes their place.
    std::string shown;
    const std::string_view typed = text.substr(statement.begin, statement.end - statement.begin);
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] != '\n') {
            shown += typed[i];
            continue;
        }
        while (!shown.empty() && (shown.back() == ' ' || shown.back() == '\t' || shown.back() == '\r'))
            shown.pop_back();
        while (i + 1 < typed.size() && (typed[i + 1] == ' ' || typed[i + 1] == '\t' || typed[i + 1] == '\n' ||
                                        typed[i + 1] == '\r'))
            ++i;
        shown += ' ';
    }
    return shown;
}

} // namespace

CommandOutcome runStatement(const Statement& statement, bool undoable)
{
    CommandOutcome outcome;
    // loggedError is set because this error is already displayed with its own line and column, so
    // it is not displayed a second time.
    if (statement.error) {
        MGlobal::displayError(MString(describe(*statement.error).c_str()));
        outcome.status = MStatus::kInvalidParameter;
        outcome.reason = statement.error->message;
        outcome.loggedError = true;
        return outcome;
    }
    const Token& first = statement.tokens.front();
    if (malformed(statement)) {
        // A list token carries no text of its own, so it is named "a list"; any other text is
        // escaped and clipped by shownText.
        std::string shown = first.kind == TokenKind::List ? "a list" : shownText(first.text);
        outcome.status = MStatus::kInvalidParameter;
        outcome.reason = "a statement starts with a command name, not " + shown;
        MGlobal::displayError(MString(("line " + std::to_string(first.line) + ", column " +
                                       std::to_string(first.column) + ": " + outcome.reason)
                                          .c_str()));
        outcome.loggedError = true;
        return outcome;
    }
    std::vector<Token> rest(statement.tokens.begin() + 1, statement.tokens.end());
    return runCommand(MString(first.text.c_str()), argListFromTokens(rest), undoable);
}

CommandOutcome runCommand(const MString& command, const MArgList& args, bool undoable)
{
    CommandOutcome outcome = run(command, args, undoable);
    if (!outcome.status && !outcome.loggedError) {
        MGlobal::displayError(command + ": " + outcome.reason.c_str());
        outcome.loggedError = true;
    }
    return outcome;
}

// printed_ starts at the current record count, so records logged before the runner existed are not
// written.
ScriptRunner::ScriptRunner(std::ostream* out, bool keepGoing, bool undoable)
    : out_(out), keepGoing_(keepGoing), undoable_(undoable), printed_(outputRecordCount())
{
}

void ScriptRunner::printNewRecords(int line)
{
    size_t count = outputRecordCount();
    if (count < printed_)
        printed_ = 0; // the log was cleared
    if (out_)
        for (OutputRecord record : outputRecordsSince(printed_)) {
            if (line > 0 && record.kind == OutputKind::Error)
                record.text = "line " + std::to_string(line) + ": " + record.text;
            *out_ << scriptEditorLine(record) << '\n';
        }
    // Updated even with no stream, so these records are not written on a later print.
    printed_ = count;
}

bool ScriptRunner::finish(CommandOutcome outcome, bool printResult, int line)
{
    last_ = std::move(outcome);
    printNewRecords(line);
    if (!last_.status) {
        anyFailed_ = true;
        return false;
    }
    if (out_ && printResult && !last_.result.isNone())
        *out_ << "// Result: " << last_.result.text() << " //\n";
    return true;
}

bool ScriptRunner::run(std::string_view text, StatementEnds ends)
{
    bool ok = true;
    for (const Statement& statement : tokenize(text, ends)) {
        const int line = malformed(statement) ? 0 : statement.line;
        if (!malformed(statement))
            setTypedCommand(typedText(text, statement));
        CommandOutcome outcome = runStatement(statement, undoable_);
        setTypedCommand(std::string());
        // ok turns false at the first failure; with keepGoing_ set, the remaining statements still
        // run.
        if (!finish(std::move(outcome), true, line)) {
            ok = false;
            if (!keepGoing_)
                break;
        }
    }
    if (out_)
        out_->flush();
    return ok;
}

bool ScriptRunner::run(const MString& command, const MArgList& args, bool printResult)
{
    bool ok = finish(runCommand(command, args, undoable_), printResult, 0);
    if (out_)
        out_->flush();
    return ok;
}

CommandOutcome runMel(const MString& script)
{
    ScriptRunner runner(nullptr, false);
    // AtSemicolonOrEnd lets the last statement end at the text's end without a ';'. With no stream
    // and keepGoing false, the run stops at the first failure, and that outcome is what is
    // returned.
    runner.run(script.asChar(), StatementEnds::AtSemicolonOrEnd);
    return runner.lastOutcome();
}

} // namespace host
