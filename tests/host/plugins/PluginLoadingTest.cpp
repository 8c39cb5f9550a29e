/*
 * Exercises the host's plug-in loader: loading modules by bare name or path, running their
 * commands with undo, unloading them, and the registration log in which each register or
 * deregister call is recorded with its outcome and owning plug-in. Helpers turn that log into
 * short strings, read a counter command from the test module, and probe with dlopen and
 * RTLD_NOLOAD whether a shared object is still mapped. Each test starts with undo on and flushed,
 * output and registrations cleared, and TearDown unloads hostTestPlugin if a test left it loaded.
 * Other cases cover failing entry points, files that aren't plug-ins, repeated loads, duplicate
 * registrations and entry points linked into the test binary.
 */
#define MNoVersionString
#include <maya/MFnPlugin.h>
#include <maya/MPxCommand.h>

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Tools.h>

#include "support/HostTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Kind = host::Registration::Kind;
using Action = host::Registration::Action;

// "+Command hostTestCount", "-Command hostTestCount", "+Command x FAILED"
std::vector<std::string> registrationLog()
{
    std::vector<std::string> lines;
    for (const host::Registration& r : host::registrations()) {
        // Any kind other than Command, ContextCommand and Node is printed as Data.
        const char* kind = r.kind == Kind::Command          ? "Command"
                           : r.kind == Kind::ContextCommand ? "ContextCommand"
                           : r.kind == Kind::Node           ? "Node"
                                                            : "Data";
        // The sign is "+" for Register and "-" for anything else; " FAILED" is appended only when
        // the recorded status is false.
        lines.push_back(std::string(r.action == Action::Register ? "+" : "-") + kind + " " + r.name +
                        (r.status ? "" : " FAILED"));
    }
    return lines;
}

int counterValue()
{
    host::CommandOutcome outcome = host::runMel("hostTestCounter");
    EXPECT_TRUE(outcome.status);
    // Returns -1 when the command gives no integer result, so a missing value fails the comparison
    // instead of indexing an empty array.
    return outcome.result.ints().empty() ? -1 : outcome.result.ints()[0];
}

// The module's path as the loader resolves a bare name: beside the host library.
std::string modulePath(const char* name)
{
    Dl_info info;
    // dladdr on an address inside the host library gives that library's file, and the name is
    // placed beside it: a library at /a/lib/libhost.so gives /a/lib/hostTestPlugin.so.
    dladdr(reinterpret_cast<void*>(&host::loadedPlugins), &info);
    std::string library = info.dli_fname;
    return library.substr(0, library.rfind('/')) + "/" + name + ".so";
}

bool moduleIsOpen(const char* name)
{
    // RTLD_NOLOAD returns a handle only if the module is already mapped and raises its reference
    // count, so the dlclose keeps the probe from holding the module open.
    void* module = dlopen(modulePath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module)
        dlclose(module);
    return module != nullptr;
}

class PluginLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Undo is flushed so undoQueueLength counts only this test's commands.
        host::setUndoEnabled(true);
        host::flushUndo();
        host::clearOutput();
        host::clearRegistrations();
    }
    void TearDown() override
    {
        // Unloading here when an assertion stopped a test early means the next test's loadPlugin
        // starts from an unloaded module.
        if (host::isPluginLoaded("hostTestPlugin"))
            host::unloadPlugin("hostTestPlugin");
    }
};

} // namespace

