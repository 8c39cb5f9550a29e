/*
 * Parses a command's argument list against an MSyntax when the parser is built, sorting the
 * entries into flag uses, positional command arguments and objects, and shows any refusal as an
 * error prefixed with the running command's name. Parsing runs in passes: the whole list is first
 * scanned for the query and edit flags, because query mode decides how many arguments each flag
 * takes. Then the leading flags are consumed, then exactly the syntax's number of command
 * arguments, then every remaining entry as an object, and finally the object count is checked. If
 * parsing fails, all parsed state is dropped, so the accessors answer as if nothing was given. The
 * typed getters share one read path that converts a stored entry with host::convert. Their status
 * separates an undeclared flag (kInvalidParameter) from a flag that was not given or an argument
 * index that is out of range (kFailure).
 */
#include <maya/MArgParser.h>

#include <maya/MGlobal.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include "commands/ArgConvert.h"
#include "commands/ArgListAccess.h"
#include "commands/CommandContext.h"
#include "commands/ShownText.h"

#include <optional>

namespace {

bool isModeName(const std::string& text, const char* shortName, const char* longName)
{
    return text == shortName || text == longName;
}

// Builds a counted noun for messages: count(1, "object") gives "1 object", count(3, "argument")
// gives "3 arguments", and count(0, "object") gives "0 objects".
std::string count(unsigned int n, const char* noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

} // namespace

// Puts the running command's name in front of the reason when one is known, as in "polyPlane:
// unknown flag -x", and returns kInvalidParameter so that callers can return its result directly.
MStatus MArgParser::refuse(const std::string& reason)
{
    std::string command = host::currentCommandName();
    MGlobal::displayError(MString((command.empty() ? reason : command + ": " + reason).c_str()));
    return MStatus::kInvalidParameter;
}

// Returns the flag's position in the syntax's flag list, matching the short or long name exactly.
// It returns -1 for a null or undeclared name, which callers use to tell an undeclared flag from
// one that is declared but not given.
int MArgParser::flagIndex(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < syntax().flags_.size(); ++i)
        if (syntax().flags_[i].shortName == name || syntax().flags_[i].longName == name)
            return static_cast<int>(i);
    return -1;
}

MArgParser::MArgParser(const MSyntax& syntax, const MArgList& argList, MStatus* status)
    : syntax_(syntax)
{
    parseStatus_ = parse(argList);
    // On failure forget clears the partial results, so a flag parsed before the faulty entry does
    // not report as set.
    if (!parseStatus_)
        forget();
    if (status)
        *status = parseStatus_;
}

// Leaves the parser as if the list had been empty: no flag uses, no command arguments, no objects,
// and neither mode.
void MArgParser::forget()
{
    uses_.clear();
    commandArgs_.clear();
    objects_.clear();
    query_ = edit_ = false;
}

