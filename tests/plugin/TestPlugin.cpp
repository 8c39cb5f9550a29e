// A tiny plug-in module for the host's tests of loading, registration, undo and unloading:
// an undoable counter command, a query of the counter and a context command.

#include <maya/MArgParser.h>
#include <maya/MFnPlugin.h>
#include <maya/MPxCommand.h>
#include <maya/MPxContext.h>
#include <maya/MPxContextCommand.h>
#include <maya/MSyntax.h>

namespace {

// What the commands change. It lives in the module, so it starts again at 0 after a reload.
int counter = 0;

// hostTestCount [-by N]: adds N (default 1) to the counter; the result is the new value.
class CountCmd : public MPxCommand {
public:
    static void* creator() { return new CountCmd; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        syntax.addFlag("-b", "-by", MSyntax::kLong);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        if (parser.isFlagSet("-by"))
            parser.getFlagArgument("-by", 0, step_);
        return redoIt();
    }
    MStatus redoIt() override
    {
        counter += step_;
        setResult(counter);
        return MStatus::kSuccess;
    }
    MStatus undoIt() override
    {
        counter -= step_;
        return MStatus::kSuccess;
    }
    bool isUndoable() const override { return true; }

private:
    int step_ = 1;
};

// hostTestCounter: the counter's value.
class CounterCmd : public MPxCommand {
public:
    static void* creator() { return new CounterCmd; }
    MStatus doIt(const MArgList&) override
    {
        setResult(counter);
        return MStatus::kSuccess;
    }
};

class TestContext : public MPxContext {};

class TestContextCmd : public MPxContextCommand {
public:
    static void* creator() { return new TestContextCmd; }
    MPxContext* makeObj() override { return new TestContext; }
};

} // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject object)
{
    MFnPlugin plugin(object, "Host tests", "1.0", "Any");
    MStatus status = plugin.registerCommand("hostTestCount", CountCmd::creator, CountCmd::newSyntax);
    if (!status)
        return status;
    status = plugin.registerCommand("hostTestCounter", CounterCmd::creator);
    if (!status)
        return status;
    return plugin.registerContextCommand("hostTestContext", TestContextCmd::creator);
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject object)
{
    MFnPlugin plugin(object);
    MStatus status = plugin.deregisterContextCommand("hostTestContext");
    MStatus counterStatus = plugin.deregisterCommand("hostTestCounter");
    MStatus countStatus = plugin.deregisterCommand("hostTestCount");
    if (!status)
        return status;
    return counterStatus ? countStatus : counterStatus;
}
