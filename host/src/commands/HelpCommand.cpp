// help: the registered commands, and one command's flags as its syntax declares them, in the
// form of Maya's help command.
//   help          the names of every command and context command, the host's and the plug-ins'
//   help CMD      its synopsis (positional arguments, objects) and one line per flag: short and
//                 long name, the argument types, and its query arguments and multiple use
// Not undoable; the text is information, one record per line.

#include "commands/BuiltinCommands.h"

#include <maya/MArgParser.h>
#include <maya/MGlobal.h>
#include <maya/MStringArray.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace host {

// The declared shape of a syntax, for help (MSyntax keeps it private, as Maya does).
class SyntaxAccess {
public:
    // "Synopsis: NAME [flags] ARGS [OBJECTS]".
    static std::string synopsis(const std::string& name, const MSyntax& syntax)
    {
        std::string line = "Synopsis: " + name;
        if (!syntax.flags_.empty() || syntax.query_ || syntax.edit_)
            line += " [flags]";
        for (MSyntax::MArgType type : syntax.commandArgs_)
            line += " " + typeName(type);
        if (syntax.objectFormat_ == MSyntax::kStringObjects || syntax.objectFormat_ == MSyntax::kSelectionList) {
            const std::string item = syntax.objectFormat_ == MSyntax::kStringObjects ? "String" : "Object";
            const unsigned int least = syntax.minObjects_, most = syntax.maxObjects_;
            if (least == most)
                line += " " + std::to_string(least) + " " + item;
            else
                line += least == 0 ? " [" + item + "...]" : " " + item + "...";
            if (least > 1 && least != most)
                line += " (at least " + std::to_string(least) + ")";
            if (most != UINT_MAX && least != most)
                line += " (at most " + std::to_string(most) + ")";
            if (syntax.useSelectionAsDefault_)
                line += " (default: the selection)";
        }
        return line;
    }

    // One line per flag: the query and edit modes first, then the flags as declared.
    static std::vector<std::string> flagLines(const MSyntax& syntax)
    {
        // The names right-aligned on the short one, the arguments in a column after the longest.
        size_t shortWidth = 2, longWidth = 6;
        for (const MSyntax::Flag& flag : syntax.flags_) {
            shortWidth = std::max(shortWidth, flag.shortName.size());
            longWidth = std::max(longWidth, flag.longName.size());
        }
        std::vector<std::string> lines;
        auto add = [&](const std::string& shortName, const std::string& longName, const std::string& rest) {
            std::string line = std::string(2 + shortWidth - shortName.size(), ' ') + shortName + " " + longName;
            if (!rest.empty())
                line += std::string(longWidth - longName.size() + 2, ' ') + rest;
            lines.push_back(line);
        };
        if (syntax.edit_)
            add("-e", "-edit", "");
        if (syntax.query_)
            add("-q", "-query", "");
        for (const MSyntax::Flag& flag : syntax.flags_) {
            std::string rest;
            for (MSyntax::MArgType type : flag.argTypes)
                rest += (rest.empty() ? "" : " ") + typeName(type);
            if (flag.queryArgs == MSyntax::Flag::QueryArgs::required)
                rest += (rest.empty() ? "" : " ") + std::string("(query takes the arguments)");
            else if (flag.queryArgs == MSyntax::Flag::QueryArgs::optional)
                rest += (rest.empty() ? "" : " ") + std::string("(query arguments optional)");
            if (flag.multiUse)
                rest += (rest.empty() ? "" : " ") + std::string("(multi-use)");
            add(flag.shortName, flag.longName, rest);
        }
        return lines;
    }

private:
    static std::string typeName(MSyntax::MArgType type)
    {
        switch (type) {
        case MSyntax::kBoolean: return "on|off";
        case MSyntax::kLong: return "Int";
        case MSyntax::kDouble: return "Float";
        case MSyntax::kString: return "String";
        case MSyntax::kUnsigned: return "UnsignedInt";
        case MSyntax::kDistance: return "Length";
        case MSyntax::kAngle: return "Angle";
        case MSyntax::kTime: return "Time";
        case MSyntax::kSelectionItem: return "Item";
        default: return "?";
        }
    }
};

namespace {

void show(const std::string& line) { MGlobal::displayInfo(MString(line.c_str())); }

// The names, as many to a line as fit in 78 columns.
void showNames(const std::vector<std::string>& names)
{
    std::string line;
    for (const std::string& name : names) {
        if (!line.empty() && line.size() + 1 + name.size() > 78) {
            show(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + name;
    }
    if (!line.empty())
        show(line);
}

class HelpCmd : public ParsedCommand<MArgParser> {
public:
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.setObjectType(MSyntax::kStringObjects, 0, 1);
        return syntax;
    }

    MStatus doParsed(const MArgParser& parser) override
    {
        MStringArray objects;
        parser.getObjects(objects);
        if (objects.length() == 0) {
            std::vector<std::string> names = commandNames();
            std::sort(names.begin(), names.end());
            show("Commands (help NAME shows a command's flags):");
            showNames(names);
            return MStatus::kSuccess;
        }
        const std::string name = objects[0].asChar();
        if (const CommandEntry* entry = findCommand(name)) {
            if (!entry->hasSyntax) {
                show("Synopsis: " + name + " (it declares no syntax: its arguments are its own)");
                return MStatus::kSuccess;
            }
            show(SyntaxAccess::synopsis(name, entry->syntax));
            const std::vector<std::string> flags = SyntaxAccess::flagLines(entry->syntax);
            if (!flags.empty())
                show("Flags:");
            for (const std::string& line : flags)
                show(line);
            return MStatus::kSuccess;
        }
        if (findContextCommand(name)) {
            show("Synopsis: " + name + " [NAME] (makes a tool context)");
            return MStatus::kSuccess;
        }
        return refuse("help: no command \"" + name + "\" (help lists them)");
    }
};

} // namespace

void registerHelpCommand()
{
    addBuiltin<HelpCmd>("help", false);
}

} // namespace host