MStatus MArgParser::parse(const MArgList& argList)
{
    using host::ArgEntry;
    using host::ArgKind;
    using host::ArgRole;
    const std::vector<ArgEntry>& entries = host::ArgListAccess::entries(argList);
    // The -q and -e spellings are recognised only when the syntax enables at least one mode;
    // otherwise they are classified like any other text.
    const bool modes = syntax().query_ || syntax().edit_;

    enum class Class { NotFlag, Flag, Query, Edit, Unknown };
    struct Classified {
        Class what;
        int flag;
    };
    // Entries with the argument or object role, and list entries, are never flags. A Word that
    // matches no declared flag and no mode is NotFlag, so a bare word ends the flag section. An
    // entry of Flag kind or Flag role that matches nothing is Unknown and gets refused.
    auto classify = [&](const ArgEntry& entry) -> Classified {
        if (entry.role == ArgRole::Argument || entry.role == ArgRole::Object)
            return {Class::NotFlag, -1};
        bool flagLike = entry.kind == ArgKind::Flag || entry.kind == ArgKind::Word ||
                        entry.role == ArgRole::Flag;
        if (!flagLike || entry.kind == ArgKind::List)
            return {Class::NotFlag, -1};
        // A user flag holds a mode's name only while that mode is not enabled (MSyntax refuses
        // the clash), so it is looked up first.
        int flag = flagIndex(entry.text.c_str());
        if (flag >= 0)
            return {Class::Flag, flag};
        if (modes && isModeName(entry.text, "-q", "-query"))
            return {Class::Query, -1};
        if (modes && isModeName(entry.text, "-e", "-edit"))
            return {Class::Edit, -1};
        if (entry.kind == ArgKind::Flag || entry.role == ArgRole::Flag)
            return {Class::Unknown, -1};
        return {Class::NotFlag, -1};
    };
    // Unknown counts as not a flag here, so an unknown flag that follows a flag is offered to
    // fitsType as one of that flag's values instead of ending its arguments.
    auto isFlagToken = [&](const ArgEntry& entry) {
        Class what = classify(entry).what;
        return what == Class::Flag || what == Class::Query || what == Class::Edit;
    };

    // The query mode decides which flags take arguments, wherever "-q" stands.
    for (const ArgEntry& entry : entries) {
        Class what = classify(entry).what;
        query_ = query_ || what == Class::Query;
        edit_ = edit_ || what == Class::Edit;
    }
    // These checks run in this order, so "-q -e" on a syntax with only query mode reports "no edit
    // mode" rather than "cannot be combined".
    if (query_ && !syntax().query_)
        return refuse("the command has no query mode");
    if (edit_ && !syntax().edit_)
        return refuse("the command has no edit mode");
    if (query_ && edit_)
        return refuse("query and edit cannot be combined");

    size_t i = 0;
    const size_t n = entries.size();
    // The loop stops at the first NotFlag entry, and i is left at the first command argument.
    for (; i < n; ++i) {
        Classified c = classify(entries[i]);
        if (c.what == Class::NotFlag)
            break;
        const std::string& given = entries[i].text;
        if (c.what == Class::Unknown)
            return refuse("unknown flag " + host::shownText(given, false));
        // Query and Edit tokens take no arguments and were already recorded by the scan above, so
        // they are only stepped over here.
        if (c.what != Class::Flag)
            continue;
        const MSyntax::Flag& flag = syntax().flags_[c.flag];
        // A flag that is not multi-use is refused at its second occurrence, after its first use
        // has already been recorded.
        if (!flag.multiUse)
            for (const FlagUse& use : uses_)
                if (use.flag == c.flag)
                    return refuse("flag " + given + " can be given only once");
        FlagUse use;
        use.flag = c.flag;
        using QueryArgs = MSyntax::Flag::QueryArgs;
        // Outside query mode every flag requires all of its declared arguments; in query mode the
        // flag's queryArgs setting decides.
        const QueryArgs queryArgs = query_ ? flag.queryArgs : QueryArgs::required;
        const size_t wanted = queryArgs == QueryArgs::none ? 0 : flag.argTypes.size();
        // With none, a following entry in the Argument role is refused rather than left for the
        // command arguments; entries in other roles are left to the later passes.
        if (queryArgs == QueryArgs::none && !flag.argTypes.empty() && i + 1 < n &&
            entries[i + 1].role == ArgRole::Argument)
            return refuse("flag " + given + " takes no argument in query mode");
        // An optional flag takes all of its arguments or none of them. For example, a flag
        // declaring two doubles followed by "1.5 abc" fails the fit on "abc", so it takes nothing,
        // and "1.5" is then read as a command argument or an object.
        if (queryArgs == QueryArgs::optional) {
            bool all = true;
            for (size_t j = 0; j < wanted && all; ++j) {
                size_t k = i + 1 + j;
                all = k < n && !isFlagToken(entries[k]) && entries[k].role != ArgRole::Object &&
                      host::fitsType(entries[k], flag.argTypes[j]);
            }
            if (all)
                use.args.assign(entries.begin() + i + 1, entries.begin() + i + 1 + wanted);
        } else {
            // Each wanted entry must exist, must not be a flag token, and must fit its type. For
            // example, -p with three doubles followed by only two values and then a flag is
            // refused with "needs 3 arguments".
            for (size_t j = 0; j < wanted; ++j) {
                size_t k = i + 1 + j;
                if (k >= n || isFlagToken(entries[k]))
                    return refuse("flag " + given + " needs " +
                                  (wanted == 1 ? std::string("an argument")
                                               : count(static_cast<unsigned>(wanted), "argument")));
                if (!host::fitsType(entries[k], flag.argTypes[j]))
                    return refuse("flag " + given + " needs " + host::describeType(flag.argTypes[j]) +
                                  ", not " + host::showValue(entries[k]));
                use.args.push_back(entries[k]);
            }
        }
        // This skips the consumed values; the loop's ++i then moves past the last of them.
        i += use.args.size();
        uses_.push_back(std::move(use));
    }

    // Here j counts the declared arguments while i keeps advancing through the list. For example,
    // one declared kString argument with no entries left gives "needs 1 argument, got 0".
    for (size_t j = 0; j < syntax().commandArgs_.size(); ++j, ++i) {
        if (i >= n)
            return refuse("needs " + count(static_cast<unsigned>(syntax().commandArgs_.size()),
                                           "argument") + ", got " + std::to_string(j));
        Classified c = classify(entries[i]);
        if (c.what == Class::Unknown)
            return refuse("unknown flag " + host::shownText(entries[i].text, false));
        // A recognised flag found after the flag section is refused, because all flags must come
        // before the positional arguments.
        if (c.what != Class::NotFlag)
            return refuse("flag " + entries[i].text + " must come before the arguments");
        if (!host::fitsType(entries[i], syntax().commandArgs_[j]))
            return refuse("argument " + std::to_string(j + 1) + " needs " +
                          host::describeType(syntax().commandArgs_[j]) + ", not " +
                          host::showValue(entries[i]));
        commandArgs_.push_back(entries[i]);
    }

    // Every remaining entry becomes an object. The entry is refused if the syntax takes no
    // objects, or if it is a list rather than a name.
    for (; i < n; ++i) {
        Classified c = classify(entries[i]);
        if (c.what == Class::Unknown)
            return refuse("unknown flag " + host::shownText(entries[i].text, false));
        if (c.what != Class::NotFlag)
            return refuse("flag " + entries[i].text + " must come before the objects");
        if (syntax().objectFormat_ == MSyntax::kNone)
            return refuse("unexpected argument " + host::showValue(entries[i]));
        if (entries[i].kind == ArgKind::List)
            return refuse("objects must be names, not a list");
        objects_.push_back(entries[i]);
    }

    unsigned int given = static_cast<unsigned int>(objects_.size());
    // When no objects are named and the syntax defaults to the selection, the count checks are
    // skipped here.
    if (given == 0 && syntax().useSelectionAsDefault_)
        return MStatus::kSuccess; // the database checks the counts against the selection
    // For example, a minimum of 2 with one object given yields "needs at least 2 objects, got 1".
    if (given < syntax().minObjects_)
        return refuse("needs at least " + count(syntax().minObjects_, "object") + ", got " +
                      std::to_string(given));
    if (given > syntax().maxObjects_)
        return refuse("takes at most " + count(syntax().maxObjects_, "object") + ", got " +
                      std::to_string(given));
    return MStatus::kSuccess;
}

