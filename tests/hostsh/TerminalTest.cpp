// hostsh as a user runs it in a terminal: a child process whose standard input, output and error
// are one pseudo-terminal, which the test reads and types into.

#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <utmp.h>

namespace {

class HostshTerminalTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(terminal.isOpen()); }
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

    // Reads the output to its end and waits for hostsh: its exit status, or -1.
    int finish()
    {
        terminal.readToEnd();
        int status = 0;
        const pid_t ended = waitpid(child, &status, 0);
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

    PseudoTerminal terminal{80, false};
    pid_t child = 0;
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
    start();
    terminal.write("undoInfo -q -state\n");
    ASSERT_TRUE(terminal.readUntil("// Result: 1 //")) << terminal.take();
    // Typed but not entered: the terminal drops the line at Ctrl-C, and hostsh lives on. The
    // terminal handles what is typed in order, so the next line is typed after the drop.
    terminal.write("undoInfo -state off");
    terminal.write("\x03");
    terminal.write("undoInfo -q -state\n");
    terminal.write("\x04");
    EXPECT_EQ(finish(), 0);

    const std::vector<std::string> output = lines(terminal.take());
    EXPECT_EQ(results(output), (std::vector<std::string>{"// Result: 1 //", "// Result: 1 //"}));
    for (const std::string& line : output)
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
}

} // namespace
