// hostsh as a user runs it in a terminal: a child process whose standard input, output and error
// are one pseudo-terminal, which the test reads and types into. A session's line is typed only
// once its prompt shows, so that every key reaches the line editor; every wait is bounded by the
// terminal's guard, and a child left running is killed.

#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <utmp.h>

namespace {

class HostshTerminalTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(terminal.isOpen());
        home = testing::TempDir() + "hostsh_home_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
    }
    void TearDown() override
    {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }

    // Starts hostsh on the terminal: on the script, or a session when there is none.
    void start(const std::string& script = std::string())
    {
        const std::string path = testing::TempDir() + "hostsh_terminal_" +
                                 testing::UnitTest::GetInstance()->current_test_info()->name() +
                                 ".mel";
        if (!script.empty())
            std::ofstream(path) << script;
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            login_tty(terminal.slave());
            // The history file goes to a home of the test's own; a plain terminal.
            setenv("HOME", home.c_str(), 1);
            setenv("TERM", "dumb", 1);
            const char* scriptArg = script.empty() ? nullptr : path.c_str();
            execl(HOSTSH_PATH, "hostsh", scriptArg, static_cast<char*>(nullptr));
            _exit(127);
        }
        terminal.closeSlave();
    }

    // The "// Result: ... //" lines of the output.
    static std::vector<std::string> results(const std::vector<std::string>& output)
    {
        std::vector<std::string> found;
        for (const std::string& line : output)
            if (line.rfind("// Result: ", 0) == 0)
                found.push_back(line);
        return found;
    }

    // Reads the output to its end and waits for hostsh: its exit status, or -1. A hostsh that
    // has not ended within the terminal's guard is killed.
    int finish()
    {
        terminal.readToEnd();
        int status = 0;
        pid_t ended = 0;
        const auto giveUp = std::chrono::steady_clock::now() + PseudoTerminal::kGuard;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        child = 0;
        return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The lines of the output, without the terminal's "\r".
    static std::vector<std::string> lines(const std::string& output)
    {
        std::vector<std::string> found;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            found.push_back(line);
        }
        return found;
    }

    // Waits for the session's next prompt, then types the line.
    void type(const std::string& line)
    {
        ASSERT_TRUE(terminal.readPast(kPrompt)) << terminal.take();
        terminal.write(line);
    }

    static constexpr const char* kPrompt = "hostsh> ";
    PseudoTerminal terminal{80, false};
    pid_t child = 0;
    std::string home;
};

TEST_F(HostshTerminalTest, CtrlCCancelsALongRelaxWhichChangesNothingAndLeavesNothingToUndo)
{
    // Far more relax steps than could run before the progress window opens (after a second of
    // processor time); vtx[12] is a spike that any relax step would lower.
    start("loadPlugin varnwick;\n"
          "polyPlane -w 1 -h 1 -sx 20 -sy 20 -n plane;\n"
          "select -cl;\n"
          "joint -p -1 0 0 -n j1;\n"
          "joint -p 1 0 0 -n j2;\n"
          "skinCluster -n skin j1 j2 plane;\n"
          "setAttr skin.wl[12].w[0] 1;\n"
          "setAttr skin.wl[12].w[1] 0;\n"
          "flushUndo;\n"
          "skinPercent -q -v skin plane.vtx[12];\n"
          "vxSkinRelax -ns 100000000 -ss 0.5 plane;\n"
          "skinPercent -q -v skin plane.vtx[12];\n"
          "undo;\n");
    ASSERT_TRUE(terminal.readUntil("relax [")) << terminal.take();
    terminal.write("\x03");
    EXPECT_EQ(finish(), 0);

    const std::vector<std::string> output = lines(terminal.take());
    std::string cancelled;
    for (const std::string& line : output) {
        if (line.find("relax: cancelled") != std::string::npos)
            cancelled = line;
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    }
    EXPECT_NE(cancelled, "");
    const std::vector<std::string> found = results(output);
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[found.size() - 2], "// Result: 1 0 //");
    EXPECT_EQ(found.back(), "// Result: 1 0 //");
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), "// Warning: There are no more commands to undo. //");
}

TEST_F(HostshTerminalTest, CtrlCInASessionDropsTheLineBeingTypedAndTheSessionGoesOn)
{
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer holds the interrupt back while readline waits for a key, so the fresh
    // prompt never comes; the other builds run this test.
    GTEST_SKIP() << "Ctrl-C at the prompt is not delivered under the thread sanitizer";
#endif
    start();
    type("undoInfo -q -state\n");
    ASSERT_TRUE(terminal.readPast("// Result: 1 //")) << terminal.take();
    // Typed but not entered: Ctrl-C drops the line, a fresh prompt follows, hostsh lives on.
    type("undoInfo -state off");
    terminal.write("\x03");
    type("undoInfo -q -state\n");
    ASSERT_TRUE(terminal.readPast("// Result: 1 //")) << terminal.take();
    type("\x04");
    EXPECT_EQ(finish(), 0);

    const std::vector<std::string> output = lines(terminal.take());
    EXPECT_EQ(results(output), (std::vector<std::string>{"// Result: 1 //", "// Result: 1 //"}));
    for (const std::string& line : output)
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
}

TEST_F(HostshTerminalTest, ASessionPromptsRecallsItsHistoryWithTheArrowKeysAndKeepsItInAFile)
{
    start();
    type("undoInfo -q -state\n");
    ASSERT_TRUE(terminal.readPast("// Result: 1 //")) << terminal.take();
    // Up-arrow brings back the line before, Enter runs it again.
    type("\x1b[A\n");
    ASSERT_TRUE(terminal.readPast("// Result: 1 //")) << terminal.take();
    type("loadPlugin varnwick\n");
    ASSERT_TRUE(terminal.readPast("// Result: varnwick //")) << terminal.take();
    type("help vxSkinLayer\n");
    ASSERT_TRUE(terminal.readPast("Synopsis: vxSkinLayer [flags] [Object...]")) << terminal.take();
    ASSERT_TRUE(terminal.readPast("-lda -layerDataAttach")) << terminal.take();
    type("\x04");
    EXPECT_EQ(finish(), 0);
    for (const std::string& line : lines(terminal.take()))
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;

    // The history went to ~/.hostsh_history, a line each.
    std::ifstream file(home + "/.hostsh_history");
    const std::string history((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(history, "undoInfo -q -state\nloadPlugin varnwick\nhelp vxSkinLayer\n");
}

TEST_F(HostshTerminalTest, ASessionRecallsTheLinesOfTheSessionsBeforeIt)
{
    std::ofstream(home + "/.hostsh_history") << "loadPlugin varnwick\nundoInfo -q -state\n";
    start();
    type("\x1b[A\x1b[A\n");
    ASSERT_TRUE(terminal.readPast("// Result: varnwick //")) << terminal.take();
    type("\x04");
    EXPECT_EQ(finish(), 0);
}

TEST_F(HostshTerminalTest, ALineThatStopsInsideAStringGoesOnAtASecondPrompt)
{
    start();
    type("print \"two\n");
    ASSERT_TRUE(terminal.readPast("     > ")) << terminal.take();
    terminal.write("lines\"; undoInfo -q -state\n");
    ASSERT_TRUE(terminal.readPast("// Result: 1 //")) << terminal.take();
    type("\x04");
    EXPECT_EQ(finish(), 0);
    const std::vector<std::string> output = lines(terminal.take());
    const std::vector<std::string> expected{"two", "lines", "// Result: 1 //"};
    EXPECT_NE(std::search(output.begin(), output.end(), expected.begin(), expected.end()), output.end());
}

} // namespace
