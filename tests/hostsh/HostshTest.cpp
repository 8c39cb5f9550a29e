// hostsh as a user runs it: typing at a terminal (a pseudo-terminal here) and feeding a pipe.
// At a terminal a failed command shows its error and the session goes on; a pipe stops at the
// first failure unless --keep-going is given. Errors name the line of their command.

#include "support/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Session {
    std::string output; // standard output (and, at a terminal, standard error)
    int status = -1;    // exit status, -1 when hostsh did not exit normally
};

// Reads the pipe until its writer has gone. A guard stops a hostsh that would wait for input
// forever, so that the test fails instead of hanging.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 20000) <= 0)
            break;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

int waitFor(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

[[noreturn]] void execHostsh(const std::vector<std::string>& options)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(HOSTSH_PATH));
    for (const std::string& option : options)
        argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(nullptr);
    execv(HOSTSH_PATH, argv.data());
    _exit(127);
}

// hostsh with its standard input, output and error on a pseudo-terminal, the input typed line
// by line and ended with the terminal's end-of-file character, as Ctrl-D does.
Session atTerminal(const std::vector<std::string>& lines)
{
    PseudoTerminal terminal{80, false};
    // A user's terminal that neither echoes what is typed nor turns "\n" into "\r\n".
    termios mode{};
    if (!terminal.isOpen() || tcgetattr(terminal.slave(), &mode) != 0)
        return {};
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(terminal.slave(), TCSANOW, &mode);

    pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        login_tty(terminal.slave());
        // The session's history goes to the test folder, not the user's home.
        setenv("HOME", testing::TempDir().c_str(), 1);
        setenv("TERM", "dumb", 1);
        execHostsh({});
    }
    terminal.closeSlave();
    // Each line is typed once its prompt shows, so that every key reaches the line editor.
    const std::string prompt = "hostsh> ";
    for (const std::string& line : lines)
        if (terminal.readPast(prompt))
            terminal.write(line + "\n");
    if (terminal.readPast(prompt))
        terminal.write(std::string(1, static_cast<char>(mode.c_cc[VEOF])));
    terminal.readToEnd();
    Session run;
    // What hostsh printed, without the prompts (the terminal does not echo, so nothing typed
    // shows after them).
    std::istringstream printed(terminal.take());
    for (std::string line; std::getline(printed, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        while (line.rfind(prompt, 0) == 0)
            line.erase(0, prompt.size());
        if (!line.empty())
            run.output += line + "\n";
    }
    run.status = waitFor(child);
    return run;
}

// hostsh reading the text from a pipe; its standard output comes back through another.
Session throughPipe(const std::string& text, const std::vector<std::string>& options = {})
{
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0)
        return {};
    pid_t child = fork();
    if (child < 0)
        return {};
    if (child == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        close(input[0]);
        close(input[1]);
        close(output[0]);
        close(output[1]);
        execHostsh(options);
    }
    close(input[0]);
    close(output[1]);
    if (write(input[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        ADD_FAILURE() << "could not feed the pipe";
    close(input[1]);
    Session run;
    run.output = readAll(output[0]);
    close(output[0]);
    run.status = waitFor(child);
    return run;
}

class Hostsh : public ::testing::Test {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

} // namespace

TEST_F(Hostsh, AtATerminalAFailedCommandShowsItsErrorAndTheSessionGoesOn)
{
    Session run = atTerminal({"undoInfo -q -state", "nope -a 1", "undoInfo -state maybe",
                          "undoInfo -state off; undoInfo -q -state"});
    EXPECT_EQ(run.output, "// Result: 1 //\n"
                          "// Error: line 1: nope: unknown command //\n"
                          "// Error: line 1: undoInfo: flag -state needs a boolean, not \"maybe\" //\n"
                          "// Result: 0 //\n");
    EXPECT_EQ(run.status, 1); // a command failed, as with --keep-going
}

TEST_F(Hostsh, AtATerminalASessionWithoutFailuresEndsWell)
{
    Session run = atTerminal({"undoInfo -q -state", "", "// a comment"});
    EXPECT_EQ(run.output, "// Result: 1 //\n");
    EXPECT_EQ(run.status, 0);
}

TEST_F(Hostsh, APipeStopsAtTheFirstFailureUnlessItKeepsGoing)
{
    // Statements end at ';': the third spans two lines.
    const std::string text = "undoInfo -q -state;\n"
                             "\n"
                             "nope -a 1;\n"
                             "undoInfo\n"
                             "    -state off; undoInfo -q -state;\n";
    Session stopped = throughPipe(text);
    EXPECT_EQ(stopped.output, "// Result: 1 //\n"
                              "// Error: line 3: nope: unknown command //\n");
    EXPECT_EQ(stopped.status, 1);

    Session kept = throughPipe(text, {"--keep-going"});
    EXPECT_EQ(kept.output, "// Result: 1 //\n"
                           "// Error: line 3: nope: unknown command //\n"
                           "// Result: 0 //\n");
    EXPECT_EQ(kept.status, 1);
}