// Declared flags are looked up first, and the mode names after them. A declared flag that was not
// given returns false with kSuccess, while an undeclared name returns false with
// kInvalidParameter.
bool MArgParser::isFlagSet(const char* flag, MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    int index = flagIndex(flag);
    if (index >= 0) {
        for (const FlagUse& use : uses_)
            if (use.flag == index)
                return true;
        return false;
    }
    // A null name is treated as empty text, so it matches no mode and ends in kInvalidParameter.
    std::string name = flag ? flag : "";
    if (isModeName(name, "-q", "-query"))
        return query_;
    if (isModeName(name, "-e", "-edit"))
        return edit_;
    if (status)
        *status = MStatus::kInvalidParameter;
    return false;
}

bool MArgParser::isQuery(MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    return query_;
}

bool MArgParser::isEdit(MStatus* status) const
{
    if (status)
        *status = MStatus::kSuccess;
    return edit_;
}

// Counts distinct flags, not occurrences, so a multi-use flag given three times counts once.
unsigned int MArgParser::numberOfFlagsUsed() const
{
    unsigned int distinct = 0;
    for (size_t i = 0; i < uses_.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j)
            seen = uses_[j].flag == uses_[i].flag;
        distinct += seen ? 0 : 1;
    }
    return distinct;
}

