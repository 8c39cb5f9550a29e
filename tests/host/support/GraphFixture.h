/*
 * Registers a test node type, "fixtureNode", whose attributes cover arrays, a compound array of
 * arrays, numbers, a colour, a string, a matrix and messages. GraphTest creates such nodes in a
 * fresh scene. The attribute objects are kept in one function-local static. defineFixtureType
 * fills it, and both the compute callback and the tests read it through fixtureAttributes.
 * fixtureComputes counts compute calls and is reset in each SetUp. defineFixtureType must run
 * before createNode("fixtureNode"), and SetUp calls it first.
 */
#pragma once
// A fixture node type with every kind of attribute the host stores, plus a compute that doubles
// "input" into "output" and counts its calls.

#include <host/NodeTypes.h>
#include <host/Scene.h>

#include <maya/MDataBlock.h>
#include <maya/MDataHandle.h>
#include <maya/MFnCompoundAttribute.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixAttribute.h>
#include <maya/MFnMessageAttribute.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnTypedAttribute.h>

#include <gtest/gtest.h>

struct FixtureAttributes {
    MObject weightList, weights, blendWeights, colors, count, flag, ratio, label, mat;
    MObject input, output, notConnectable, link, target;
};

inline FixtureAttributes& fixtureAttributes()
{
    // A single instance is shared by the registration, the compute lambda and every GraphTest's
    // attrs.
    static FixtureAttributes a;
    return a;
}

inline int& fixtureComputes()
{
    static int n = 0;
    return n;
}

inline const MTypeId kFixtureId(0x7F000001);

// Registers "fixtureNode" once per process.
inline void defineFixtureType()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    FixtureAttributes& a = fixtureAttributes();
    MFnNumericAttribute num;
    MFnCompoundAttribute comp;
    MFnTypedAttribute typed;
    MFnMatrixAttribute matrix;
    MFnMessageAttribute message;

    a.weights = num.create("weights", "w", MFnNumericData::kDouble, 0.0);
    // setArray applies to the attribute num created last. weights becomes a multi, then a child of
    // the compound weightList, giving the same weightList[v].weights layout a skin cluster has.
    num.setArray(true);
    a.weightList = comp.create("weightList", "wl");
    comp.addChild(a.weights);
    comp.setArray(true);
    a.blendWeights = num.create("blendWeights", "bw", MFnNumericData::kDouble, 0.0);
    num.setArray(true);
    a.colors = num.createColor("colors", "col");
    num.setArray(true);
    // This applies to colors, the attribute num created last.
    num.setConnectable(false);
    a.count = num.create("count", "cnt", MFnNumericData::kInt, 7);
    a.flag = num.create("flag", "fl", MFnNumericData::kBoolean, 0);
    a.ratio = num.create("ratio", "ra", MFnNumericData::kFloat, 0.5);
    a.label = typed.create("label", "lb", MFnData::kString);
    a.mat = matrix.create("mat", "mt");
    a.input = num.create("input", "in", MFnNumericData::kDouble, 0.0);
    a.output = num.create("output", "out", MFnNumericData::kDouble, 0.0);
    // output is made read-only, so only compute sets it.
    num.setWritable(false);
    a.notConnectable = num.create("notConnectable", "nc", MFnNumericData::kInt, 0);
    // This applies to notConnectable, just created.
    num.setConnectable(false);
    a.link = message.create("link", "lk");
    a.target = message.create("target", "tg");

    MStatus s = host::defineNodeType(
        "fixtureNode", kFixtureId,
        {a.weightList, a.blendWeights, a.colors, a.count, a.flag, a.ratio, a.label, a.mat, a.input,
         a.output, a.notConnectable, a.link, a.target},
        {{a.input, a.output}}, [](const MPlug& plug, MDataBlock& block) {
            // Only output is computed here; any other plug gets kUnknownParameter.
            if (plug != fixtureAttributes().output)
                return MStatus(MStatus::kUnknownParameter);
            ++fixtureComputes();
            const double in = block.inputValue(fixtureAttributes().input).asDouble();
            MDataHandle out = block.outputValue(fixtureAttributes().output);
            out.set(in * 2);
            // Marking the output clean keeps it from being recomputed until input is dirtied
            // again.
            out.setClean();
            return MStatus(MStatus::kSuccess);
        });
    ASSERT_TRUE(s);
}

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defineFixtureType();
        host::newScene();
        // Each test starts counting computes from zero.
        fixtureComputes() = 0;
    }
    void TearDown() override { host::newScene(); }

    static MObject makeFixture(const char* name = "")
    {
        MStatus s;
        MObject node = host::createNode("fixtureNode", name, MObject::kNullObj, &s);
        EXPECT_TRUE(s);
        return node;
    }
    static MPlug plug(const MObject& node, const MObject& attr) { return MPlug(node, attr); }
    // Not const, as a plug-in's attribute objects: MPlug::child takes an MObject&.
    FixtureAttributes& attrs = fixtureAttributes();
};
