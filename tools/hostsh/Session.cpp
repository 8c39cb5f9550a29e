#include "Session.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <readline/history.h>
#include <readline/readline.h>

namespace {

const char* const kPrompt = "hostsh> ";
const char* const kGoesOnPrompt = "     > ";
const int kHistoryLength = 1000;

// Set by Ctrl-C while a line is read; readline's own code then drops the line, outside the
// signal handler.
volatile std::sig_atomic_t interrupted = 0;
bool droppedSinceRead = false;

extern "C" void onLineInterrupt(int) { interrupted = 1; }

void dropLineIfInterrupted()
{
    if (!interrupted)
        return;
    interrupted = 0;
    droppedSinceRead = true;
    rl_replace_line("", 0);
    rl_crlf();
    rl_set_prompt(kPrompt);
    rl_on_new_line();
    rl_redisplay();
}

// A Ctrl-C that came while readline waited for a key interrupts the wait (this hook runs);
// one that came while it handled a key is seen before the next key is read.
int onSignalEvent()
{
    dropLineIfInterrupted();
    return 0;
}

int readKey(FILE* in)
{
    dropLineIfInterrupted();
    return rl_getc(in);
}

} // namespace

TerminalSession::TerminalSession()
{
    rl_initialize();
    // A pasted text runs line by line, as typed: with bracketed paste its line ends would be
    // blanks inside one statement.
    rl_variable_bind("enable-bracketed-paste", "off");
    rl_catch_signals = 0;
    rl_catch_sigwinch = 1;
    rl_signal_event_hook = onSignalEvent;
    rl_getc_function = readKey;
    rl_outstream = isatty(STDOUT_FILENO) ? stdout : stderr;
    using_history();
    if (const char* home = std::getenv("HOME"); home && *home) {
        historyFile_ = std::string(home) + "/.hostsh_history";
        read_history(historyFile_.c_str());
    }
}

TerminalSession::~TerminalSession()
{
    if (!historyFile_.empty())
        history_truncate_file(historyFile_.c_str(), kHistoryLength);
}

bool TerminalSession::readLine(std::string& line, bool goesOn, bool& dropped)
{
    // Only while a line is read does Ctrl-C interrupt reading: a running command's own reads
    // and writes go on through it.
    struct sigaction action {}, before {};
    action.sa_handler = onLineInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &before);
    interrupted = 0;
    droppedSinceRead = false;
    char* typed = readline(goesOn ? kGoesOnPrompt : kPrompt);
    sigaction(SIGINT, &before, nullptr);
    dropped = droppedSinceRead;
    if (!typed)
        return false;
    line = typed;
    std::free(typed);
    const HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (line.find_first_not_of(" \t") != std::string::npos && !(last && line == last->line)) {
        add_history(line.c_str());
        if (!historyFile_.empty() && append_history(1, historyFile_.c_str()) != 0)
            write_history(historyFile_.c_str());
    }
    return true;
}
