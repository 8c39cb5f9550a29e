#pragma once
// Runs script text as hostsh does: statement by statement, each one's output records printed in
// script-editor form, then its result as "// Result: VALUE //". A malformed statement, an unknown
// command or a failed command gives one "// Error: ... //" line; the run stops there unless it
// keeps going. The errors of a command name the script line it stands on, as Maya's do
// ("// Error: line 12: ... //"); a malformed statement's error names its line and column.

#include <host/Commands.h>
#include <host/Tokenizer.h>

#include <iosfwd>
#include <string_view>

namespace host {

// Runs one command or statement (undoable when asked). A failure that logged no error of its
// own is logged here as "<command>: <reason>".
CommandOutcome runCommand(const MString& command, const MArgList& args, bool undoable);
CommandOutcome runStatement(const Statement& statement, bool undoable);

class ScriptRunner {
public:
    // With no stream nothing is printed; records still go to the output log.
    ScriptRunner(std::ostream* out, bool keepGoing, bool undoable = true);

    // False when a statement failed. A script's statements end at ';' only; typed text (a line at
    // the terminal) ends its last statement at its end as well.
    bool run(std::string_view text, StatementEnds ends = StatementEnds::AtSemicolon);
    // One command given as an argument list; its result is printed when asked.
    bool run(const MString& command, const MArgList& args, bool printResult);
    // Prints the records logged since the last print, such as those of a plug-in load; with a
    // line above 0, errors name that script line.
    void printNewRecords(int line = 0);

    bool anyFailed() const { return anyFailed_; }
    const CommandOutcome& lastOutcome() const { return last_; }

private:
    bool finish(CommandOutcome outcome, bool printResult, int line);

    std::ostream* out_;
    bool keepGoing_;
    bool undoable_;
    bool anyFailed_ = false;
    size_t printed_;
    CommandOutcome last_;
};

} // namespace host
