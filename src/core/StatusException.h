#pragma once
// The error that the plug-in's own code throws when a host call fails or an argument is refused.
// It carries the host status that command bodies and entry points hand back to Maya, and a short
// context text (what() returns it). Thrown by value, caught by reference.

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <functional>
#include <stdexcept>

class StatusException : public std::runtime_error {
public:
    StatusException(const MStatus& status, const char* message);
    ~StatusException() override;

    MStatus getStatus() const { return status; }

    MStatus status;
    MString message;
};

// Always throws StatusException(status, message).
[[noreturn]] void throwStatusException(const char* message, const MStatus& status);

// Throws StatusException(status, message) when status is not a success.
inline void CHECK_STATUS(const char* message, const MStatus& status)
{
    if (status.error())
        throwStatusException(message, status);
}

// Runs a command body and returns its status; an exception it throws is shown on the script output
// as an error and its status (kFailure for one that is not a StatusException) returned instead, so
// that nothing reaches the host.
MStatus reportingErrors(const std::function<MStatus()>& body);
