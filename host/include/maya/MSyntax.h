#pragma once
// The declared shape of a command line: flags with their argument types, positional arguments,
// the kind and number of objects, and whether the built-in query and edit modes exist.
// Flag names start with a dash and are matched exactly. In query mode a flag takes no arguments
// unless makeFlagQueryWithFullArgs was called for it.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <climits>
#include <string>
#include <vector>

class MArgParser;
namespace host {
class SyntaxAccess;
}

class MSyntax {
public:
    enum MArgType {
        kInvalidArgType,
        kNoArg,
        kBoolean,
        kLong,
        kDouble,
        kString,
        kUnsigned,
        kDistance,
        kAngle,
        kTime,
        kSelectionItem,
        kLastArgType
    };
    enum MObjectFormat { kInvalidObjectFormat, kNone, kStringObjects, kSelectionList, kLastObjectFormat };

    MSyntax() = default;

    // A name without its leading dash: kInvalidParameter. A name already used by another flag
    // (short or long), or "-e"/"-edit" once edit mode is enabled ("-q"/"-query" once query mode
    // is): kFailure. A refused flag is not added.
    MStatus addFlag(const char* shortName, const char* longName, MArgType argType1 = kNoArg,
                    MArgType argType2 = kNoArg, MArgType argType3 = kNoArg,
                    MArgType argType4 = kNoArg, MArgType argType5 = kNoArg,
                    MArgType argType6 = kNoArg);
    MStatus makeFlagMultiUse(const char* flag);
    // In query mode the flag takes its arguments too: they may be left out when
    // queryArgsAreOptional, else they are required. An unknown flag: kFailure.
    MStatus makeFlagQueryWithFullArgs(const char* flag, bool queryArgsAreOptional);

    // A positional command argument; all of them come after the flags and before any objects.
    MStatus addArg(MArgType argType);

    // Without a maximum, any number of objects from the minimum on.
    MStatus setObjectType(MObjectFormat format, unsigned int minimumObjects = 0);
    MStatus setObjectType(MObjectFormat format, unsigned int minimumObjects, unsigned int maximumObjects);
    // A minimum above the maximum (a maximum below the minimum) changes nothing.
    void setMinObjects(unsigned int minimumObjects);
    void setMaxObjects(unsigned int maximumObjects);
    // With no objects on the command line, the active selection is used.
    void useSelectionAsDefault(bool useSelection = false);

    // The built-in "-q"/"-query" and "-e"/"-edit". Enabling a mode while a user flag has one of its
    // names leaves the mode off and logs an error.
    void enableQuery(bool supportsQuery = true);
    void enableEdit(bool supportsEdit = true);

private:
    friend class MArgDatabase;
    friend class MArgParser;
    friend class host::SyntaxAccess; // help shows the declared flags
    struct Flag {
        std::string shortName;
        std::string longName;
        std::vector<MArgType> argTypes;
        enum class QueryArgs { none, optional, required };
        bool multiUse = false;
        QueryArgs queryArgs = QueryArgs::none;
    };
    Flag* findFlag(const char* name);
    // False (with an error record) when a user flag holds one of the mode's names.
    bool canEnable(bool edit) const;

    std::vector<Flag> flags_;
    std::vector<MArgType> commandArgs_;
    MObjectFormat objectFormat_ = kNone;
    unsigned int minObjects_ = 0;
    unsigned int maxObjects_ = UINT_MAX;
    bool useSelectionAsDefault_ = false;
    bool query_ = false;
    bool edit_ = false;
};
