// MGlobal::executeCommand: script text through the interpreter, with typed results.

#include <maya/MGlobal.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <host/Script.h>

namespace {

using Kind = host::CommandResult::Kind;

// A new ScriptRunner ends statements at a semicolon or at the end of the text and reports the
// outcome of the last statement run.
host::CommandOutcome execute(const MString& command, bool undoEnabled)
{
    host::ScriptRunner runner(nullptr, false, undoEnabled);
    runner.run(command.asChar(), host::StatementEnds::AtSemicolonOrEnd);
    return runner.lastOutcome();
}

// Runs the command and hands its result to take, which returns false for a result of a type it
// cannot give (then nothing is assigned).
template <typename Take>
MStatus executeWith(const MString& command, bool undoEnabled, Take take)
{
    host::CommandOutcome outcome = execute(command, undoEnabled);
    // When the command fails, its status is returned and the caller's result is left untouched.
    if (!outcome.status)
        return outcome.status;
    return take(outcome.result) ? MStatus::kSuccess : MStatus::kFailure;
}

// The result's numbers (ints, booleans as 0/1, doubles when allowed), or false.
bool numbers(const host::CommandResult& r, bool allowDoubles, std::vector<double>& out)
{
    // Booleans become 0 or 1, so {true, false} gives {1, 0}. A Double result with allowDoubles
    // false returns false, which makes the integer overloads refuse doubles rather than truncate
    // them.
    if (r.kind() == Kind::Int || r.kind() == Kind::IntArray)
        out.assign(r.ints().begin(), r.ints().end());
    else if (r.kind() == Kind::Bool || r.kind() == Kind::BoolArray)
        out.assign(r.bools().begin(), r.bools().end());
    else if (allowDoubles && (r.kind() == Kind::Double || r.kind() == Kind::DoubleArray))
        out = r.doubles();
    else
        return false;
    return true;
}

} // namespace

MStatus MGlobal::executeCommand(const MString& command, bool, bool undoEnabled)
{
    return execute(command, undoEnabled).status;
}

MStatus MGlobal::executeCommand(const MString& command, int& result, bool, bool undoEnabled)
{
    return executeWith(command, undoEnabled, [&](const host::CommandResult& r) {
        std::vector<double> values;
        // Only a scalar Int or Bool result is accepted; arrays and doubles give kFailure.
        if (r.isArray() || !numbers(r, false, values))
            return false;
        result = static_cast<int>(values[0]);
        return true;
    });
}

MStatus MGlobal::executeCommand(const MString& command, double& result, bool, bool undoEnabled)
{
    return executeWith(command, undoEnabled, [&](const host::CommandResult& r) {
        std::vector<double> values;
        if (r.isArray() || !numbers(r, true, values))
            return false;
        result = values[0];
        return true;
    });
}

MStatus MGlobal::executeCommand(const MString& command, MString& result, bool, bool undoEnabled)
{
    return executeWith(command, undoEnabled, [&](const host::CommandResult& r) {
        // Any result kind is accepted here, taken through its text form.
        result = r.text().c_str();
        return true;
    });
}

MStatus MGlobal::executeCommand(const MString& command, MIntArray& result, bool, bool undoEnabled)
{
    return executeWith(command, undoEnabled, [&](const host::CommandResult& r) {
        std::vector<double> values;
        // Scalars and arrays of ints or booleans are both accepted, but doubles are not.
        if (!numbers(r, false, values))
            return false;
        result.clear();
        for (double value : values)
            result.append(static_cast<int>(value));
        return true;
    });
}

MStatus MGlobal::executeCommand(const MString& command, MDoubleArray& result, bool,
                                bool undoEnabled)
{
    return executeWith(command, undoEnabled, [&](const host::CommandResult& r) {
        std::vector<double> values;
        if (!numbers(r, true, values))
            return false;
        result.clear();
        for (double value : values)
            result.append(value);
        return true;
    });
}

MStatus MGlobal::executeCommand(const MString& command, MStringArray& result, bool,
                                bool undoEnabled)
{
    return executeWith(command, undoEnabled, [&](const host::CommandResult& r) {
        // Only string results are accepted; numbers are not turned into text.
        if (r.kind() != Kind::String && r.kind() != Kind::StringArray)
            return false;
        result.clear();
        for (const std::string& value : r.strings())
            result.append(MString(value.c_str()));
        return true;
    });
}
