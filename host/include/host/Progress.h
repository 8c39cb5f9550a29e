#pragma once
// Harness control of the headless progress window: whether reserve() grants it, when the user
// "presses cancel", and the record of every MProgressWindow call in order.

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
// Back to the defaults: batch mode, no cancel, no reservation, no recorded calls.
void resetProgressWindow();

} // namespace host
