#pragma once
// Refusal of a weight container operation on invalid input (an unmapped influence, a value array
// of the wrong length). The container checks before it writes, so a refused call changes nothing.

#include <exception>
#include <string>

class SkinLayerException : public std::exception {
public:
    explicit SkinLayerException(std::string message);
    ~SkinLayerException() override;

    // The message, so that whoever reports the error reports what was wrong.
    const char* what() const noexcept override;

    std::string message;
};
