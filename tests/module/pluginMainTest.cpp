// Loads the built plug-in module through the host, as Maya would, and reads back what its entry
// points registered and unregistered, in which order, and what a failed call leaves behind.

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/Threads.h>

#include <maya/MFnAttribute.h>
#include <maya/MPlug.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using Kind = host::Registration::Kind;
using Action = host::Registration::Action;

struct Row {
    Kind kind;
    const char* name;
    unsigned int id;
};

// Everything the plug-in registers, in the order in which it must register it.
const std::vector<Row> kRows = {
    {Kind::Command, "vxSkinRelax", 0},
    {Kind::Command, "vxAssignWeights", 0},
    {Kind::Command, "vxSkinLayer", 0},
    {Kind::Command, "vxLayerPaintCtxSetValue", 0},
    {Kind::Command, "vxLayerPaintCtxGetValue", 0},
    {Kind::Command, "vxLayerPaintCtxInitialize", 0},
    {Kind::Command, "vxLayerPaintCtxFinalize", 0},
    {Kind::Command, "VarnwickPaintToolCmd", 0},
    {Kind::ContextCommand, "VarnwickPaintContext", 0},
    {Kind::Data, "vxSkinLayerDataStorage", 0x115A81},
    {Kind::Node, "vxSkinLayerDisplay", 0x115A80},
    {Kind::Node, "vxSkinLayerData", 0x115A82},
};

std::string line(Action action, const Row& row, bool failed = false)
{
    const char* kind = row.kind == Kind::Command          ? "Command"
                       : row.kind == Kind::ContextCommand ? "ContextCommand"
                       : row.kind == Kind::Node           ? "Node"
                                                          : "Data";
    return std::string(action == Action::Register ? "+" : "-") + kind + " " + row.name +
           (failed ? " FAILED" : "");
}

// "+Node vxSkinLayerData", "-Data vxSkinLayerDataStorage FAILED", ...; ids are checked too.
std::vector<std::string> registrationLog()
{
    std::vector<std::string> lines;
    for (const host::Registration& r : host::registrations()) {
        EXPECT_EQ(r.plugin, "varnwick");
        for (const Row& known : kRows) {
            if (r.name == known.name && (r.kind == Kind::Node || r.kind == Kind::Data)) {
                EXPECT_EQ(r.id, known.id) << r.name;
            }
        }
        lines.push_back(line(r.action, Row{r.kind, r.name.c_str(), r.id}, !r.status));
    }
    return lines;
}

// Rows [first, last) registered in order, or unregistered from last - 1 down to first.
std::vector<std::string> rows(Action action, size_t first, size_t last)
{
    std::vector<std::string> lines;
    for (size_t i = first; i < last; ++i)
        lines.push_back(line(action, kRows[action == Action::Register ? i : first + last - 1 - i]));
    return lines;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool moduleIsOpen()
{
    Dl_info info;
    dladdr(reinterpret_cast<void*>(&host::loadedPlugins), &info);
    std::string library = info.dli_fname;
    std::string path = library.substr(0, library.rfind('/')) + "/varnwick.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module)
        dlclose(module);
    return module != nullptr;
}

class PluginMain : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::newScene();
        host::clearOutput();
        host::clearRegistrations();
        poolUsers = host::threadPoolInitCount();
    }
    void TearDown() override
    {
        host::newScene();
        if (host::isPluginLoaded("varnwick"))
            host::unloadPlugin("varnwick");
    }

    unsigned int poolUsers = 0;
};

} // namespace

TEST_F(PluginMain, LoadUnloadAndLoadAgainRegistersInOrderAndUnregistersInReverse)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        host::clearRegistrations();
        ASSERT_TRUE(host::loadPlugin("varnwick"));
        EXPECT_EQ(registrationLog(), rows(Action::Register, 0, kRows.size()));
        EXPECT_EQ(host::threadPoolInitCount(), poolUsers + 1);

        // The registered types work: nodes are made with the attributes their types declare.
        host::CommandOutcome made = host::runMel("createNode vxSkinLayerData; createNode vxSkinLayerDisplay; "
                                                 "getAttr vxSkinLayerDisplay1.influenceWeightsMode");
        ASSERT_TRUE(made.status) << made.reason;
        EXPECT_EQ(made.result.ints(), std::vector<int>{0});
        host::newScene();

        host::clearRegistrations();
        ASSERT_TRUE(host::unloadPlugin("varnwick"));
        EXPECT_EQ(registrationLog(), rows(Action::Deregister, 0, kRows.size()));
        EXPECT_EQ(host::threadPoolInitCount(), poolUsers);
        EXPECT_FALSE(moduleIsOpen());
        EXPECT_TRUE(host::outputRecords().empty());
    }
}

