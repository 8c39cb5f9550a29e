#pragma once
// Harness control of the progress window: whether reserve() grants it, when the user "presses
// cancel", the record of every MProgressWindow call in order, and the terminal an interactive
// application shows it on.

#include <iosfwd>
#include <string>
#include <vector>

namespace host {

// One MProgressWindow call: its name and its arguments as text (ints in decimal, bools as
// "true"/"false", strings as they are). Out-arguments are not recorded.
struct ProgressCall {
    std::string name;
    std::vector<std::string> args;

    bool operator==(const ProgressCall& other) const
    {
        return name == other.name && args == other.args;
    }
    bool operator!=(const ProgressCall& other) const { return !(*this == other); }
};

// Prints `setProgressRange(0, 10)`.
std::ostream& operator<<(std::ostream& out, const ProgressCall& call);

// Whether reserve() grants a free window (false by default: batch mode).
void grantProgressWindow(bool granted);
// From the n-th isCancelled call of each started progress on, an interruptable window reports a
// cancel. n <= 0 never cancels (the default).
void cancelProgressAt(int n);
const std::vector<ProgressCall>& progressCalls();
// When fd is a terminal, reserve() grants the window from now on and a started window draws
// itself there as one line (title, status, bar, percentage), redrawn in place at most five times a
// second and cleared by endProgress ("TITLE: cancelled" stays when it was cancelled). While a
// started window is interruptable, SIGINT cancels it instead of doing what it did before; any
// thread may receive it. False, changing nothing, when fd is not a terminal.
bool showProgressOnTerminal(int fd);
// Back to the defaults: batch mode, no cancel, no terminal, no reservation, no recorded calls.
void resetProgressWindow();

} // namespace host
