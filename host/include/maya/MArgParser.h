#pragma once
// Parses one command line against a syntax: flags first (by short or long name, with the
// built-in query and edit modes), then the positional arguments, then the objects.
// A failed parse reports "<command>: <reason>" as one error record and leaves the parser empty.

#include <maya/HostSlot.h>
#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MTypes.h>

#include <vector>

class MString;
class MStringArray;

class MArgParser {
public:
    MArgParser() = default;
    MArgParser(const MSyntax& syntax, const MArgList& argList, MStatus* status = nullptr);
    virtual ~MArgParser() = default;

    // Short or long name. A user flag that shares a mode flag's short name is asked about by
    // that short name; a mode name with no such user flag reports the mode.
    bool isFlagSet(const char* flag, MStatus* status = nullptr) const;
    bool isQuery(MStatus* status = nullptr) const;
    bool isEdit(MStatus* status = nullptr) const;
    unsigned int numberOfFlagsUsed() const;

    // Argument `index` of the flag's first use. Fails when the flag is not set, when it was given
    // without arguments (query mode), or when the value does not convert to the asked type.
    MStatus getFlagArgument(const char* flag, unsigned int index, bool& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, int& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, unsigned int& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, double& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, MString& result) const;
    bool flagArgumentBool(const char* flag, unsigned int index, MStatus* status = nullptr) const;
    int flagArgumentInt(const char* flag, unsigned int index, MStatus* status = nullptr) const;
    double flagArgumentDouble(const char* flag, unsigned int index, MStatus* status = nullptr) const;
    MString flagArgumentString(const char* flag, unsigned int index, MStatus* status = nullptr) const;

    unsigned int numberOfFlagUses(const char* flag) const;
    // The arguments of the useIndex-th use of a flag, as their own list.
    MStatus getFlagArgumentList(const char* flag, unsigned int useIndex, MArgList& args) const;

    MStatus getCommandArgument(unsigned int index, bool& result) const;
    MStatus getCommandArgument(unsigned int index, int& result) const;
    MStatus getCommandArgument(unsigned int index, double& result) const;
    MStatus getCommandArgument(unsigned int index, MString& result) const;
    int commandArgumentInt(unsigned int index, MStatus* status = nullptr) const;
    MString commandArgumentString(unsigned int index, MStatus* status = nullptr) const;

    // The object names given on the command line.
    MStatus getObjects(MStringArray& objects) const;

protected:
    // Logs "<command>: <reason>" as an error record and returns kInvalidParameter.
    static MStatus refuse(const std::string& reason);
    // After a later failure (in a derived parser): nothing is set, as after a failed parse.
    void forget();
    MStatus parseStatus() const { return parseStatus_; }
    const MSyntax& syntax() const { return syntax_.get(); }
    const std::vector<host::ArgEntry>& objectEntries() const { return objects_; }
    // The argument of a flag, or of the command, as text; null (with the status) when missing.
    const host::ArgEntry* flagArgumentEntry(const char* flag, unsigned int index, MStatus& status) const
    {
        return flagArgument(flag, index, status);
    }
    const host::ArgEntry* commandArgumentEntry(unsigned int index) const
    {
        return index < commandArgs_.size() ? &commandArgs_[index] : nullptr;
    }

private:
    struct FlagUse {
        int flag = -1; // index into the syntax's flags
        std::vector<host::ArgEntry> args;
    };
    MStatus parse(const MArgList& argList);
    const FlagUse* firstUse(const char* flag, MStatus& status) const;
    const host::ArgEntry* flagArgument(const char* flag, unsigned int index, MStatus& status) const;
    int flagIndex(const char* name) const;

    host::SyntaxSlot syntax_;
    std::vector<FlagUse> uses_;
    std::vector<host::ArgEntry> commandArgs_;
    std::vector<host::ArgEntry> objects_;
    bool query_ = false;
    bool edit_ = false;
    MStatus parseStatus_;
};