// A failing registration stops the load there with its status: the rows before it were
// registered in order (the loader takes them back, newest first, as it closes the module) and
// the rows after it never ran. Nothing is left behind for the next load, not even the thread pool.
TEST_F(PluginMain, AFailedRegistrationStopsTheLoadWithItsStatus)
{
    for (size_t failing = 0; failing < kRows.size(); ++failing) {
        SCOPED_TRACE(kRows[failing].name);
        host::clearRegistrations();
        host::clearOutput();
        host::failNextRegistration(kRows[failing].kind, kRows[failing].name);
        EXPECT_EQ(host::loadPlugin("varnwick"), MStatus::kFailure);
        EXPECT_EQ(registrationLog(), rows(Action::Register, 0, failing) +
                                         std::vector<std::string>{line(Action::Register, kRows[failing], true)} +
                                         rows(Action::Deregister, 0, failing));
        EXPECT_FALSE(host::isPluginLoaded("varnwick"));
        EXPECT_FALSE(moduleIsOpen());
        EXPECT_EQ(host::threadPoolInitCount(), poolUsers);

        host::clearRegistrations();
        ASSERT_TRUE(host::loadPlugin("varnwick"));
        EXPECT_EQ(registrationLog(), rows(Action::Register, 0, kRows.size()));
        ASSERT_TRUE(host::unloadPlugin("varnwick"));
        EXPECT_EQ(host::threadPoolInitCount(), poolUsers);
    }
}

// A failing unregistration stops the unload there: it is printed with "error deregistering
// command" and its status is returned; the failing row and those below it stay registered (the
// loader then removes them itself, with a warning each, as it closes the module), and the plug-in
// keeps its thread pool reference, since its commands were still registered.
TEST_F(PluginMain, AFailedUnregistrationIsPrintedAndLeavesTheRowsBelowIt)
{
    for (size_t failing = 0; failing < kRows.size(); ++failing) {
        SCOPED_TRACE(kRows[failing].name);
        unsigned int before = host::threadPoolInitCount();
        ASSERT_TRUE(host::loadPlugin("varnwick"));
        host::clearRegistrations();
        host::clearOutput();
        host::failNextRegistration(kRows[failing].kind, kRows[failing].name);
        MStatus status;
        std::string printed;
        {
            host::StreamCapture errors(std::cerr);
            status = host::unloadPlugin("varnwick");
            printed = errors.text();
        }
        EXPECT_EQ(status, MStatus::kFailure);
        EXPECT_EQ(printed, "error deregistering command: (kFailure): Unexpected Internal Failure\n");
        EXPECT_EQ(registrationLog(), rows(Action::Deregister, failing + 1, kRows.size()) +
                                         std::vector<std::string>{line(Action::Deregister, kRows[failing], true)} +
                                         rows(Action::Deregister, 0, failing + 1));
        std::vector<std::string> warnings;
        for (const host::OutputRecord& record : host::outputRecords())
            if (record.kind == host::OutputKind::Warning)
                warnings.push_back(record.text);
        ASSERT_EQ(warnings.size(), failing + 1);
        EXPECT_EQ(warnings.front(), std::string("unloadPlugin: varnwick left ") + kRows[failing].name +
                                        " registered; it is removed");
        EXPECT_EQ(host::threadPoolInitCount(), before + 1);
        EXPECT_FALSE(moduleIsOpen());
    }
}

// The display node type comes with the attributes the layer system reaches it through.
TEST_F(PluginMain, TheDisplayNodeTypeDeclaresItsAttributes)
{
    struct Attribute {
        const char* name;
        const char* shortName;
        bool storable;
        bool connectable;
        bool array;
    };
    const Attribute attributes[] = {
        {"inMesh", "im", false, true, false},
        {"preSkinClusterMesh", "psm", false, true, false},
        {"outMesh", "om", false, true, false},
        {"influenceColors", "ic", false, false, true},
        {"inEvalTrigger", "iet", false, false, false},
        {"bindPreMatrix", "bpm", true, true, true},
        {"matrix", "mtx", true, true, true},
        {"influenceWeightsMode", "iwm", true, true, false},
    };
    ASSERT_TRUE(host::loadPlugin("varnwick"));
    ASSERT_TRUE(host::runMel("createNode vxSkinLayerDisplay -n display1").status);
    for (const Attribute& expected : attributes) {
        SCOPED_TRACE(expected.name);
        MStatus status;
        MPlug plug = host::findPlug(MString("display1.") + expected.shortName, &status);
        ASSERT_TRUE(status);
        MFnAttribute attribute(plug.attribute());
        EXPECT_EQ(attribute.name(), expected.name);
        EXPECT_EQ(attribute.isStorable(), expected.storable);
        EXPECT_EQ(attribute.isConnectable(), expected.connectable);
        EXPECT_EQ(attribute.isArray(), expected.array);
    }
}

// The reference mesh and its manager go with the plug-in: after an unload nothing of them is left
// (the sanitizer build's leak check sees it), and a new load starts without one.
TEST_F(PluginMain, UnloadingFreesTheReferenceMesh)
{
    ASSERT_TRUE(host::loadPlugin("varnwick"));
    ASSERT_TRUE(host::runMel("vxSkinLayer -rmv \"0,0,0,1,0,0,0,1,0\" -rmt \"0,1,2\"").status);
    host::CommandOutcome query = host::runMel("vxSkinLayer -q -rmt");
    ASSERT_TRUE(query.status);
    EXPECT_EQ(query.result.ints(), (std::vector<int>{0, 1, 2}));
    ASSERT_TRUE(host::unloadPlugin("varnwick"));
    ASSERT_TRUE(host::loadPlugin("varnwick"));
    query = host::runMel("vxSkinLayer -q -rmt");
    ASSERT_TRUE(query.status);
    EXPECT_TRUE(query.result.ints().empty());
}
