#pragma once
// The shared frame of the host tests that work on a whole scene: a new scene with undo on and an
// empty queue and output (SceneTest), the same with the test plug-in loaded so that its node
// "hostTestNode" and its data "hostTestData" can be made (PluginSceneTest), readers and writers
// of those nodes, and the one-line script runner of the command tests.

#include "HostTestSupport.h"

#include "../../plugin/TestPluginAccess.h"

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>

#include <maya/MFnDependencyNode.h>
#include <maya/MGlobal.h>
#include <maya/MPlug.h>
#include <maya/MSelectionList.h>
#include <maya/MStringArray.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::setUndoEnabled(true);
        host::flushUndo();
        host::newScene();
        host::clearOutput();
    }
    void TearDown() override
    {
        host::flushUndo();
        host::newScene();
    }
};

// A test may unload the plug-in itself; otherwise it must unload once the scene is empty again.
class PluginSceneTest : public SceneTest {
protected:
    static constexpr const char* PLUGIN = "hostTestPlugin";

    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_TRUE(host::loadPlugin(PLUGIN));
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        if (host::isPluginLoaded(PLUGIN)) {
            EXPECT_TRUE(host::unloadPlugin(PLUGIN));
        }
    }
};

inline MPlug plugOf(const MObject& node, const char* attribute)
{
    MStatus status;
    MPlug plug = MFnDependencyNode(node).findPlug(attribute, &status);
    EXPECT_TRUE(status) << attribute;
    return plug;
}

inline MPlug plugOf(const char* node, const char* attribute)
{
    MStatus status;
    MPlug plug = MFnDependencyNode(host::findNode(node)).findPlug(attribute, &status);
    EXPECT_TRUE(status) << node << "." << attribute;
    return plug;
}

// The numbers of a test node's "values" (a hostTestData value); node is a node or its name.
template <class Node>
std::vector<double> storedValues(const Node& node)
{
    MObject data;
    EXPECT_TRUE(plugOf(node, "values").getValue(data));
    return valuesOf(data);
}

template <class Node>
void setValues(const Node& node, const std::vector<double>& values)
{
    MObject data = makeTestData(values);
    ASSERT_TRUE(plugOf(node, "values").setValue(data));
}

// Runs one line and gives its result text, or "ERROR <text of the one error record>".
inline std::string mel(const std::string& line)
{
    host::clearOutput();
    host::CommandOutcome outcome = host::runMel(line.c_str());
    if (outcome.status)
        return outcome.result.text();
    std::vector<host::OutputRecord> records = host::outputRecords();
    if (records.size() != 1)
        return "ERROR (" + std::to_string(records.size()) + " records)";
    return "ERROR " + records[0].text;
}

// The active selection as selection strings.
inline std::vector<std::string> selection()
{
    MSelectionList list;
    MGlobal::getActiveSelectionList(list);
    MStringArray names;
    list.getSelectionStrings(names);
    std::vector<std::string> out;
    for (unsigned int i = 0; i < names.length(); ++i)
        out.push_back(names[i].asChar());
    return out;
}
