/*
 * Tests the host's undo queue through a recording "step" command that logs each do, undo, redo and
 * delete into calls and changes the shared scene vector. Each test starts with undo on, an empty
 * queue, and cleared calls, scene and output. It then runs MEL lines through the host and compares
 * the call log, the scene, the queue length and position, and the output records. Because the
 * command's destructor logs "delete NAME", the log shows when the host discards a command: at
 * once, when the redo part is cut, or on a flush.
 */
#include <maya/MArgParser.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>
#include <maya/MSyntax.h>

#include <host/Commands.h>
#include <host/Output.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every call a test command receives, in order: "do a", "undo a", "redo a", "delete a".
std::vector<std::string> calls;
// What the commands change, so undo and redo can be checked against it.
std::vector<std::string> scene;

// step NAME [-query] [-fail] [-failUndo] [-nest TEXT]: appends NAME to the scene.
// -query changes nothing and is not undoable; -fail fails doIt after changing nothing.
class StepCmd : public MPxCommand {
public:
    // A fresh object per invocation, so each queued command keeps its own name_ and flags for
    // later undo, redo and delete.
    static void* creator() { return new StepCmd; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-qy", "-query");
        syntax.addFlag("-f", "-fail");
        syntax.addFlag("-fu", "-failUndo");
        syntax.addFlag("-n", "-nest", MSyntax::kString);
        syntax.addArg(MSyntax::kString);
        return syntax;
    }
    // Logs only commands whose doIt got past parsing; a command rejected by the parser leaves
    // name_ empty and so logs neither "do" nor "delete".
    ~StepCmd() override
    {
        if (!name_.empty())
            calls.push_back("delete " + name_);
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        // On a parse error the command returns before name_ is set, so nothing is appended to
        // calls or scene.
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        MString name;
        parser.getCommandArgument(0, name);
        name_ = name.asChar();
        calls.push_back("do " + name_);
        // Returns after logging "do" but before touching the scene, so a failed step leaves the
        // scene as it was and the host is expected to delete it at once.
        if (parser.isFlagSet("-fail"))
            return MStatus::kFailure;
        query_ = parser.isFlagSet("-query");
        failUndo_ = parser.isFlagSet("-failUndo");
        bool nest = parser.isFlagSet("-nest");
        // The outer name is set as the result before the inner command runs and "after nesting" is
        // appended after it. The test expects ["outer", "after nesting"], so the inner command's
        // result must not replace the outer one.
        if (nest) {
            // The inner command has a result slot of its own.
            MString nested;
            parser.getFlagArgument("-nest", 0, nested);
            setResult(name);
            // The third argument asks for the inner command to be undoable, so it gets its own
            // queue entry.
            MGlobal::executeCommand(nested, false, true);
            appendToResult(MString("after nesting"));
        }
        // A query reports the scene size and returns before the push. With one step done, it
        // yields 1.
        if (query_) {
            setResult(static_cast<int>(scene.size()));
            return MStatus::kSuccess;
        }
        scene.push_back(name_);
        // A nested call has already set its result above, so only the plain case sets it here.
        if (!nest)
            setResult(name);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override
    {
        calls.push_back("undo " + name_);
        // Results set during undo and redo are expected to be dropped by the host, not returned to
        // the caller.
        setResult(MString("dropped"));
        if (failUndo_)
            return MStatus::kFailure;
        // Pops the last entry whatever its name. After b's undo fails, undoing a removes "b" and
        // leaves {"a"}.
        scene.pop_back();
        return MStatus::kSuccess;
    }
    MStatus redoIt() override
    {
        calls.push_back("redo " + name_);
        setResult(MString("dropped"));
        scene.push_back(name_);
        return MStatus::kSuccess;
    }
    // Queries report not undoable, so the host deletes them right after doIt instead of queueing
    // them.
    bool isUndoable() const override { return !query_; }

private:
    std::string name_;
    bool query_ = false;
    bool failUndo_ = false;
};

class UndoQueue : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host::registerCommand("step", StepCmd::creator, StepCmd::newSyntax); }
    void SetUp() override
    {
        host::setUndoEnabled(true);
        // Flushing before clearing calls puts the deletes of commands left from an earlier test
        // into the log that is about to be cleared.
        host::flushUndo();
        calls.clear();
        scene.clear();
        host::clearOutput();
    }
    static host::CommandOutcome step(const char* line) { return host::runMel(line); }
    // Swapping hands back the log and leaves calls empty, so each check sees only the calls since
    // the last take.
    static std::vector<std::string> takeCalls()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    using Names = std::vector<std::string>;
};

} // namespace

TEST_F(UndoQueue, UndoAndRedoWalkTheQueue)
{
    // Two commands on one line become two queue entries, with the position after the last one.
    step("step a; step b");
    EXPECT_EQ(scene, (Names{"a", "b"}));
    EXPECT_EQ(host::undoQueueLength(), 2u);
    EXPECT_EQ(host::undoQueuePosition(), 2u);

    EXPECT_TRUE(host::undo());
    EXPECT_TRUE(host::undo());
    EXPECT_EQ(scene, Names{});
    EXPECT_EQ(host::undoQueuePosition(), 0u);
    EXPECT_FALSE(host::undo()); // nothing left: no change
    EXPECT_TRUE(host::redo());
    EXPECT_EQ(scene, Names{"a"});
    EXPECT_EQ(takeCalls(), (Names{"do a", "do b", "undo b", "undo a", "redo a"}));

    // A new command deletes the redo part first, then queues itself.
    step("step c");
    // The new command runs first, and only then is the redo part (b) deleted.
    EXPECT_EQ(takeCalls(), (Names{"do c", "delete b"}));
    EXPECT_EQ(scene, (Names{"a", "c"}));
    EXPECT_EQ(host::undoQueueLength(), 2u);
    EXPECT_FALSE(host::redo());

    host::flushUndo();
    // Flushing discards commands without undoing them, so the scene keeps both entries.
    EXPECT_EQ(takeCalls(), (Names{"delete c", "delete a"})); // newest first
    EXPECT_EQ(host::undoQueueLength(), 0u);
    EXPECT_EQ(scene, (Names{"a", "c"}));
}

