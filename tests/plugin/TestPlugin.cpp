// A tiny plug-in module for the host's tests of loading, registration, undo, unloading, plug-in
// nodes and data, and scene files: an undoable counter command, a query of the counter, a context
// command, and the node and data types of TestPluginTypes.h.

#include "TestPluginTypes.h"

#include <maya/MArgParser.h>
#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MPlug.h>
#include <maya/MPxCommand.h>
#include <maya/MPxContext.h>
#include <maya/MPxContextCommand.h>
#include <maya/MSyntax.h>

#include <cstdint>
#include <istream>
#include <ostream>

namespace {

// What the commands change. It lives in the module, so it starts again at 0 after a reload.
int counter = 0;

// hostTestCount [-by N]: adds N (default 1) to the counter; the result is the new value.
class CountCmd : public MPxCommand {
public:
    // A new command object is made for each call. Because the command is undoable, that object is
    // kept for undo and redo, so its step_ stays with it.
    static void* creator() { return new CountCmd; }
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        // The flag takes one long argument, which doIt reads into step_.
        syntax.addFlag("-b", "-by", MSyntax::kLong);
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        // If parsing fails, its status is returned before the counter changes.
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        // Without the flag step_ stays 1. For example, "hostTestCount -by 5" with the counter at 2
        // gives 7.
        if (parser.isFlagSet("-by"))
            parser.getFlagArgument("-by", 0, step_);
        // The first run goes through redoIt, so a run and a later redo add the same step.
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
        // Undo takes away the same step_: from 7 with step 5 the counter goes back to 2. No result
        // is set.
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
    // This command is not marked undoable and only reads the counter, so it sets a result and
    // changes nothing.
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
    // Each context the command is asked for is a new TestContext, which has no behaviour of its
    // own.
    MPxContext* makeObj() override { return new TestContext; }
};

void* createData() { return new HostTestData; }
void* createNode() { return new HostTestNode; }

// These attribute objects are filled when registerNode calls initializeNode. After that, compute,
// postConstructor and copyInternalData use them to find their attributes.
MObject aInput, aValues, aSum, aCopiedFrom;

MStatus initializeNode()
{
    MFnNumericAttribute numeric;
    MFnTypedAttribute typed;
    aInput = numeric.create("input", "in", MFnNumericData::kDouble, 0.0);
    aValues = typed.create("values", "vals", MTypeId(kHostTestDataId));
    // The setting applies to the attribute that typed created last, which is values.
    typed.setConnectable(false);
    aSum = numeric.create("sum", "sum", MFnNumericData::kDouble, 0.0);
    // sum is a computed output: it is neither written by users nor saved with the scene.
    numeric.setWritable(false);
    numeric.setStorable(false);
    aCopiedFrom = typed.create("copiedFrom", "cf", MFnData::kString);
    // Attributes are added in this order. The first failure returns its status, and the attributes
    // after it are not added.
    for (const MObject* attribute : {&aInput, &aValues, &aSum, &aCopiedFrom}) {
        MStatus status = MPxNode::addAttribute(*attribute);
        if (!status)
            return status;
    }
    // A change to input or values marks sum dirty, so reading sum runs compute again.
    MPxNode::attributeAffects(aInput, aSum);
    MPxNode::attributeAffects(aValues, aSum);
    return MStatus::kSuccess;
}

} // namespace

// HostTestData --------------------------------------------------------------------------------

MStatus HostTestData::readASCII(const MArgList& args, unsigned int& lastParsed)
{
    MStatus status;
    const int count = args.asInt(lastParsed, &status);
    // count is the token at lastParsed, and the check ensures that count numbers follow it. For "3
    // 1 2.5 -4" with lastParsed 0, the length is 4 and 4 - 0 - 1 = 3, so a count of 3 passes.
    if (!status || count < 0 || unsigned(count) > args.length() - lastParsed - 1)
        return MStatus::kFailure;
    // The numbers are read into a local vector, so a failed read leaves values as they were.
    std::vector<double> read(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        read[unsigned(i)] = args.asDouble(lastParsed + 1 + unsigned(i), &status);
        if (!status)
            return MStatus::kFailure;
    }
    values = std::move(read);
    // The parse position moves past the count and its numbers; in the example above it goes from 0
    // to 4.
    lastParsed += 1 + unsigned(count);
    return MStatus::kSuccess;
}