// Returns only the first occurrence of the flag. Later uses of a multi-use flag are reachable only
// through getFlagArgumentList.
const MArgParser::FlagUse* MArgParser::firstUse(const char* flag, MStatus& status) const
{
    int index = flagIndex(flag);
    if (index < 0) {
        status = MStatus::kInvalidParameter;
        return nullptr;
    }
    for (const FlagUse& use : uses_)
        if (use.flag == index) {
            status = MStatus::kSuccess;
            return &use;
        }
    status = MStatus::kFailure;
    return nullptr;
}

const host::ArgEntry* MArgParser::flagArgument(const char* flag, unsigned int index,
                                               MStatus& status) const
{
    const FlagUse* use = firstUse(flag, status);
    if (!use)
        return nullptr;
    // An index past the values consumed for this use is a kFailure, for example an optional query
    // flag that took no values.
    if (index >= use->args.size()) {
        status = MStatus::kFailure;
        return nullptr;
    }
    return &use->args[index];
}

namespace {

// A null entry passes the lookup's status through unchanged. A failed conversion gives
// kInvalidParameter, and in both cases result is left untouched.
template <typename Value>
MStatus read(const host::ArgEntry* entry, MStatus status, Value& result)
{
    if (!entry)
        return status;
    std::optional<Value> value = host::convert<Value>(*entry);
    if (!value)
        return MStatus::kInvalidParameter;
    result = *value;
    return MStatus::kSuccess;
}

// Converts through std::string first and assigns the MString only on success, so result keeps its
// old value on failure.
MStatus read(const host::ArgEntry* entry, MStatus status, MString& result)
{
    std::string text;
    MStatus read_ = read(entry, status, text);
    if (read_)
        result = MString(text.c_str());
    return read_;
}

// Reads, as read does, the argument that lookup finds; lookup sets the status of its search.
template <typename Value, typename Lookup>
MStatus readFound(const Lookup& lookup, Value& result)
{
    MStatus status;
    const host::ArgEntry* entry = lookup(status);
    return read(entry, status, result);
}

// On failure this returns a default-constructed value (false, 0, 0.0 or an empty string) and still
// writes the status when a pointer is given.
template <typename Value>
Value orDefault(MStatus found, const Value& value, MStatus* status)
{
    if (status)
        *status = found;
    return found ? value : Value();
}

} // namespace

// The getFlagArgument overloads differ only in the result type, which selects the read overload
// and its conversion.
MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, bool& result) const
{
    return readFound([&](MStatus& found) { return flagArgument(flag, index, found); }, result);
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, int& result) const
{
    return readFound([&](MStatus& found) { return flagArgument(flag, index, found); }, result);
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index,
                                    unsigned int& result) const
{
    return readFound([&](MStatus& found) { return flagArgument(flag, index, found); }, result);
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, double& result) const
{
    return readFound([&](MStatus& found) { return flagArgument(flag, index, found); }, result);
}

MStatus MArgParser::getFlagArgument(const char* flag, unsigned int index, MString& result) const
{
    return readFound([&](MStatus& found) { return flagArgument(flag, index, found); }, result);
}

