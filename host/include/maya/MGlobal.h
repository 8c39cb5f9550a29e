#pragma once
// Application-wide services. Messages go to the script output as records of their kind with
// the exact text given.

#include <maya/MString.h>

class MGlobal {
public:
    static void displayInfo(const MString& message);
    static void displayWarning(const MString& message);
    static void displayError(const MString& message);
};
