#include <maya/MProgressWindow.h>
#include <maya/MString.h>

#include <host/Progress.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ostream>
#include <string>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The window itself; each reservation starts from these values.
struct Window {
    bool reserved = false;
    bool started = false;
    int minValue = 0;
    int maxValue = 100;
    int progress = 0;
    bool interruptable = false;
    MString title;
    MString status;
    int cancelChecks = 0;
    // isCancelled has answered true during this progress.
    bool cancelled = false;

    int clamped(std::int64_t value) const
    {
        return static_cast<int>(std::clamp<std::int64_t>(value, minValue, maxValue));
    }
};

// What the harness controls and reads, kept across reservations.
struct Harness {
    bool granted = false;
    int cancelAt = 0;
    std::vector<host::ProgressCall> calls;
};

// The terminal a started window draws on, when the application asked for one.
struct Terminal {
    int fd = -1;
    // The line now on the terminal (empty: none) and when it was drawn.
    std::string drawn;
    std::chrono::steady_clock::time_point drawnAt;
    // SIGINT's disposition before the window took it over.
    bool catching = false;
    struct sigaction previous {};
};

// Set by SIGINT while an interruptable window runs on a terminal; the handler may run on any
// thread, so it only stores this lock-free flag.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the SIGINT handler needs a lock-free flag");

extern "C" void onInterrupt(int) { interrupted.store(true); }

Window& window()
{
    static Window instance;
    return instance;
}

Harness& harness()
{
    static Harness instance;
    return instance;
}

Terminal& terminal()
{
    static Terminal instance;
    return instance;
}

std::string text(int value) { return std::to_string(value); }
std::string text(bool value) { return value ? "true" : "false"; }
std::string text(const MString& value) { return value.asChar(); }

template <typename... Args>
void record(const char* name, const Args&... args)
{
    harness().calls.push_back(host::ProgressCall{name, {text(args)...}});
}

MStatus reservedStatus()
{
    return window().reserved ? MStatus::kSuccess : MStatus::kFailure;
}

void setStatus(MStatus* out, MStatus status)
{
    if (out)
        *out = status;
}

void writeAll(int fd, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Text for one line of the terminal: control characters become blanks.
std::string printable(const MString& text)
{
    std::string out = text.asChar();
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return out;
}

// "TITLE: STATUS [#####---------------]  25%", the status left out when it repeats the title, the
// text cut so that the line fits the terminal's width without wrapping.
std::string progressLine(const Window& w, int fd)
{
    const int kBarWidth = 20;
    const std::int64_t span = std::int64_t{w.maxValue} - w.minValue;
    const std::int64_t done = std::int64_t{w.progress} - w.minValue;
    const int percent = span > 0 ? static_cast<int>(done * 100 / span) : 100;
    const int filled = percent * kBarWidth / 100;
    std::string bar = " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    const std::string number = std::to_string(percent);
    bar += std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + '%';

    std::string text = printable(w.title);
    if (w.status.length() && w.status != w.title)
        text += (text.empty() ? "" : ": ") + printable(w.status);
    winsize size{};
    const bool sized = ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    const std::size_t columns = sized ? size.ws_col : 80;
    if (columns <= bar.size())
        return bar.substr(0, columns - 1);
    std::size_t room = columns - 1 - bar.size();
    if (text.size() > room) {
        // Cut before a UTF-8 continuation byte, never inside a character.
        while (room > 0 && (static_cast<unsigned char>(text[room]) & 0xc0) == 0x80)
            --room;
        text.resize(room);
    }
    return text + bar;
}

// Draws the started window on the terminal: at once when forced, otherwise at most five times a
// second and only when the line changed.
void draw(bool force = false)
{
    Terminal& t = terminal();
    const Window& w = window();
    if (t.fd < 0 || !w.started)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - t.drawnAt < std::chrono::milliseconds(200))
        return;
    std::string line = progressLine(w, t.fd);
    if (line == t.drawn)
        return;
    writeAll(t.fd, "\r" + line + "\x1b[K");
    t.drawn = std::move(line);
    t.drawnAt = now;
}

// Removes the drawn line, leaving `last` in its place.
void clearLine(const std::string& last = std::string())
{
    Terminal& t = terminal();
    if (t.drawn.empty())
        return;
    writeAll(t.fd, "\r\x1b[K" + last);
    t.drawn.clear();
}

// SIGINT cancels while a started interruptable window runs on a terminal; otherwise it has the
// disposition the application gave it.
void catchInterrupts()
{
    Terminal& t = terminal();
    const Window& w = window();
    const bool wanted = t.fd >= 0 && w.started && w.interruptable;
    if (wanted == t.catching)
        return;
    if (wanted) {
        interrupted.store(false);
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        t.catching = ::sigaction(SIGINT, &action, &t.previous) == 0;
    } else {
        ::sigaction(SIGINT, &t.previous, nullptr);
        t.catching = false;
    }
}

} // namespace

