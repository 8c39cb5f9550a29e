#include "Session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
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
// A pipe that Ctrl-C writes a byte into (both ends non-blocking), so that the wait for a key
// wakes even for a Ctrl-C that came after the flag was looked at and before the wait began.
int wakePipe[2] = {-1, -1};

extern "C" void onLineInterrupt(int)
{
    interrupted = 1;
    if (wakePipe[1] >= 0) {
        const int saved = errno;
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
        errno = saved;
    }
}

void drainWakePipe()
{
    char bytes[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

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

// A Ctrl-C that came while readline itself waited (for the rest of a key sequence) interrupts
// the wait (this hook runs); one that came while it handled a key is seen before the next key is
// read (readKey).
int onSignalEvent()
{
    dropLineIfInterrupted();
    return 0;
}

// The next key. It waits for the terminal and the wake pipe at once, and reads the key without
// waiting: a Ctrl-C between the wait and the read empties the terminal's input, and a read that
// waited then would not end until the next key.
int readKey(FILE* in)
{
    const int fd = fileno(in);
    for (;;) {
        rl_check_signals();
        dropLineIfInterrupted();
        pollfd ready[2] = {{fd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (poll(ready, wakePipe[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return EOF;
        }
        if (ready[1].revents & POLLIN) {
            drainWakePipe();
            continue;
        }
        if (!(ready[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        unsigned char key = 0;
        const ssize_t count = read(fd, &key, 1);
        const int error = errno;
        fcntl(fd, F_SETFL, flags);
        if (count == 1)
            return key;
        if (count < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
            continue;
        return EOF;
    }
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
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wakePipe[0] = wakePipe[1] = -1;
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
    for (int& end : wakePipe) {
        if (end >= 0)
            close(end);
        end = -1;
    }
}

bool TerminalSession::readLine(std::string& line, bool goesOn, bool& dropped)
{
    // Only while a line is read does Ctrl-C interrupt reading: a running command's own reads
    // and writes go on through it.
    struct sigaction action {}, before {};
    action.sa_handler = onLineInterrupt;
    sigemptyset(&action.sa_mask);
    drainWakePipe();
    interrupted = 0;
    sigaction(SIGINT, &action, &before);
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
