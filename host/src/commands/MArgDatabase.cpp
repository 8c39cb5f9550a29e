/*
 * Extends MArgParser with selection lists. After a successful base parse, the constructor turns
 * object names into an MSelectionList when the syntax asks for one. When no objects are given and
 * the syntax allows it, it takes the active selection instead and checks its size against the
 * object limits. Any failure clears the parse and the objects and reports the refusal through
 * status. The getters read the stored list, or turn one flag or command argument into a one-item
 * list.
 */
#include <maya/MArgDatabase.h>

#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>

namespace {

// For example, count(1, "object") gives "1 object" and count(3, "object") gives "3 objects".
std::string count(unsigned int n, const char* noun)
{
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// A null entry passes the lookup's status through. A List entry, or a name the list cannot add,
// gives kInvalidParameter and leaves result unchanged.
MStatus resolve(const host::ArgEntry* entry, MStatus status, MSelectionList& result)
{
    if (!entry)
        return status;
    MSelectionList list;
    if (entry->kind == host::ArgKind::List || !list.add(MString(entry->text.c_str())))
        return MStatus::kInvalidParameter;
    result = list;
    return MStatus::kSuccess;
}

} // namespace

MArgDatabase::MArgDatabase(const MSyntax& syntax, const MArgList& argList, MStatus* status)
    : MArgParser(syntax, argList, status)
{
    if (!parseStatus())
        return;
    auto failWith = [&](const std::string& reason) {
        MStatus refused = refuse(reason);
        forget();
        objects_.get().clear();
        if (status)
            *status = refused;
    };
    // The first name that matches nothing fails the whole parse.
    if (this->syntax().objectFormat_ == MSyntax::kSelectionList) {
        for (const host::ArgEntry& entry : objectEntries()) {
            if (!objects_.get().add(MString(entry.text.c_str()))) {
                failWith("no object matches name " + entry.text);
                return;
            }
        }
    }
    // For example, with a minimum of 1 and nothing selected, the message reads "needs at least 1
    // object (none given, 0 objects selected)".
    if (objectEntries().empty() && this->syntax().useSelectionAsDefault_) {
        MGlobal::getActiveSelectionList(objects_.get());
        unsigned int selected = objects_.get().length();
        if (selected < this->syntax().minObjects_) {
            failWith("needs at least " + count(this->syntax().minObjects_, "object") + " (none given, " +
                     count(selected, "object") + " selected)");
            return;
        }
        if (selected > this->syntax().maxObjects_) {
            failWith("takes at most " + count(this->syntax().maxObjects_, "object") + " (none given, " +
                     count(selected, "object") + " selected)");
            return;
        }
    }
}

MStatus MArgDatabase::getFlagArgument(const char* flag, unsigned int index,
                                      MSelectionList& result) const
{
    MStatus status;
    const host::ArgEntry* entry = flagArgumentEntry(flag, index, status);
    return resolve(entry, status, result);
}

MStatus MArgDatabase::getCommandArgument(unsigned int index, MSelectionList& result) const
{
    // A missing command argument reports kFailure.
    return resolve(commandArgumentEntry(index), MStatus::kFailure, result);
}

MStatus MArgDatabase::getObjects(MSelectionList& result) const
{
    result = objects_.get();
    return MStatus::kSuccess;
}
