#pragma once
// hostsh's terminal session: a prompt, line editing and history through GNU readline, the history
// kept in ~/.hostsh_history. Ctrl-C while a line is being typed drops it (and the lines of the
// statement before it), and a fresh prompt follows.

#include <string>

class TerminalSession {
public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // The next typed line, without its line end; false at the end of input (Ctrl-D on an empty
    // line). `goesOn`: the line continues a statement (a second prompt shows it). `dropped` is set
    // when Ctrl-C dropped what was typed before the line.
    bool readLine(std::string& line, bool goesOn, bool& dropped);

private:
    std::string historyFile_;
};