bool MArgParser::flagArgumentBool(const char* flag, unsigned int index, MStatus* status) const
{
    bool value = false;
    return orDefault(getFlagArgument(flag, index, value), value, status);
}

int MArgParser::flagArgumentInt(const char* flag, unsigned int index, MStatus* status) const
{
    int value = 0;
    return orDefault(getFlagArgument(flag, index, value), value, status);
}

double MArgParser::flagArgumentDouble(const char* flag, unsigned int index, MStatus* status) const
{
    double value = 0;
    return orDefault(getFlagArgument(flag, index, value), value, status);
}

MString MArgParser::flagArgumentString(const char* flag, unsigned int index, MStatus* status) const
{
    MString value;
    return orDefault(getFlagArgument(flag, index, value), value, status);
}

// An undeclared name returns 0; otherwise every occurrence of the flag is counted.
unsigned int MArgParser::numberOfFlagUses(const char* flag) const
{
    int index = flagIndex(flag);
    unsigned int uses = 0;
    for (const FlagUse& use : uses_)
        uses += use.flag == index ? 1 : 0;
    return index < 0 ? 0 : uses;
}

// useIndex is zero-based over this flag's uses, in the order they were given. An undeclared flag
// gives kInvalidParameter, and a useIndex past the last use gives kFailure, leaving args
// unchanged.
MStatus MArgParser::getFlagArgumentList(const char* flag, unsigned int useIndex,
                                        MArgList& args) const
{
    int index = flagIndex(flag);
    if (index < 0)
        return MStatus::kInvalidParameter;
    unsigned int seen = 0;
    for (const FlagUse& use : uses_) {
        if (use.flag != index)
            continue;
        if (seen++ == useIndex) {
            std::vector<host::ArgEntry>& entries = host::ArgListAccess::entries(args);
            // This replaces the contents of args with the values of that use, and then clears
            // their roles so that the copy carries no role from this parse.
            entries = use.args;
            for (host::ArgEntry& entry : entries)
                entry.role = host::ArgRole::Unknown;
            return MStatus::kSuccess;
        }
    }
    return MStatus::kFailure;
}

namespace {

// Sets kFailure and returns null for an index past the parsed command arguments, which read then
// passes on.
const host::ArgEntry* commandEntry(const std::vector<host::ArgEntry>& args, unsigned int index,
                                   MStatus& status)
{
    status = index < args.size() ? MStatus::kSuccess : MStatus::kFailure;
    return index < args.size() ? &args[index] : nullptr;
}

} // namespace

MStatus MArgParser::getCommandArgument(unsigned int index, bool& result) const
{
    return readFound([&](MStatus& found) { return commandEntry(commandArgs_, index, found); }, result);
}

MStatus MArgParser::getCommandArgument(unsigned int index, int& result) const
{
    return readFound([&](MStatus& found) { return commandEntry(commandArgs_, index, found); }, result);
}

MStatus MArgParser::getCommandArgument(unsigned int index, double& result) const
{
    return readFound([&](MStatus& found) { return commandEntry(commandArgs_, index, found); }, result);
}

MStatus MArgParser::getCommandArgument(unsigned int index, MString& result) const
{
    return readFound([&](MStatus& found) { return commandEntry(commandArgs_, index, found); }, result);
}

int MArgParser::commandArgumentInt(unsigned int index, MStatus* status) const
{
    int value = 0;
    return orDefault(getCommandArgument(index, value), value, status);
}

MString MArgParser::commandArgumentString(unsigned int index, MStatus* status) const
{
    MString value;
    return orDefault(getCommandArgument(index, value), value, status);
}

// Replaces the contents of the array with each object's text, in the order given. It always
// succeeds and yields an empty array when no objects were named.
MStatus MArgParser::getObjects(MStringArray& objects) const
{
    objects.clear();
    for (const host::ArgEntry& entry : objects_)
        objects.append(MString(entry.text.c_str()));
    return MStatus::kSuccess;
}
