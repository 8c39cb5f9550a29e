#pragma once
// The declared shape of a command line: flags with their argument types, positional arguments,
// the kind and number of objects, and whether the built-in query and edit modes exist.
// Flag names are stored as given (normally with the leading dash) and matched exactly.

#include <maya/MStatus.h>

#include <climits>
#include <string>
#include <vector>

class MArgParser;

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

    // A name already used by another flag (short or long) fails and adds nothing.
    MStatus addFlag(const char* shortName, const char* longName, MArgType argType1 = kNoArg,
                    MArgType argType2 = kNoArg, MArgType argType3 = kNoArg,
                    MArgType argType4 = kNoArg, MArgType argType5 = kNoArg,
                    MArgType argType6 = kNoArg);
    MStatus makeFlagMultiUse(const char* flag);
    // In query mode this flag's arguments become required instead of optional.
    MStatus makeFlagQueryWithFullArgs(const char* flag, bool queryWithFullArgs);

    // A positional command argument; all of them come after the flags and before any objects.
    MStatus addArg(MArgType argType);

    MStatus setObjectType(MObjectFormat format, unsigned int minimumObjects = 0,
                          unsigned int maximumObjects = UINT_MAX);
    MStatus setMinObjects(unsigned int minimumObjects);
    MStatus setMaxObjects(unsigned int maximumObjects);
    // With no objects on the command line, the active selection is used.
    void useSelectionAsDefault(bool useSelection);

    // "-q"/"-query" and "-e"/"-edit". Once either mode is enabled, the bare "-q" and "-e" always
    // mean the modes; a user flag of the same short name is then reached by its long name.
    void enableQuery(bool supportsQuery = true);
    void enableEdit(bool supportsEdit = true);

private:
    friend class MArgParser;
    struct Flag {
        std::string shortName;
        std::string longName;
        std::vector<MArgType> argTypes;
        bool multiUse = false;
        bool queryWithFullArgs = false;
    };
    Flag* findFlag(const char* name);

    std::vector<Flag> flags_;
    std::vector<MArgType> commandArgs_;
    MObjectFormat objectFormat_ = kNone;
    unsigned int minObjects_ = 0;
    unsigned int maxObjects_ = UINT_MAX;
    bool useSelectionAsDefault_ = false;
    bool query_ = false;
    bool edit_ = false;
};
