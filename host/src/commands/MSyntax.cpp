/*
 * Records a command's syntax, which MArgParser later reads: flags with short and long names and up
 * to six argument types, positional argument types, the object format with its minimum and maximum
 * counts, and the query and edit modes. The name checks run in both directions. Enabling a mode
 * fails if a flag already uses that mode's names, and addFlag refuses a mode's names once the mode
 * is enabled, so in either call order no flag can shadow -q or -e.
 */
#include <maya/MString.h>
#include <maya/MSyntax.h>

#include <maya/MGlobal.h>

#include <string>

namespace {

// Valid types lie strictly between kNoArg and kLastArgType.
bool isArgType(MSyntax::MArgType type)
{
    return type > MSyntax::kNoArg && type < MSyntax::kLastArgType;
}

// A name needs a dash followed by at least one character, so "-" on its own is refused.
bool isFlagName(const char* name)
{
    return name && name[0] == '-' && name[1] != '\0';
}

bool isModeName(const std::string& name, bool edit)
{
    return edit ? name == "-e" || name == "-edit" : name == "-q" || name == "-query";
}

} // namespace

// Shows an error and returns false when any flag's short or long name is the mode's short or long
// name.
bool MSyntax::canEnable(bool edit) const
{
    for (const Flag& flag : flags_)
        if (isModeName(flag.shortName, edit) || isModeName(flag.longName, edit)) {
            MGlobal::displayError(MString(("cannot enable " + std::string(edit ? "edit" : "query") +
                                           " mode: flag " + flag.shortName + " uses its name").c_str()));
            return false;
        }
    return true;
}

MSyntax::Flag* MSyntax::findFlag(const char* name)
{
    if (!name)
        return nullptr;
    for (Flag& flag : flags_)
        if (flag.shortName == name || flag.longName == name)
            return &flag;
    return nullptr;
}

MStatus MSyntax::addFlag(const char* shortName, const char* longName, MArgType argType1,
                         MArgType argType2, MArgType argType3, MArgType argType4,
                         MArgType argType5, MArgType argType6)
{
    // The long name is optional: a null or empty long name is accepted and stored as empty text.
    if (!isFlagName(shortName) || (longName && *longName && !isFlagName(longName)))
        return MStatus::kInvalidParameter;
    const std::string names[] = {shortName, longName ? longName : ""};
    for (const std::string& name : names)
        if ((edit_ && isModeName(name, true)) || (query_ && isModeName(name, false)))
            return MStatus::kFailure;
    // New names are compared against both the short and long names of existing flags, so a new
    // short name "-n" clashes with an existing long name "-n" and gives kFailure.
    if (findFlag(shortName) || (longName && *longName && findFlag(longName)))
        return MStatus::kFailure;
    Flag flag;
    flag.shortName = shortName;
    flag.longName = longName ? longName : "";
    // Types are read until the first kNoArg, and anything after it is ignored. An invalid type
    // fails the whole call, and the flag is not added.
    for (MArgType type : {argType1, argType2, argType3, argType4, argType5, argType6}) {
        if (type == kNoArg)
            break;
        if (!isArgType(type))
            return MStatus::kInvalidParameter;
        flag.argTypes.push_back(type);
    }
    flags_.push_back(std::move(flag));
    return MStatus::kSuccess;
}

MStatus MSyntax::makeFlagMultiUse(const char* name)
{
    Flag* flag = findFlag(name);
    if (!flag)
        return MStatus::kFailure;
    flag->multiUse = true;
    return MStatus::kSuccess;
}

MStatus MSyntax::makeFlagQueryWithFullArgs(const char* name, bool queryArgsAreOptional)
{
    Flag* flag = findFlag(name);
    if (!flag)
        return MStatus::kFailure;
    flag->queryArgs = queryArgsAreOptional ? Flag::QueryArgs::optional : Flag::QueryArgs::required;
    return MStatus::kSuccess;
}

MStatus MSyntax::addArg(MArgType argType)
{
    if (!isArgType(argType))
        return MStatus::kInvalidParameter;
    commandArgs_.push_back(argType);
    return MStatus::kSuccess;
}

MStatus MSyntax::setObjectType(MObjectFormat format, unsigned int minimumObjects,
                               unsigned int maximumObjects)
{
    // A minimum above the maximum is refused, and the earlier format and counts are kept.
    if (format <= kInvalidObjectFormat || format >= kLastObjectFormat ||
        minimumObjects > maximumObjects)
        return MStatus::kInvalidParameter;
    objectFormat_ = format;
    minObjects_ = minimumObjects;
    maxObjects_ = maximumObjects;
    return MStatus::kSuccess;
}

MStatus MSyntax::setObjectType(MObjectFormat format, unsigned int minimumObjects)
{
    // Without a maximum, the object count has no upper bound.
    return setObjectType(format, minimumObjects, UINT_MAX);
}

void MSyntax::setMinObjects(unsigned int minimumObjects)
{
    // A minimum above the current maximum is ignored without any error.
    if (minimumObjects <= maxObjects_)
        minObjects_ = minimumObjects;
}

void MSyntax::setMaxObjects(unsigned int maximumObjects)
{
    // A maximum below the current minimum is ignored without any error.
    if (maximumObjects >= minObjects_)
        maxObjects_ = maximumObjects;
}

void MSyntax::useSelectionAsDefault(bool useSelection) { useSelectionAsDefault_ = useSelection; }
// When canEnable refuses, the mode stays disabled, even if it was enabled before.
void MSyntax::enableQuery(bool supportsQuery) { query_ = supportsQuery && canEnable(false); }
void MSyntax::enableEdit(bool supportsEdit) { edit_ = supportsEdit && canEnable(true); }