bool MProgressWindow::reserve()
{
    record("reserve");
    if ((!harness().granted && terminal().fd < 0) || window().reserved)
        return false;
    window() = Window();
    window().reserved = true;
    return true;
}

MStatus MProgressWindow::setProgressRange(const int minValue, const int maxValue)
{
    record("setProgressRange", minValue, maxValue);
    Window& w = window();
    if (!w.reserved)
        return MStatus::kFailure;
    if (minValue > maxValue)
        return MStatus::kInvalidParameter;
    w.minValue = minValue;
    w.maxValue = maxValue;
    w.progress = w.clamped(w.progress);
    draw();
    return MStatus::kSuccess;
}

MStatus MProgressWindow::setTitle(const MString& title)
{
    record("setTitle", title);
    if (window().reserved) {
        window().title = title;
        draw();
    }
    return reservedStatus();
}

MStatus MProgressWindow::setInterruptable(bool value)
{
    record("setInterruptable", value);
    if (window().reserved) {
        window().interruptable = value;
        catchInterrupts();
    }
    return reservedStatus();
}

MStatus MProgressWindow::setProgress(const int progress)
{
    record("setProgress", progress);
    Window& w = window();
    if (w.reserved) {
        w.progress = w.clamped(progress);
        draw();
    }
    return reservedStatus();
}

MStatus MProgressWindow::startProgress()
{
    record("startProgress");
    Window& w = window();
    if (!w.reserved || w.started)
        return MStatus::kFailure;
    w.started = true;
    w.cancelChecks = 0;
    catchInterrupts();
    draw(true);
    return MStatus::kSuccess;
}

MStatus MProgressWindow::setProgressStatus(const MString& status)
{
    record("setProgressStatus", status);
    if (window().reserved) {
        window().status = status;
        draw();
    }
    return reservedStatus();
}

MStatus MProgressWindow::advanceProgress(const int amount)
{
    record("advanceProgress", amount);
    Window& w = window();
    if (w.reserved) {
        w.progress = w.clamped(std::int64_t{w.progress} + amount);
        draw();
    }
    return reservedStatus();
}

bool MProgressWindow::isCancelled(MStatus* returnStatus)
{
    record("isCancelled");
    Window& w = window();
    if (!w.started) {
        setStatus(returnStatus, MStatus::kFailure);
        return false;
    }
    setStatus(returnStatus, MStatus::kSuccess);
    ++w.cancelChecks;
    const int cancelAt = harness().cancelAt;
    const bool asked =
        (cancelAt > 0 && w.cancelChecks >= cancelAt) || (terminal().catching && interrupted.load());
    if (w.interruptable && asked)
        w.cancelled = true;
    return w.interruptable && asked;
}

MStatus MProgressWindow::endProgress()
{
    record("endProgress");
    Window& w = window();
    const bool wasStarted = w.started;
    w.reserved = false;
    w.started = false;
    catchInterrupts();
    // A cancelled progress leaves a line that says so.
    clearLine(w.cancelled ? printable(w.title) + ": cancelled\n" : std::string());
    return wasStarted ? MStatus::kSuccess : MStatus::kFailure;
}

int MProgressWindow::progress(MStatus* returnStatus)
{
    record("progress");
    setStatus(returnStatus, reservedStatus());
    return window().progress;
}

int MProgressWindow::progressMin(MStatus* returnStatus)
{
    record("progressMin");
    setStatus(returnStatus, reservedStatus());
    return window().minValue;
}

int MProgressWindow::progressMax(MStatus* returnStatus)
{
    record("progressMax");
    setStatus(returnStatus, reservedStatus());
    return window().maxValue;
}

MString MProgressWindow::title(MStatus* returnStatus)
{
    record("title");
    setStatus(returnStatus, reservedStatus());
    return window().title;
}

bool MProgressWindow::isInterruptable(MStatus* returnStatus)
{
    record("isInterruptable");
    setStatus(returnStatus, reservedStatus());
    return window().interruptable;
}

namespace host {

std::ostream& operator<<(std::ostream& out, const ProgressCall& call)
{
    out << call.name << '(';
    for (std::size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << call.args[i];
    return out << ')';
}

void grantProgressWindow(bool granted) { harness().granted = granted; }

void cancelProgressAt(int n) { harness().cancelAt = n; }

const std::vector<ProgressCall>& progressCalls() { return harness().calls; }

bool showProgressOnTerminal(int fd)
{
    if (fd < 0 || !::isatty(fd))
        return false;
    terminal().fd = fd;
    return true;
}

void resetProgressWindow()
{
    Window& w = window();
    w.started = false;
    catchInterrupts();
    clearLine();
    terminal() = Terminal();
    harness() = Harness();
    w = Window();
}

} // namespace host
