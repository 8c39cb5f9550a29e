/*
 * Turns a status code into readable text, either as an MString or printed to standard error after
 * optional caller text.
 */
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <iostream>

namespace {

// A code outside the listed cases, such as an integer cast to MStatusCode, gives "(unknown
// status)".
const char* statusText(MStatus::MStatusCode code)
{
    switch (code) {
    case MStatus::kSuccess: return "(kSuccess): Success";
    case MStatus::kFailure: return "(kFailure): Unexpected Internal Failure";
    case MStatus::kInsufficientMemory: return "(kInsufficientMemory): Insufficient Memory";
    case MStatus::kInvalidParameter: return "(kInvalidParameter): Invalid Parameter";
    case MStatus::kLicenseFailure: return "(kLicenseFailure): License Failure";
    case MStatus::kUnknownParameter: return "(kUnknownParameter): Unknown Parameter";
    case MStatus::kNotImplemented: return "(kNotImplemented): Not Implemented";
    case MStatus::kNotFound: return "(kNotFound): Not Found";
    case MStatus::kEndOfFile: return "(kEndOfFile): End of File";
    }
    return "(unknown status)";
}

} // namespace

MString MStatus::errorString() const { return MString(statusText(code_)); }

// A null or empty text prints only the status, without the ": " prefix, and std::endl flushes the
// stream.
void MStatus::perror(const char* text) const
{
    if (text && *text)
        std::cerr << text << ": ";
    std::cerr << statusText(code_) << std::endl;
}

// Passes asChar(), so an empty MString takes the same no-prefix path.
void MStatus::perror(const MString& text) const { perror(text.asChar()); }