TEST_F(UndoQueue, QueriesAndFailuresAreDeletedAtOnce)
{
    step("step a");
    host::CommandOutcome query = step("step -query q");
    EXPECT_TRUE(query.status);
    EXPECT_EQ(query.result.ints(), std::vector<int>{1});
    host::CommandOutcome failed = step("step -fail f");
    EXPECT_EQ(failed.status, MStatus::kFailure);
    EXPECT_TRUE(failed.result.isNone());
    EXPECT_EQ(takeCalls(), (Names{"do a", "do q", "delete q", "do f", "delete f"}));
    // Only "a" is queued; the query and the failed step were both deleted.
    EXPECT_EQ(host::undoQueueLength(), 1u);

    // The failure was logged once, with the command's name, because the command logged nothing.
    std::vector<host::OutputRecord> records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    // The logged text is the command name followed by MStatus::errorString.
    EXPECT_EQ(records[0].text, "step: (kFailure): Unexpected Internal Failure");

    // A parse failure logs its own error; the interpreter adds none.
    host::clearOutput();
    step("step -zz x");
    records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "step: unknown flag -zz");
    EXPECT_EQ(host::undoQueueLength(), 1u);
}

TEST_F(UndoQueue, UndoOffDeletesEveryCommandAndFlushes)
{
    step("step a; step b");
    takeCalls();
    // Turning undo off deletes every queued command, newest first.
    EXPECT_TRUE(host::setUndoEnabled(false));
    EXPECT_EQ(takeCalls(), (Names{"delete b", "delete a"}));
    step("step c");
    // With undo off, each command is deleted as soon as it finishes.
    EXPECT_EQ(takeCalls(), (Names{"do c", "delete c"}));
    EXPECT_EQ(host::undoQueueLength(), 0u);
    EXPECT_FALSE(host::undoEnabled());

    step("undoInfo -state on");
    EXPECT_TRUE(host::undoEnabled());
    EXPECT_EQ(step("undoInfo -q -state").result.ints(), std::vector<int>{1});
    step("undoInfo -state off");
    EXPECT_EQ(step("undoInfo -q -state").result.ints(), std::vector<int>{0});
}

TEST_F(UndoQueue, AFailingUndoStillMovesThePosition)
{
    step("step a; step -failUndo b");
    host::clearOutput();
    // The undo reports failure, yet the position still drops from 2 to 1.
    EXPECT_EQ(host::undo(), MStatus::kFailure);
    EXPECT_EQ(host::undoQueuePosition(), 1u);
    std::vector<host::OutputRecord> records = host::outputRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "undo: step failed: (kFailure): Unexpected Internal Failure");
    EXPECT_TRUE(host::undo());
    EXPECT_EQ(scene, Names{"a"}); // b's undo failed, so b's change stayed
}

TEST_F(UndoQueue, ScriptCommandsUndoRedoAndFlush)
{
    // a and b are queued, two undos empty the scene, and redo brings back a, giving {"a"}.
    host::CommandOutcome outcome = step("step a; step b; undo; undo; redo");
    EXPECT_TRUE(outcome.status);
    EXPECT_TRUE(outcome.result.isNone()); // results of redoIt are dropped
    EXPECT_EQ(scene, Names{"a"});

    // Undo and redo name the command as it was typed.
    host::clearOutput();
    // "redo" restores b, "flushUndo" empties the queue, and the last "undo" finds nothing and
    // warns.
    step("redo; flushUndo; undo");
    std::vector<host::OutputRecord> records = host::outputRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (host::OutputRecord{host::OutputKind::Info, "// Redo: step b //"}));
    EXPECT_EQ(records[1].kind, host::OutputKind::Warning);
    EXPECT_EQ(records[1].text, "There are no more commands to undo.");
    EXPECT_EQ(scene, (Names{"a", "b"}));
}

TEST_F(UndoQueue, NestedCommandsAreQueuedOnTheirOwnWithTheirOwnResults)
{
    host::CommandOutcome outcome = step("step -nest \"step inner\" outer");
    ASSERT_TRUE(outcome.status);
    EXPECT_EQ(outcome.result.strings(), (Names{"outer", "after nesting"}));
    // A length of 2 shows that the inner command was queued as an entry of its own, apart from the
    // outer one.
    EXPECT_EQ(host::undoQueueLength(), 2u);
    EXPECT_EQ(scene, (Names{"inner", "outer"}));
    host::undo();
    EXPECT_EQ(scene, Names{"inner"});
    host::undo();
    EXPECT_EQ(scene, Names{});
}

TEST_F(UndoQueue, NotUndoableWhenTheCallerSaysSo)
{
    // Passing false keeps the command out of the queue even though undo is on.
    host::CommandOutcome outcome = host::run("step", host::CommandLine().arg("a"), false);
    EXPECT_TRUE(outcome.status);
    EXPECT_EQ(host::undoQueueLength(), 0u);
    EXPECT_TRUE(MGlobal::executeCommand("step b")); // undoEnabled defaults to false, as in Maya
    EXPECT_EQ(host::undoQueueLength(), 0u);
    EXPECT_TRUE(MGlobal::executeCommand("step c", false, true));
    EXPECT_EQ(host::undoQueueLength(), 1u);
}
