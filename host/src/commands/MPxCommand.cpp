/*
 * Implements MPxCommand's result and message calls on top of the host. Results go to the current
 * command result from host::currentResult, and every set, append or clear call does nothing while
 * that pointer is null. Syntax queries look up the command registered under commandName_ each time
 * they are called. The display calls forward to MGlobal.
 */
#include <maya/MPxCommand.h>

#include <maya/MGlobal.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include "commands/CommandContext.h"

namespace {

template <typename Value>
void setCurrent(const Value& value)
{
    if (host::CommandResult* result = host::currentResult())
        result->set(value);
}

template <typename Value>
void appendCurrent(const Value& value)
{
    if (host::CommandResult* result = host::currentResult())
        result->append(value);
}

// Copies the Maya array's elements, in order, into a std::vector that CommandResult::set can take.
template <typename Array, typename Value>
std::vector<Value> toVector(const Array& array)
{
    std::vector<Value> values;
    values.reserve(array.length());
    for (unsigned int i = 0; i < array.length(); ++i)
        values.push_back(array[i]);
    return values;
}

} // namespace

bool MPxCommand::hasSyntax() const
{
    const host::CommandEntry* entry = host::findCommand(commandName_);
    return entry && entry->hasSyntax;
}

MSyntax MPxCommand::syntax() const
{
    const host::CommandEntry* entry = host::findCommand(commandName_);
    // When no command is registered under the name, a default-constructed MSyntax is returned.
    return entry ? entry->syntax : MSyntax();
}

void MPxCommand::setResult(bool value) { setCurrent(value); }
void MPxCommand::setResult(int value) { setCurrent(value); }
void MPxCommand::setResult(unsigned int value) { setCurrent(static_cast<int>(value)); }
void MPxCommand::setResult(double value) { setCurrent(value); }
void MPxCommand::setResult(const MString& value) { setCurrent(std::string(value.asChar())); }
void MPxCommand::setResult(const MIntArray& values) { setCurrent(toVector<MIntArray, int>(values)); }

void MPxCommand::setResult(const MDoubleArray& values)
{
    setCurrent(toVector<MDoubleArray, double>(values));
}

void MPxCommand::setResult(const MStringArray& values)
{
    std::vector<std::string> texts;
    for (unsigned int i = 0; i < values.length(); ++i)
        texts.push_back(values[i].asChar());
    setCurrent(texts);
}

void MPxCommand::appendToResult(bool value) { appendCurrent(value); }
void MPxCommand::appendToResult(int value) { appendCurrent(value); }
void MPxCommand::appendToResult(double value) { appendCurrent(value); }
void MPxCommand::appendToResult(const MString& value) { appendCurrent(std::string(value.asChar())); }

// Appends each string separately through the MString overload, so a null current result is checked
// once per element.
void MPxCommand::appendToResult(const MStringArray& values)
{
    for (unsigned int i = 0; i < values.length(); ++i)
        appendToResult(values[i]);
}

void MPxCommand::clearResult()
{
    if (host::CommandResult* result = host::currentResult())
        result->clear();
}

void MPxCommand::displayInfo(const MString& message) { MGlobal::displayInfo(message); }
void MPxCommand::displayWarning(const MString& message) { MGlobal::displayWarning(message); }
void MPxCommand::displayError(const MString& message) { MGlobal::displayError(message); }
