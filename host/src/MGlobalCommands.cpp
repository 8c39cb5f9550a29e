// MGlobal::executeCommand: script text through the interpreter, with typed results.

#include <maya/MGlobal.h>

#include <host/Script.h>

namespace {

using Kind = host::CommandResult::Kind;

// Each call builds a fresh ScriptRunner for the whole text and returns its lastOutcome, which
// carries both the status and the typed result that the overloads below convert.
host::CommandOutcome execute(const MString& command, bool undoEnabled)
{
    host::ScriptRunner runner(nullptr, false, undoEnabled);
    runner.run(command.asChar());
    return runner.lastOutcome();
}

} // namespace

// The unnamed bool parameter is accepted and ignored by every overload in this file; only
// undoEnabled reaches the runner.
MStatus MGlobal::executeCommand(const MString& command, bool, bool undoEnabled)
{
    return execute(command, undoEnabled).status;
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool, bool undoEnabled)
{
    host::CommandOutcome outcome = execute(command, undoEnabled);
    // A failed status is passed straight through and result is left untouched.
    if (!outcome.status)
        return outcome.status;
    const host::CommandResult& r = outcome.result;
    // Only the first element of ints() or bools() is read, and a Bool becomes 1 or 0; a Double, a
    // String or any array kind is refused with kFailure rather than narrowed.
    if (r.kind() == Kind::Int)
        result = r.ints()[0];
    else if (r.kind() == Kind::Bool)
        result = r.bools()[0] ? 1 : 0;
    else
        return MStatus::kFailure;
    return MStatus::kSuccess;
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool, bool undoEnabled)
{
    host::CommandOutcome outcome = execute(command, undoEnabled);
    if (!outcome.status)
        return outcome.status;
    const host::CommandResult& r = outcome.result;
    // Accepts a Double, an Int, or a Bool as 1.0 or 0.0; array kinds are refused even when they
    // hold one element.
    if (r.kind() == Kind::Double)
        result = r.doubles()[0];
    else if (r.kind() == Kind::Int)
        result = r.ints()[0];
    else if (r.kind() == Kind::Bool)
        result = r.bools()[0] ? 1 : 0;
    else
        return MStatus::kFailure;
    return MStatus::kSuccess;
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool, bool undoEnabled)
{
    host::CommandOutcome outcome = execute(command, undoEnabled);
    if (!outcome.status)
        return outcome.status;
    // Every kind is accepted here: the result's text() form is what comes back.
    result = outcome.result.text().c_str();
    return MStatus::kSuccess;
}

MStatus MGlobal::executeCommand(const MString& command, MIntArray& result, bool, bool undoEnabled)
{
    host::CommandOutcome outcome = execute(command, undoEnabled);
    if (!outcome.status)
        return outcome.status;
    const host::CommandResult& r = outcome.result;
    MIntArray values;
    // Single values and arrays both give an array, so an Int result of 5 becomes [5]; Bools become
    // 1 and 0, and doubles are refused rather than rounded.
    if (r.kind() == Kind::Int || r.kind() == Kind::IntArray)
        for (int value : r.ints())
            values.append(value);
    else if (r.kind() == Kind::Bool || r.kind() == Kind::BoolArray)
        for (bool value : r.bools())
            values.append(value ? 1 : 0);
    else
        return MStatus::kFailure;
    // Values are collected in a local first, so result stays unchanged when the kind is refused.
    result = values;
    return MStatus::kSuccess;
}

MStatus MGlobal::executeCommand(const MString& command, MDoubleArray& result, bool,
                                bool undoEnabled)
{
    host::CommandOutcome outcome = execute(command, undoEnabled);
    if (!outcome.status)
        return outcome.status;
    const host::CommandResult& r = outcome.result;
    MDoubleArray values;
    // Ints widen to double, but Bool kinds are refused here, unlike the scalar double overload.
    if (r.kind() == Kind::Double || r.kind() == Kind::DoubleArray)
        for (double value : r.doubles())
            values.append(value);
    else if (r.kind() == Kind::Int || r.kind() == Kind::IntArray)
        for (int value : r.ints())
            values.append(value);
    else
        return MStatus::kFailure;
    result = values;
    return MStatus::kSuccess;
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool,
                                bool undoEnabled)
{
    host::CommandOutcome outcome = execute(command, undoEnabled);
    if (!outcome.status)
        return outcome.status;
    const host::CommandResult& r = outcome.result;
    MStringArray values;
    // Only string kinds are accepted; numbers are not turned into text, unlike the MString
    // overload.
    if (r.kind() == Kind::String || r.kind() == Kind::StringArray)
        for (const std::string& value : r.strings())
            values.append(MString(value.c_str()));
    else
        return MStatus::kFailure;
    result = values;
    return MStatus::kSuccess;
}
