/*
 * A status is a single code, and only kSuccess counts as success: the explicit bool conversion is
 * true just for kSuccess and error() is its inverse, so `if (!status) return status;` passes any
 * other code straight back to the caller. Comparisons with a bare code or with another MStatus
 * look at the code alone. errorString and perror turn the code into text. The CHECK_MSTATUS macros
 * build on error() and perror to log a failed call with the caller's file and line, and optionally
 * return.
 */
#pragma once
// Result of a host call: a status code with Maya's values. Default is success.

#include <maya/MIOStream.h>
#include <maya/MTypes.h>

#include <iostream> // the CHECK_MSTATUS macros print to std::cerr

class MString;

class MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure = 1,
        kInsufficientMemory = 2,
        kInvalidParameter = 3,
        kLicenseFailure = 4,
        kUnknownParameter = 5,
        kNotImplemented = 6,
        kNotFound = 7,
        kEndOfFile = 8,
    };

    MStatus() = default;
    // Implicit on purpose, so a function returning MStatus can write `return MStatus::kSuccess;`
    // or hand a bare code to a status parameter.
    MStatus(MStatusCode code) : code_(code) {}

    // Explicit, so a status works in `if (status)` and `if (!status)` but never turns into a
    // number in arithmetic or an int comparison.
    explicit operator bool() const { return code_ == kSuccess; }
    bool error() const { return code_ != kSuccess; }
    MStatusCode statusCode() const { return code_; }

    bool operator==(MStatusCode code) const { return code_ == code; }
    bool operator!=(MStatusCode code) const { return code_ != code; }
    bool operator==(const MStatus& other) const { return code_ == other.code_; }
    bool operator!=(const MStatus& other) const { return code_ != other.code_; }

    // "(kFailure): Unexpected Internal Failure" and the like.
    MString errorString() const;
    // Prints text, ": " when text is not empty, errorString() and a newline to std::cerr.
    void perror(const char* text = "") const;
    void perror(const MString& text) const;

private:
    MStatusCode code_ = kSuccess;
};

// The argument is evaluated once into _checkStatus, so a call passed here runs a single time. The
// do-while(0) makes the macro one statement that fits an unbraced if/else, and __FILE__/__LINE__
// name the place where the macro is used. Execution continues after the message.
#define CHECK_MSTATUS(status)                                                              \
    do {                                                                                   \
        MStatus _checkStatus = (status);                                                   \
        if (_checkStatus.error()) {                                                        \
            std::cerr << "\nAPI error detected in " << __FILE__ << " at line " << __LINE__ \
                      << std::endl;                                                        \
            _checkStatus.perror("");                                                       \
        }                                                                                  \
    } while (0)

// Same as CHECK_MSTATUS, but on error it returns retVal from the enclosing function; retVal is
// evaluated only in that case.
#define CHECK_MSTATUS_AND_RETURN(status, retVal)                                           \
    do {                                                                                   \
        MStatus _checkStatus = (status);                                                   \
        if (_checkStatus.error()) {                                                        \
            std::cerr << "\nAPI error detected in " << __FILE__ << " at line " << __LINE__ \
                      << std::endl;                                                        \
            _checkStatus.perror("");                                                       \
            return (retVal);                                                               \
        }                                                                                  \
    } while (0)

// On error the status expression is evaluated a second time to give the return value; with a plain
// status variable, the usual argument, both give the same code.
#define CHECK_MSTATUS_AND_RETURN_IT(status) CHECK_MSTATUS_AND_RETURN((status), (status))
