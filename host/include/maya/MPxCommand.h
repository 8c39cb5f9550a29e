#pragma once
// The base of every command. The host creates a command for each invocation, calls doIt, and
// then keeps it on the undo queue (when it is undoable) or deletes it.
// The result functions are static: they act on the command being executed, whichever object
// calls them; results set while undoing or redoing are dropped.

#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <string>

class MString;
class MStringArray;

namespace host {
class CommandAccess;
}

class MPxCommand {
public:
    MPxCommand() = default;
    virtual ~MPxCommand() = default;

    virtual MStatus doIt(const MArgList& args) = 0;
    virtual MStatus undoIt() { return MStatus::kSuccess; }
    virtual MStatus redoIt() { return MStatus::kSuccess; }
    // Asked after a successful doIt.
    virtual bool isUndoable() const { return false; }
    // True when a syntax was registered with the command.
    virtual bool hasSyntax() const;

    // The syntax registered with this command.
    MSyntax syntax() const;

    static void setResult(bool value);
    static void setResult(int value);
    // An int result, as in Maya (scripts have no unsigned type).
    static void setResult(unsigned int value);
    static void setResult(double value);
    static void setResult(const MString& value);
    // Maya has const char* forms; here a literal fails to build (stricter, never different).
    // Pass an MString.
    static void setResult(const char* value) = delete;
    static void setResult(const MIntArray& values);
    static void setResult(const MDoubleArray& values);
    static void setResult(const MStringArray& values);
    static void appendToResult(bool value);
    static void appendToResult(int value);
    static void appendToResult(double value);
    static void appendToResult(const MString& value);
    static void appendToResult(const char* value) = delete;
    // Each string in order.
    static void appendToResult(const MStringArray& values);
    static void clearResult();

    static void displayInfo(const MString& message);
    static void displayWarning(const MString& message);
    static void displayError(const MString& message);

private:
    friend class host::CommandAccess;
    std::string commandName_;
};
