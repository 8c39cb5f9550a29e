/*
 * Keeps one process-wide log of output records behind a single mutex, with a verbose switch that
 * echoes each new record to stderr in script editor form and counted mute scopes that drop records
 * while any is open. Readers get a copy of all records, the count, or the records from an index
 * on, so noting outputRecordCount() before an action and passing it to outputRecordsSince()
 * afterwards yields just that action's output. StreamCapture swaps a stream's buffer for a string
 * buffer for its own lifetime.
 */
#include <host/Output.h>

#include <iostream>
#include <mutex>
#include <sstream>

namespace host {
namespace {

struct OutputLog {
    std::mutex mutex;
    std::vector<OutputRecord> records;
    bool verbose = false;
    // A count rather than a flag, so with nested mutes recording resumes only when the outermost
    // one ends.
    int muted = 0; // open OutputMute scopes
};

OutputLog& outputLog()
{
    // Built on first use; C++ makes that first initialisation happen once even when threads race
    // to it.
    static OutputLog log;
    return log;
}

} // namespace

void recordOutput(OutputKind kind, const std::string& text)
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.muted > 0)
        return;
    // While muted, records are dropped, not held back for later.
    log.records.push_back({kind, text});
    if (log.verbose)
        std::cerr << scriptEditorLine(log.records.back()) << '\n';
}

std::vector<OutputRecord> outputRecords()
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.records;
}

size_t outputRecordCount()
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.records.size();
}

std::vector<OutputRecord> outputRecordsSince(size_t first)
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    // An index at or past the end, such as one taken before clearOutput(), gives an empty list
    // instead of reading out of range.
    if (first >= log.records.size())
        return {};
    return std::vector<OutputRecord>(log.records.begin() + static_cast<std::ptrdiff_t>(first),
                                     log.records.end());
}

OutputMute::OutputMute()
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    ++log.muted;
}

OutputMute::~OutputMute()
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    --log.muted;
}

void clearOutput()
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.records.clear();
}

void setOutputVerbose(bool verbose)
{
    OutputLog& log = outputLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    log.verbose = verbose;
}

std::string scriptEditorLine(const OutputRecord& record)
{
    switch (record.kind) {
    case OutputKind::Warning: return "// Warning: " + record.text + " //";
    case OutputKind::Error: return "// Error: " + record.text + " //";
    case OutputKind::Info: break;
    }
    return record.text;
}

// rdbuf installs the string buffer and returns the old one, which the destructor puts back; two
// captures on one stream must end in reverse order.
StreamCapture::StreamCapture(std::ostream& stream)
    : stream_(stream), buffer_(new std::stringbuf), previous_(stream.rdbuf(buffer_.get()))
{
}

StreamCapture::~StreamCapture() { stream_.rdbuf(previous_); }

std::string StreamCapture::text() const { return buffer_->str(); }

} // namespace host
