#pragma once
// Conversions of command-line values, shared by MArgList and the argument parser.
// kBoolean: true/false/on/off/yes/no/1/0 in any case. kLong: a whole decimal number in the
// signed 32-bit range. kUnsigned: 0 to 4294967295, no sign but '+'. kDouble: a decimal number,
// or nan/inf/infinity with an optional sign. A Bool entry (from addArg(bool)) converts to 1/0.
// Nothing converts a list except the array readers.

#include <maya/MArgList.h>
#include <maya/MSyntax.h>

#include <optional>
#include <string>

namespace host {

std::optional<bool> toBool(ArgKind kind, const std::string& text);
std::optional<int> toInt(ArgKind kind, const std::string& text);
std::optional<unsigned int> toUnsigned(ArgKind kind, const std::string& text);
std::optional<double> toDouble(ArgKind kind, const std::string& text);

template <typename Value>
std::optional<Value> convert(const ArgEntry& entry);
template <>
inline std::optional<bool> convert<bool>(const ArgEntry& e)
{
    return e.kind == ArgKind::List ? std::nullopt : toBool(e.kind, e.text);
}
template <>
inline std::optional<int> convert<int>(const ArgEntry& e)
{
    return e.kind == ArgKind::List ? std::nullopt : toInt(e.kind, e.text);
}
template <>
inline std::optional<unsigned int> convert<unsigned int>(const ArgEntry& e)
{
    return e.kind == ArgKind::List ? std::nullopt : toUnsigned(e.kind, e.text);
}
template <>
inline std::optional<double> convert<double>(const ArgEntry& e)
{
    return e.kind == ArgKind::List ? std::nullopt : toDouble(e.kind, e.text);
}
template <>
inline std::optional<std::string> convert<std::string>(const ArgEntry& e)
{
    if (e.kind == ArgKind::List)
        return std::nullopt;
    return e.text;
}

// True when the entry is a valid value of the syntax type.
bool fitsType(const ArgEntry& entry, MSyntax::MArgType type);
// "an integer", "a number", ... for messages.
const char* describeType(MSyntax::MArgType type);
// The entry as a message shows it: "\"abc\"", or "a list".
std::string showValue(const ArgEntry& entry);

// The shortest text that reads back as the same double.
std::string doubleText(double value);

} // namespace host
