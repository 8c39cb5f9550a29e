// hostsh: runs command scripts against the host and prints what a script editor would print.
//
//   hostsh [--plugin PATH] [--threads N] [--keep-going] [SCRIPT ...]
//
// Scripts run in order (standard input when none is given). Exit status: 0 when every command
// succeeded; 1 when one failed (the run stops there unless --keep-going is given); 2 for a bad
// command line or a script that cannot be read. When standard input is a terminal and no script
// is given, hostsh prompts for each line (with line editing and history, kept in
// ~/.hostsh_history), each line runs as it is typed and a failed command does not end the
// session, as in Maya's command line.
//
// In scripts, as in MEL, a statement ends at ';' and a line end is a blank. A line typed at the
// terminal also ends its last statement, unless it stops inside a string, a list or a /* */
// comment: then the statement goes on on the next line.
//
// When standard error is a terminal, long work shows its progress window there, and Ctrl-C
// cancels it. At other times Ctrl-C in a terminal session drops the line being typed and the
// session goes on; it stops a script as it stops any program.

#include <host/Commands.h>
#include <host/Plugins.h>
#include <host/Progress.h>
#include <host/Script.h>
#include <host/Threads.h>

#include "Session.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "usage: hostsh [--plugin PATH] [--threads N] [--keep-going] [SCRIPT ...]\n";

struct Options {
    std::vector<std::string> plugins;
    std::vector<std::string> scripts;
    unsigned int threads = 0;
    bool keepGoing = false;
};

bool parseThreads(const char* text, unsigned int& threads)
{
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (!*text || *end || text[0] == '-' || value == 0 || value > 1024)
        return false;
    threads = static_cast<unsigned int>(value);
    return true;
}

// False (with a message) when the command line is wrong.
bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--keep-going") {
            options.keepGoing = true;
        } else if (arg == "--plugin" || arg == "--threads") {
            if (i + 1 >= argc) {
                std::cerr << "hostsh: " << arg << " needs a value\n" << kUsage;
                return false;
            }
            const char* value = argv[++i];
            if (arg == "--plugin") {
                options.plugins.push_back(value);
            } else if (!parseThreads(value, options.threads)) {
                std::cerr << "hostsh: --threads needs a whole number from 1 to 1024, not \"" << value
                          << "\"\n";
                return false;
            }
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "hostsh: unknown option " << arg << "\n" << kUsage;
            return false;
        } else {
            options.scripts.push_back(arg);
        }
    }
    return true;
}

// Ctrl-C in a terminal session while a command runs: the command goes on (an open progress
// window takes Ctrl-C for itself); while a line is typed the session drops it (Session.h).
extern "C" void onSessionInterrupt(int) {}

bool readScript(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

int runAll(const Options& options)
{
    if (options.threads)
        host::setThreadCount(options.threads);
    host::showProgressOnTerminal(STDERR_FILENO);

    // Scripts are read first, so that a missing file stops the run before anything happens.
    const bool session = options.scripts.empty() && isatty(STDIN_FILENO);
    if (session) {
        struct sigaction action {};
        action.sa_handler = onSessionInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
    }
    std::vector<std::string> texts;
    if (options.scripts.empty() && !session) {
        std::ostringstream buffer;
        buffer << std::cin.rdbuf();
        texts.push_back(buffer.str());
    }
    for (const std::string& path : options.scripts) {
        std::string text;
        if (!readScript(path, text)) {
            std::cerr << "hostsh: cannot read " << path << ": " << std::strerror(errno) << "\n";
            return 2;
        }
        texts.push_back(std::move(text));
    }

    const bool keepGoing = options.keepGoing || session;
    host::ScriptRunner runner(&std::cout, keepGoing);
    bool stopped = false;
    for (const std::string& plugin : options.plugins) {
        if (!runner.run("loadPlugin", host::CommandLine().arg(plugin.c_str()), false) && !keepGoing) {
            stopped = true;
            break;
        }
    }
    for (size_t i = 0; i < texts.size() && !stopped; ++i)
        stopped = !runner.run(texts[i]) && !keepGoing;
    // A terminal session: each line runs as it is typed, until the end of input; a line that
    // stops inside a string, a list or a comment goes on on the next one.
    if (session) {
        TerminalSession terminal;
        std::string typed;
        for (std::string line;;) {
            bool dropped = false;
            if (!terminal.readLine(line, !typed.empty(), dropped))
                break;
            if (dropped)
                typed.clear();
            typed += line;
            if (host::continuesOnNextLine(typed)) {
                typed += '\n';
                continue;
            }
            runner.run(typed, host::StatementEnds::AtSemicolonOrEnd);
            typed.clear();
        }
    }

    host::shutdown();
    runner.printNewRecords();
    return runner.anyFailed() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
        return 2;
    return runAll(options);
}
