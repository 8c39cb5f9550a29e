/*
 * Owns the message string, so what stays valid while the exception lives.
 */
#include "core/SkinLayerException.h"

#include <utility>

SkinLayerException::SkinLayerException(std::string message) : message(std::move(message)) {}

SkinLayerException::~SkinLayerException() = default;

const char* SkinLayerException::what() const noexcept
{
    return message.c_str();
}
