/*
 * Sends info, warning and error messages to host::recordOutput, tagged with the matching
 * OutputKind.
 */
#include <maya/MGlobal.h>
#include <maya/MString.h>

#include <host/Output.h>

namespace {

// Copies message.length() characters starting at asChar(), so the copy does not stop at a zero
// byte.
std::string text(const MString& message) { return std::string(message.asChar(), message.length()); }

} // namespace

void MGlobal::displayInfo(const MString& message)
{
    host::recordOutput(host::OutputKind::Info, text(message));
}

void MGlobal::displayWarning(const MString& message)
{
    host::recordOutput(host::OutputKind::Warning, text(message));
}

void MGlobal::displayError(const MString& message)
{
    host::recordOutput(host::OutputKind::Error, text(message));
}