TEST_F(PluginLoading, LoadUseUndoAndUnloadTwice)
{
    // Two rounds show that unloading leaves nothing that blocks a reload and that the module's
    // state starts over.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        host::clearRegistrations();
        host::clearOutput();
        MString name;
        ASSERT_TRUE(host::loadPlugin("hostTestPlugin", &name));
        EXPECT_EQ(name, "hostTestPlugin");
        EXPECT_TRUE(host::isPluginLoaded("hostTestPlugin"));
        EXPECT_TRUE(moduleIsOpen("hostTestPlugin"));

        // The counter lives in the module: it starts at 0 again after each reload.
        host::CommandOutcome outcome = host::runMel("hostTestCount -by 2; hostTestCount");
        ASSERT_TRUE(outcome.status);
        EXPECT_EQ(outcome.result.ints(), std::vector<int>{3});
        EXPECT_TRUE(host::undo());
        EXPECT_EQ(counterValue(), 2);
        EXPECT_TRUE(host::redo());
        EXPECT_EQ(counterValue(), 3);
        EXPECT_TRUE(host::undo());
        EXPECT_EQ(host::undoQueueLength(), 2u);

        // Unloading flushes the queue first: its commands' code is about to go.
        ASSERT_TRUE(host::unloadPlugin("hostTestPlugin"));
        EXPECT_EQ(host::undoQueueLength(), 0u);
        EXPECT_FALSE(host::isPluginLoaded("hostTestPlugin"));
        EXPECT_FALSE(host::commandExists("hostTestCount"));
        EXPECT_EQ(host::contextCommandCreator("hostTestContext"), nullptr);
        EXPECT_FALSE(moduleIsOpen("hostTestPlugin"));
        EXPECT_TRUE(errorTexts().empty());
        EXPECT_EQ(host::runMel("hostTestCount").reason, "unknown command");

        // The expected log has the deregistrations in the reverse order of the registrations.
        EXPECT_EQ(registrationLog(),
                  (std::vector<std::string>{"+Command hostTestCount", "+Command hostTestCounter",
                                            "+ContextCommand hostTestContext", "+Data hostTestData",
                                            "+Node hostTestNode", "-Node hostTestNode",
                                            "-Data hostTestData", "-ContextCommand hostTestContext",
                                            "-Command hostTestCounter", "-Command hostTestCount"}));
        for (const host::Registration& r : host::registrations())
            EXPECT_EQ(r.plugin, "hostTestPlugin");
    }
}

TEST_F(PluginLoading, TheContextCommandSetsATool)
{
    ASSERT_TRUE(host::loadPlugin("hostTestPlugin"));
    MCreatorFunction creator = host::contextCommandCreator("hostTestContext");
    ASSERT_NE(creator, nullptr);
    {
        // The block destroys the tool before unloadPlugin closes the module that supplied its
        // creator.
        host::Tool tool(creator);
        EXPECT_TRUE(tool.drag(host::makeEvent(3, 4)).status);
    }
    EXPECT_TRUE(host::unloadPlugin("hostTestPlugin"));
}

TEST_F(PluginLoading, AFailedInitializeTakesBackItsRegistrations)
{
    // Registering hostTestCounter fails, so the loader deregisters hostTestCount, which had
    // succeeded, closes the module and reports one error.
    host::failNextRegistration(Kind::Command, "hostTestCounter");
    EXPECT_EQ(host::loadPlugin("hostTestPlugin"), MStatus::kFailure);
    EXPECT_FALSE(host::isPluginLoaded("hostTestPlugin"));
    EXPECT_FALSE(host::commandExists("hostTestCount"));
    EXPECT_FALSE(moduleIsOpen("hostTestPlugin"));
    EXPECT_EQ(registrationLog(),
              (std::vector<std::string>{"+Command hostTestCount", "+Command hostTestCounter FAILED",
                                        "-Command hostTestCount"}));
    EXPECT_EQ(errorTexts(), std::vector<std::string>{
                            "loadPlugin: initializePlugin of hostTestPlugin failed: (kFailure): "
                            "Unexpected Internal Failure"});

    // The reload succeeds because the failed load left no registration or open module behind.
    EXPECT_TRUE(host::loadPlugin("hostTestPlugin")); // nothing was left behind
}

