#include <maya/MProgressWindow.h>

#include <host/Progress.h>

#include <algorithm>
#include <cstdint>
#include <ostream>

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
    int cancelChecks = 0;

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

} // namespace

bool MProgressWindow::reserve()
{
    record("reserve");
    if (!harness().granted || window().reserved)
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
    return MStatus::kSuccess;
}

MStatus MProgressWindow::setTitle(const MString& title)
{
    record("setTitle", title);
    if (window().reserved)
        window().title = title;
    return reservedStatus();
}

MStatus MProgressWindow::setInterruptable(bool value)
{
    record("setInterruptable", value);
    if (window().reserved)
        window().interruptable = value;
    return reservedStatus();
}

MStatus MProgressWindow::setProgress(const int progress)
{
    record("setProgress", progress);
    Window& w = window();
    if (w.reserved)
        w.progress = w.clamped(progress);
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
    return MStatus::kSuccess;
}

MStatus MProgressWindow::setProgressStatus(const MString& status)
{
    record("setProgressStatus", status);
    return reservedStatus();
}

MStatus MProgressWindow::advanceProgress(const int amount)
{
    record("advanceProgress", amount);
    Window& w = window();
    if (w.reserved)
        w.progress = w.clamped(std::int64_t{w.progress} + amount);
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
    return w.interruptable && cancelAt > 0 && w.cancelChecks >= cancelAt;
}

MStatus MProgressWindow::endProgress()
{
    record("endProgress");
    Window& w = window();
    const bool wasStarted = w.started;
    w.reserved = false;
    w.started = false;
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

void resetProgressWindow()
{
    harness() = Harness();
    window() = Window();
}

} // namespace host
