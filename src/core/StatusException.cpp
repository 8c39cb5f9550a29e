/*
 * Carries an MStatus together with a message. reportingErrors runs a command body and turns any
 * escaping standard exception into a displayed error and a failed status.
 */
#include "core/StatusException.h"

#include <maya/MGlobal.h>

StatusException::StatusException(const MStatus& status, const char* message)
    : std::runtime_error(message), status(status), message(message)
{
}

StatusException::~StatusException() = default;

void throwStatusException(const char* message, const MStatus& status)
{
    throw StatusException(status, message);
}

MStatus reportingErrors(const std::function<MStatus()>& body)
{
    try {
        return body();
    } catch (const StatusException& error) {
        MGlobal::displayError(error.what());
        // The carried status is returned, so its own error code is kept.
        return error.getStatus();
    } catch (const std::exception& error) {
        MGlobal::displayError(error.what());
        return MStatus::kFailure;
    }
}