TEST_F(PluginLoading, AFailedUninitializeStillUnloadsEverything)
{
    ASSERT_TRUE(host::loadPlugin("hostTestPlugin"));
    // The failure hits hostTestCount during uninitialize: unloadPlugin returns kFailure but still
    // removes the command, reporting an error and then a warning.
    host::failNextRegistration(Kind::Command, "hostTestCount");
    EXPECT_EQ(host::unloadPlugin("hostTestPlugin"), MStatus::kFailure);
    EXPECT_FALSE(host::isPluginLoaded("hostTestPlugin"));
    EXPECT_FALSE(host::commandExists("hostTestCount"));
    EXPECT_FALSE(moduleIsOpen("hostTestPlugin"));
    std::vector<host::OutputRecord> records = host::outputRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].kind, host::OutputKind::Error);
    EXPECT_EQ(records[0].text, "unloadPlugin: uninitializePlugin of hostTestPlugin failed: "
                               "(kFailure): Unexpected Internal Failure; the plug-in is unloaded "
                               "anyway");
    EXPECT_EQ(records[1].kind, host::OutputKind::Warning);
    EXPECT_EQ(records[1].text,
              "unloadPlugin: hostTestPlugin left hostTestCount registered; it is removed");

    EXPECT_TRUE(host::loadPlugin("hostTestPlugin"));
    EXPECT_TRUE(host::commandExists("hostTestCount"));
}

TEST_F(PluginLoading, ModulesThatAreNotPluginsAreRefused)
{
    std::string notAModule = ::testing::TempDir() + "notAModule.so";
    // A text file with a .so name gives the loader a file that exists but cannot be opened as a
    // shared object.
    std::ofstream(notAModule) << "not a shared object\n";
    struct Case {
        std::string path;
        std::string error; // the start of the one error record
    };
    // Names are bare or full paths, and each error is only a prefix; the notAModule message
    // continues with the system loader's text, which is not compared.
    const Case cases[] = {
        {"hostOldApiPlugin",
         "loadPlugin: hostOldApiPlugin was built for API version \"201600\"; this host is 201700"},
        {modulePath("hostNoEntryPlugin"),
         "loadPlugin: " + modulePath("hostNoEntryPlugin") +
             " is not a plug-in: it exports no initializePlugin or uninitializePlugin"},
        {modulePath("hostCEntryPlugin"),
         "loadPlugin: " + modulePath("hostCEntryPlugin") +
             " is not a plug-in: it exports no initializePlugin or uninitializePlugin"},
        {"libhost", "loadPlugin: libhost is not a plug-in: it exports no MApiVersion"},
        {"/no/such/folder/plugin.so", "loadPlugin: cannot find plug-in /no/such/folder/plugin.so"},
        {notAModule, "loadPlugin: cannot open " + notAModule + ": "},
    };
    for (const Case& c : cases) {
        host::clearOutput();
        EXPECT_FALSE(host::loadPlugin(c.path.c_str())) << c.path;
        std::vector<std::string> found = errorTexts();
        ASSERT_EQ(found.size(), 1u) << c.path;
        // Only the first c.error.size() characters are compared, so any text after the prefix is
        // ignored.
        EXPECT_EQ(found[0].substr(0, c.error.size()), c.error);
    }
    // None of the refused files stays loaded or registered, and the module with the old API
    // version is not kept open.
    EXPECT_TRUE(host::loadedPlugins().empty());
    EXPECT_TRUE(host::registrations().empty());
    EXPECT_FALSE(moduleIsOpen("hostOldApiPlugin"));
}

TEST_F(PluginLoading, LoadingTwiceAndUnloadingByPath)
{
    ASSERT_TRUE(host::loadPlugin("hostTestPlugin"));
    // Loading the same file again by full path is a successful no-op: still one plug-in and its
    // five registrations.
    EXPECT_TRUE(host::loadPlugin(modulePath("hostTestPlugin").c_str())); // same file: nothing
    EXPECT_EQ(host::loadedPlugins(), std::vector<std::string>{"hostTestPlugin"});
    EXPECT_EQ(host::registrations().size(), 5u);

    // An unknown name gives kInvalidParameter with a single error, while a loaded plug-in can be
    // unloaded by its file path.
    EXPECT_EQ(host::unloadPlugin("nope"), MStatus::kInvalidParameter);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"unloadPlugin: no plug-in named nope is loaded"});
    EXPECT_TRUE(host::unloadPlugin(modulePath("hostTestPlugin").c_str()));
}