MStatus HostTestData::readBinary(std::istream& in, unsigned int length)
{
    uint32_t count = 0;
    // The length must be exactly 4 + 8 × count. For a count of 3 that is 28: (28 - 4) / 8 = 3 with
    // no remainder.
    if (length < sizeof count || !in.read(reinterpret_cast<char*>(&count), sizeof count) ||
        (length - sizeof count) / sizeof(double) != count || (length - sizeof count) % sizeof(double))
        return MStatus::kFailure;
    std::vector<double> read(count);
    // A count of zero skips the read, so the data of an empty vector is never passed to in.read.
    if (count && !in.read(reinterpret_cast<char*>(read.data()), std::streamsize(count * sizeof(double))))
        return MStatus::kFailure;
    values = std::move(read);
    return MStatus::kSuccess;
}

MStatus HostTestData::writeASCII(std::ostream& out)
{
    out << values.size();
    // Seventeen significant digits let each double come back exactly through text. The setting
    // stays on out after the call.
    out.precision(17);
    for (double v : values)
        out << ' ' << v;
    return MStatus::kSuccess;
}

MStatus HostTestData::writeBinary(std::ostream& out)
{
    // The count is written as 4 bytes to match what readBinary expects.
    const uint32_t count = uint32_t(values.size());
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(count * sizeof(double)));
    return out ? MStatus::kSuccess : MStatus::kFailure;
}

void HostTestData::copy(const MPxData& source)
{
    // The cast relies on source being a HostTestData.
    values = static_cast<const HostTestData&>(source).values;
}

MTypeId HostTestData::typeId() const { return MTypeId(kHostTestDataId); }
MString HostTestData::name() const { return "hostTestData"; }

// HostTestNode --------------------------------------------------------------------------------

void HostTestNode::postConstructor()
{
    MFnPluginData fn;
    MObject value = fn.create(MTypeId(kHostTestDataId));
    // Each node gets its own empty data value in values, so compute finds a HostTestData even
    // before anything is set.
    forceCache().outputValue(aValues).set(value);
}

MStatus HostTestNode::compute(const MPlug& plug, MDataBlock& block)
{
    // For any plug other than sum, kUnknownParameter is returned.
    if (plug != aSum)
        return MStatus::kUnknownParameter;
    double sum = block.inputValue(aInput).asDouble();
    // If values holds no data object, sum is just input.
    if (const auto* data = static_cast<const HostTestData*>(block.inputValue(aValues).asPluginData()))
        for (double v : data->values)
            sum += v;
    MDataHandle out = block.outputValue(aSum);
    out.set(sum);
    // Marking the output clean keeps later reads from recomputing until input or values change.
    out.setClean();
    return MStatus::kSuccess;
}

void HostTestNode::copyInternalData(MPxNode* source)
{
    // The name of the node copied from goes into this node's copiedFrom.
    forceCache().outputValue(aCopiedFrom).set(source->name());
}

extern "C" PLUGIN_EXPORT std::vector<double>* hostTestDataValues(MPxData* value)
{
    auto* data = dynamic_cast<HostTestData*>(value);
    return data ? &data->values : nullptr;
}

PLUGIN_EXPORT MStatus initializePlugin(MObject object)
{
    MFnPlugin plugin(object, "Host tests", "1.0", "Any");
    // Registrations run in a fixed order and each status is checked as it returns. The first
    // failure is returned at once, so the types registered before it stay registered and the later
    // ones never run.
    MStatus status = plugin.registerCommand("hostTestCount", CountCmd::creator, CountCmd::newSyntax);
    if (!status)
        return status;
    status = plugin.registerCommand("hostTestCounter", CounterCmd::creator);
    if (!status)
        return status;
    status = plugin.registerContextCommand("hostTestContext", TestContextCmd::creator);
    if (!status)
        return status;
    status = plugin.registerData("hostTestData", MTypeId(kHostTestDataId), createData);
    if (!status)
        return status;
    return plugin.registerNode("hostTestNode", MTypeId(kHostTestNodeId), createNode, initializeNode);
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject object)
{
    // Deregistration runs in the reverse of initializePlugin's order: the node first and
    // hostTestCount last.
    MFnPlugin plugin(object);
    // Everything is deregistered even when one call fails; the first failure is returned.
    MStatus statuses[] = {plugin.deregisterNode(MTypeId(kHostTestNodeId)),
                          plugin.deregisterData(MTypeId(kHostTestDataId)),
                          plugin.deregisterContextCommand("hostTestContext"),
                          plugin.deregisterCommand("hostTestCounter"),
                          plugin.deregisterCommand("hostTestCount")};
    for (const MStatus& status : statuses)
        if (!status)
            return status;
    return MStatus::kSuccess;
}
