#pragma once
// The arguments of one command invocation, in order. Each entry keeps its token text and kind
// (flag, number, string, name, brace list) and, when a structured caller built the list, the role
// it gave the entry (flag, argument or object), which the argument parser follows.

#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MTypes.h>

#include <string>
#include <vector>

class MString;
class MStringArray;

namespace host {

enum class ArgKind { Flag, Number, String, Word, List, Bool };
enum class ArgRole { Unknown, Flag, Argument, Object };

struct ArgItem {
    ArgKind kind = ArgKind::Word;
    std::string text; // a Bool item holds "true" or "false"
};

struct ArgEntry {
    ArgKind kind = ArgKind::Word;
    ArgRole role = ArgRole::Unknown;
    std::string text;           // empty for a list
    std::vector<ArgItem> items; // the items of a list
};

class ArgListAccess;

} // namespace host

class MArgList {
public:
    static const unsigned int kInvalidArgIndex;

    MArgList() = default;

    unsigned int length(MStatus* status = nullptr) const;

    // Conversions follow the parser's rules: integers are whole decimal numbers in range,
    // booleans are true/false/on/off/yes/no/1/0; a list or a token that does not convert fails.
    int asInt(unsigned int index, MStatus* status = nullptr) const;
    double asDouble(unsigned int index, MStatus* status = nullptr) const;
    bool asBool(unsigned int index, MStatus* status = nullptr) const;
    MString asString(unsigned int index, MStatus* status = nullptr) const;

    // Read the brace list at index and move index past it; anything else fails, index unchanged.
    MStringArray asStringArray(unsigned int& index, MStatus* status = nullptr) const;
    MIntArray asIntArray(unsigned int& index, MStatus* status = nullptr) const;
    MDoubleArray asDoubleArray(unsigned int& index, MStatus* status = nullptr) const;

    // Index of the first entry spelled as either name, or kInvalidArgIndex.
    unsigned int flagIndex(const char* shortFlag, const char* longFlag = nullptr) const;

    MStatus addArg(int value);
    MStatus addArg(double value);
    MStatus addArg(bool value);
    MStatus addArg(const MString& value);
    // Without this overload a literal would become a bool.
    MStatus addArg(const char* value);

private:
    friend class host::ArgListAccess;
    std::vector<host::ArgEntry> entries_;
};