namespace {

class LinkedCmd : public MPxCommand {
public:
    static void* creator() { return new LinkedCmd; }
    MStatus doIt(const MArgList&) override
    {
        setResult(MString("linked"));
        return MStatus::kSuccess;
    }
};

MStatus linkedInitialize(MObject object)
{
    // The function set reports the vendor and version given here, and the name passed as
    // loadPlugin's first argument.
    MFnPlugin plugin(object, "Tests", "2.5");
    EXPECT_EQ(plugin.vendor(), "Tests");
    EXPECT_EQ(plugin.version(), "2.5");
    EXPECT_EQ(plugin.name(), "linked");
    return plugin.registerCommand("linkedCmd", LinkedCmd::creator);
}

MStatus linkedUninitialize(MObject object)
{
    MFnPlugin plugin(object);
    return plugin.deregisterCommand("linkedCmd");
}

} // namespace

TEST_F(PluginLoading, LinkedEntryPointsAndFunctionSetsOutsideThem)
{
    // loadPlugin takes the two entry points directly, with no module to open.
    ASSERT_TRUE(host::loadPlugin("linked", linkedInitialize, linkedUninitialize));
    EXPECT_EQ(host::runMel("linkedCmd").result.strings(), std::vector<std::string>{"linked"});

    // Outside the entry points a function set refuses everything.
    MObject object;
    MStatus status;
    // Built on a null object outside any entry point, the function set fails its constructor
    // status and every register or deregister call, so linkedCmd stays registered.
    MFnPlugin outside(object, "x", "1", "Any", &status);
    EXPECT_FALSE(status);
    EXPECT_FALSE(outside.registerCommand("stray", LinkedCmd::creator));
    EXPECT_FALSE(outside.deregisterCommand("linkedCmd"));
    EXPECT_TRUE(host::commandExists("linkedCmd"));

    EXPECT_TRUE(host::unloadPlugin("linked"));
    EXPECT_FALSE(host::commandExists("linkedCmd"));
}

TEST_F(PluginLoading, RegistrationsRefuseDuplicates)
{
    ASSERT_TRUE(host::loadPlugin("hostTestPlugin"));
    // Each refusal tests one clash: a command owned by another plug-in, a built-in command, a
    // taken context name, a type id reused under a new name, a node named like registered data, a
    // built-in node name and an unknown id. Only someData registers, and initialize still returns
    // success.
    auto initialize = [](MObject object) -> MStatus {
        MFnPlugin plugin(object);
        EXPECT_EQ(plugin.registerCommand("hostTestCount", LinkedCmd::creator), MStatus::kFailure);
        EXPECT_EQ(plugin.registerCommand("undo", LinkedCmd::creator), MStatus::kFailure);
        EXPECT_EQ(plugin.registerContextCommand("hostTestContext", LinkedCmd::creator),
                  MStatus::kFailure);
        EXPECT_TRUE(plugin.registerData("someData", MTypeId(0x7001), LinkedCmd::creator));
        EXPECT_EQ(plugin.registerData("otherData", MTypeId(0x7001), LinkedCmd::creator),
                  MStatus::kFailure);
        EXPECT_EQ(plugin.registerNode("someData", MTypeId(0x7002), LinkedCmd::creator,
                                      [] { return MStatus(); }),
                  MStatus::kFailure);
        EXPECT_EQ(plugin.registerNode("transform", MTypeId(0x7003), LinkedCmd::creator,
                                      [] { return MStatus(); }),
                  MStatus::kFailure);
        EXPECT_EQ(plugin.deregisterNode(MTypeId(0x7999)), MStatus::kFailure);
        return MStatus::kSuccess;
    };
    auto uninitialize = [](MObject object) -> MStatus {
        MFnPlugin plugin(object);
        // someData is the only registration the initialize lambda made, so it is the only one to
        // take back.
        return plugin.deregisterData(MTypeId(0x7001));
    };
    ASSERT_TRUE(host::loadPlugin("second", initialize, uninitialize));
    // The other plug-in's command is untouched.
    EXPECT_TRUE(host::runMel("hostTestCount").status);
    EXPECT_TRUE(host::unloadPlugin("second"));
}
