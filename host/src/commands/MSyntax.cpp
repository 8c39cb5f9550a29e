#include <maya/MSyntax.h>

namespace {

bool isArgType(MSyntax::MArgType type)
{
    return type > MSyntax::kNoArg && type < MSyntax::kLastArgType;
}

} // namespace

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
    if (!shortName || !*shortName)
        return MStatus::kInvalidParameter;
    if (findFlag(shortName) || (longName && findFlag(longName)))
        return MStatus::kFailure;
    Flag flag;
    flag.shortName = shortName;
    flag.longName = longName ? longName : "";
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

MStatus MSyntax::makeFlagQueryWithFullArgs(const char* name, bool queryWithFullArgs)
{
    Flag* flag = findFlag(name);
    if (!flag)
        return MStatus::kFailure;
    flag->queryWithFullArgs = queryWithFullArgs;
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
    if (format <= kInvalidObjectFormat || format >= kLastObjectFormat ||
        minimumObjects > maximumObjects)
        return MStatus::kInvalidParameter;
    objectFormat_ = format;
    minObjects_ = minimumObjects;
    maxObjects_ = maximumObjects;
    return MStatus::kSuccess;
}

MStatus MSyntax::setMinObjects(unsigned int minimumObjects)
{
    if (minimumObjects > maxObjects_)
        return MStatus::kInvalidParameter;
    minObjects_ = minimumObjects;
    return MStatus::kSuccess;
}

MStatus MSyntax::setMaxObjects(unsigned int maximumObjects)
{
    if (maximumObjects < minObjects_)
        return MStatus::kInvalidParameter;
    maxObjects_ = maximumObjects;
    return MStatus::kSuccess;
}

void MSyntax::useSelectionAsDefault(bool useSelection) { useSelectionAsDefault_ = useSelection; }
void MSyntax::enableQuery(bool supportsQuery) { query_ = supportsQuery; }
void MSyntax::enableEdit(bool supportsEdit) { edit_ = supportsEdit; }
