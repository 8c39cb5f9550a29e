#pragma once
// What the ASCII and the binary scene readers share: the loader base that keeps the node of
// relative plug names, plug-in requirements and the count of failures, the store of a run of
// numbers into an array, and the two readers' entry points, which loadScene (SceneFormat.h)
// chooses between.

#include <host/Commands.h>
#include <host/Plugins.h>
#include <host/Script.h>

#include <maya/MGlobal.h>

#include "commands/ShownText.h"

#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

namespace host {

class BlockPool;

// What both formats share: the node that relative plug names belong to, plug-in requirements,
// and the count of failures.
class Loader {
public:
    explicit Loader(std::string source) : source_(std::move(source)) {}

    int failures() const { return failures_; }

protected:
    void error(const std::string& where, const std::string& what)
    {
        MGlobal::displayError(MString(("file: " + source_ + ": " + where + ": " + what).c_str()));
    }
    void failed() { ++failures_; }

    // A plug-in the scene needs: loaded when it is not yet, by name only (never a path).
    bool require(const std::string& plugin, const std::string& where)
    {
        if (plugin == "maya" || isPluginLoaded(plugin.c_str()))
            return true;
        if (plugin.empty() || plugin.find_first_of("/\\") != std::string::npos || plugin[0] == '.') {
            error(where, "the scene requires " + shownText(plugin) +
                             "; scenes name plug-ins, they cannot load them from a path");
            return false;
        }
        return static_cast<bool>(loadPlugin(plugin.c_str()));
    }

    // Runs a built-in command, not undoable; it logs its own error.
    bool command(const char* name, const MArgList& args, CommandOutcome* outcome = nullptr)
    {
        CommandOutcome result = runCommand(name, args, false);
        if (outcome)
            *outcome = result;
        return static_cast<bool>(result.status);
    }

    // createNode's result becomes the node of relative names; a failure leaves none, so that the
    // values meant for that node go nowhere.
    bool created(bool ok, const CommandOutcome& outcome)
    {
        current_.clear();
        ++currentSerial_;
        if (ok && !outcome.result.strings().empty())
            current_ = outcome.result.strings()[0];
        return ok;
    }

    // ".attr" → "node.attr" for the last node made; empty when there is none.
    std::string absolute(const std::string& plug) const
    {
        if (plug.empty() || plug[0] != '.')
            return plug;
        return current_.empty() ? std::string() : current_ + plug;
    }

    std::string source_;
    std::string current_;
    uint64_t currentSerial_ = 1; // changes with current_
    int failures_ = 0;
};

// Whether setNumberRun stores a run into array in one pass: a live node's numeric array attribute
// without incoming connections, every level above the array indexed.
bool takesNumberRunDirectly(const MPlug& array);
// Writes the count numbers at `stored` (doubles in memory order, at any alignment) into elements
// first.. of a numeric array plug, as setting each element's plug in turn would. An attribute
// without incoming connections takes them in one pass over its array, with one change notice (the
// compound elements made on the way to it and an array that must grow take their room from pool;
// an empty array of doubles takes the run in one copy); otherwise the elements are set one by one.
// scratch holds the numbers where they are taken one by one.
MStatus setNumberRun(const MPlug& array, uint32_t first, const char* stored, uint32_t count, BlockPool& pool,
                     std::vector<double>& scratch);

// Each loads the scene whose front bytes `head` holds (those sceneFormatOf looked at) and whose
// rest is read from `in`; `source` names it in messages. They return the number of statements or
// records that failed.
int loadAsciiScene(const std::string& head, std::streambuf& in, const std::string& source);
int loadBinaryScene(const std::string& head, std::streambuf& in, const std::string& source);

} // namespace host
