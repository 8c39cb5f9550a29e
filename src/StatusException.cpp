/*
 * An exception that carries an MStatus together with its message; throwStatusException builds one
 * and throws it.
 */
#include "StatusException.h"

StatusException::StatusException(const MStatus& status, const char* message)
    : std::runtime_error(message), status(status), message(message)
{
}

StatusException::~StatusException() = default;

void throwStatusException(const char* message, const MStatus& status)
{
    throw StatusException(status, message);
}
