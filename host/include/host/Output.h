#pragma once
// The captured script output: every MGlobal::display* call becomes a record of its kind and its
// exact text, in call order. Tests and hostsh read the records back; std::cout and std::cerr can
// be captured for a scope.

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class OutputKind { Info, Warning, Error };

struct OutputRecord {
    OutputKind kind;
    std::string text;

    bool operator==(const OutputRecord& other) const
    {
        return kind == other.kind && text == other.text;
    }
};

void recordOutput(OutputKind kind, const std::string& text);
std::vector<OutputRecord> outputRecords();
// For readers that print as they go: the number of records so far, and the records from index
// `first` on (none when the log was cleared below `first`).
size_t outputRecordCount();
std::vector<OutputRecord> outputRecordsSince(size_t first);
void clearOutput();
// While one lives, new records are dropped: for the host's own second run of code whose messages
// were already given once (a plug-in value written again when a scene is saved).
class OutputMute {
public:
    OutputMute();
    ~OutputMute();
    OutputMute(const OutputMute&) = delete;
    OutputMute& operator=(const OutputMute&) = delete;
};
// When on, each new record is also printed to std::cerr in script-editor form.
void setOutputVerbose(bool verbose);

// Script-editor form: "// Warning: TEXT //", "// Error: TEXT //", information as the bare text.
std::string scriptEditorLine(const OutputRecord& record);

// Redirects a stream (std::cout, std::cerr) into a string from construction to destruction.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string text() const;

private:
    std::ostream& stream_;
    std::unique_ptr<std::stringbuf> buffer_;
    std::streambuf* previous_;
};

} // namespace host
