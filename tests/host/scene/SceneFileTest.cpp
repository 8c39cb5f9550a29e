// Scene files: save and reopen in both formats (plug-in data through its own forms, meshes, skin
// weights, connections), hand-written bad scenes that load as far as they can, cut-off and
// damaged files that never crash, and refusals that leave the open scene alone.

#define MNoVersionString
#include <maya/MDagPath.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMatrixData.h>
#include <maya/MFnMesh.h>
#include <maya/MFnNumericAttribute.h>
#include <maya/MFnPlugin.h>
#include <maya/MFnPluginData.h>
#include <maya/MFnTypedAttribute.h>
#include <maya/MGlobal.h>
#include <maya/MSelectionList.h>

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>
#include <host/SceneFiles.h>
#include <host/Skinning.h>
#include <host/Tokenizer.h>

#include "support/SceneFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool anyErrorContains(const std::string& part)
{
    for (const std::string& text : errorTexts())
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

std::string saved(host::SceneFormat format)
{
    std::ostringstream out;
    EXPECT_TRUE(host::saveScene(out, format));
    return out.str();
}

// Opens the bytes; returns the number of failed statements or records (-1: the open failed).
int open(const std::string& bytes)
{
    std::istringstream in(bytes);
    int problems = 0;
    return host::openScene(in, &problems) ? problems : -1;
}

const char* const kHeader = "//Maya ASCII 2017 scene\n";

class SceneFiles : public PluginSceneTest {
protected:
    // Two test nodes joined by a connection, a small hierarchy, and a mesh with UVs bound to
    // two joints with uneven weights.
    static void buildScene()
    {
        host::createNode("hostTestNode", "first");
        host::createNode("hostTestNode", "second");
        ASSERT_TRUE(plugOf("first", "input").setValue(1.25));
        setValues("first", {0.5, -2, 1e-300});
        setValues("second", {10});
        ASSERT_TRUE(plugOf("second", "copiedFrom").setValue(MString("a \"quoted\" name\\")));
        ASSERT_TRUE(host::connect("first.sum", "second.input"));

        MPointArray points;
        for (int k = 0; k < 6; ++k)
            points.append(MPoint(k % 3, k / 3, 0.1 * k));
        MIntArray counts, connects, uvIds;
        for (int c : {4, 4})
            counts.append(c);
        for (int v : {0, 1, 4, 3, 1, 2, 5, 4})
            connects.append(v);
        MFloatArray u, v;
        for (int k = 0; k < 6; ++k) {
            u.append(0.5f * float(k % 3));
            v.append(float(k / 3));
        }
        for (int id : {0, 1, 4, 3, 1, 2, 5, 4})
            uvIds.append(id);
        host::MeshNodes mesh = host::createMesh("strip", points, counts, connects, u, v, uvIds);
        ASSERT_FALSE(mesh.shape.isNull());
        MObject root = host::createJointAt("root", MObject::kNullObj, MPoint(0, 0, 0));
        MObject tip = host::createJointAt("tip", root, MPoint(2, 1, 0));
        std::vector<double> weights;
        for (int k = 0; k < 6; ++k) {
            weights.push_back(1 - 0.125 * k);
            weights.push_back(0.125 * k);
        }
        host::BindOptions options;
        options.name = "skin";
        MStatus status;
        host::bindSkin(mesh.shape, {root, tip}, weights, options, &status);
        ASSERT_TRUE(status);
    }

    static std::vector<double> skinWeights()
    {
        std::vector<double> weights;
        for (unsigned int vertex = 0; vertex < 6; ++vertex)
            for (unsigned int influence = 0; influence < 2; ++influence)
                weights.push_back(host::findPlug(MString("skin.weightList[") + double(vertex) +
                                                 "].weights[" + double(influence) + "]")
                                      .asDouble());
        return weights;
    }
};

} // namespace

TEST_F(SceneFiles, SaveAndReopenGiveTheSameScene)
{
    for (host::SceneFormat format : {host::SceneFormat::Ascii, host::SceneFormat::Binary}) {
        SCOPED_TRACE(format == host::SceneFormat::Ascii ? "ascii" : "binary");
        host::newScene();
        buildScene();
        const std::vector<double> weights = skinWeights();
        const MPointArray shapePoints = host::meshPoints(host::findNode("stripShape"));
        const std::string first = saved(format);

        host::clearOutput();
        const uint64_t computes = host::computeCount();
        ASSERT_EQ(open(first), 0);
        EXPECT_EQ(host::computeCount(), computes); // loading computes nothing
        EXPECT_TRUE(errorTexts().empty());

        EXPECT_EQ(storedValues("first"), (std::vector<double>{0.5, -2, 1e-300}));
        EXPECT_EQ(storedValues("second"), std::vector<double>{10});
        EXPECT_EQ(plugOf("second", "copiedFrom").asString(), "a \"quoted\" name\\");
        EXPECT_TRUE(plugOf("second", "input").isDestination());
        EXPECT_EQ(plugOf("second", "sum").asDouble(), 1.25 + 0.5 - 2 + 1e-300 + 10);
        EXPECT_EQ(skinWeights(), weights);

        MFnMesh orig(host::findNode("stripShapeOrig"));
        MIntArray counts, connects, uvCounts, uvIds;
        ASSERT_TRUE(orig.getVertices(counts, connects));
        EXPECT_EQ(counts.length(), 2u);
        EXPECT_EQ(connects[2], 4);
        MFloatArray u, v;
        ASSERT_TRUE(orig.getUVs(u, v));
        EXPECT_EQ(u.length(), 6u);
        EXPECT_EQ(u[1], 0.5f);
        ASSERT_TRUE(orig.getAssignedUVs(uvCounts, uvIds));
        EXPECT_EQ(uvIds[6], 5);
        // The deformed shape's geometry is not stored: it comes through the skin cluster.
        const MPointArray reopened = host::meshPoints(host::findNode("stripShape"));
        ASSERT_EQ(reopened.length(), shapePoints.length());
        for (unsigned int k = 0; k < reopened.length(); ++k)
            EXPECT_EQ(reopened[k], shapePoints[k]) << k;

        // Nothing was lost or added: saving again gives the same bytes.
        EXPECT_EQ(saved(format), first);
    }
}

// Empty tables (no UVs here) are read as such in binary scenes.
TEST_F(SceneFiles, AMeshWithoutUVsReopens)
{
    MPointArray points;
    for (int k = 0; k < 3; ++k)
        points.append(MPoint(k, k % 2, 0));
    MIntArray counts, connects;
    counts.append(3);
    for (int v : {0, 1, 2})
        connects.append(v);
    ASSERT_FALSE(host::createMesh("bare", points, counts, connects).shape.isNull());
    for (host::SceneFormat format : {host::SceneFormat::Ascii, host::SceneFormat::Binary}) {
        SCOPED_TRACE(format == host::SceneFormat::Ascii ? "ascii" : "binary");
        const std::string first = saved(format);
        host::clearOutput();
        ASSERT_EQ(open(first), 0);
        EXPECT_TRUE(errorTexts().empty());
        MFnMesh mesh(host::findNode("bareShape"));
        EXPECT_EQ(mesh.numVertices(), 3);
        EXPECT_EQ(mesh.numUVs(), 0);
        EXPECT_EQ(saved(format), first);
    }
}

TEST_F(SceneFiles, PluginDataTravelsInItsOwnForms)
{
    host::createNode("hostTestNode", "n");
    setValues("n", {1.5, -3});
    const std::string ascii = saved(host::SceneFormat::Ascii);
    EXPECT_NE(ascii.find("requires \"hostTestPlugin\" \"1.0\";\n"), std::string::npos);
    EXPECT_NE(ascii.find("createNode hostTestNode -n \"n\";\n\tsetAttr \".vals\" -type \"hostTestData\" 2 1.5 -3;\n"),
              std::string::npos)
        << ascii;

    // Binary: the type's name, then writeBinary's 4 + 2 × 8 bytes as the rest of the record.
    const std::string binary = saved(host::SceneFormat::Binary);
    const std::string name = "hostTestData";
    size_t at = binary.find(name);
    ASSERT_NE(at, std::string::npos);
    uint32_t recordLength = 0, count = 0;
    std::memcpy(&count, binary.data() + at + name.size(), 4);
    EXPECT_EQ(count, 2u);
    const size_t recordStart = binary.rfind("DATA", at);
    ASSERT_NE(recordStart, std::string::npos);
    std::memcpy(&recordLength, binary.data() + recordStart + 4, 4);
    EXPECT_EQ(recordLength, 4 + 5 /* ".vals" */ + 4 + name.size() + 4 + 2 * 8);
}

TEST_F(SceneFiles, ARefusedValueReadKeepsThePostConstructorValueAndTheRestLoads)
{
    host::createNode("hostTestNode", "bad");
    host::createNode("hostTestNode", "good");
    setValues("bad", {1, 2});
    setValues("good", {7});
    ASSERT_TRUE(plugOf("good", "input").setValue(3.0));

    // ASCII: the count says 5 but two numbers follow.
    std::string ascii = saved(host::SceneFormat::Ascii);
    const std::string value = "-type \"hostTestData\" 2 1 2;";
    ASSERT_NE(ascii.find(value), std::string::npos);
    ascii.replace(ascii.find(value), value.size(), "-type \"hostTestData\" 5 1 2;");
    // Binary: the count inside the value's bytes says 9, its length says 2.
    std::string binary = saved(host::SceneFormat::Binary);
    const size_t at = binary.find("hostTestData") + std::strlen("hostTestData");
    const uint32_t nine = 9;
    std::memcpy(&binary[at], &nine, 4);

    struct Case {
        const char* format;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"ascii", ascii, "setAttr: bad.values: the hostTestData value could not be read from its text "
                        "(kFailure): Unexpected Internal Failure"},
        {"binary", binary, "file: the stream: record 3 (DATA): the hostTestData value of bad.values could not be "
                           "read from its 20 bytes (kFailure): Unexpected Internal Failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        host::clearOutput();
        EXPECT_EQ(open(c.bytes), 1);
        EXPECT_EQ(errorTexts().front(), c.error);
        EXPECT_EQ(host::outputRecords().back().text,
                  "file: the stream was opened with 1 error; the scene may be incomplete");
        EXPECT_TRUE(storedValues("bad").empty()); // as postConstructor made it
        EXPECT_EQ(storedValues("good"), std::vector<double>{7});
        EXPECT_EQ(plugOf("good", "sum").asDouble(), 10.0);
    }
}

TEST_F(SceneFiles, BadStatementsAreSkippedAndTheRestLoads)
{
    struct Case {
        const char* what;
        std::string statement;
        std::string error; // part of the first error it gives
        int failures = 1;
        bool first = false; // before any node
    };
    const Case cases[] = {
        {"unknown command", "polyCube -n cube;", "\"polyCube\" is not a scene statement"},
        // The values meant for a node that was not made go nowhere, not to the node before it.
        {"unknown node type", "createNode noSuchType -n x;\n\tsetAttr \".in\" 9;",
         "unknown node type noSuchType", 2},
        {"bad number", "createNode hostTestNode -n x;\n\tsetAttr \".in\" \"abc\";", "needs a number"},
        {"unknown attribute", "createNode hostTestNode -n x;\n\tsetAttr \".nope\" 1;", "no plug matches x.nope"},
        {"malformed token", "createNode hostTestNode -n x;\n\tsetAttr \".in\" 1.5abc;", "malformed number"},
        {"range and values", "createNode transform -n x;\n\tsetAttr \".m[0:1]\" 1 2 3;",
         "names 2 elements but 3 values follow"},
        {"relative name first", "setAttr \".in\" 2;", "no node was made for this relative name", 1, true},
        {"requires a path", "requires \"/tmp/evil\" \"1\";", "cannot load them from a path"},
        {"bad mesh", "createNode mesh -n m -p kept;\n\tsetAttr \".i\" -type \"mesh\" points 3 0 0 0 1 0 0 0 1 0 "
                     "faces 1 3 connects 3 0 1 7;",
         "mesh: "},
        {"mesh section missing", "createNode mesh -n m -p kept;\n\tsetAttr \".i\" -type \"mesh\" points 0;",
         "expected the section \"faces\", found the end"},
        {"wrong data type", "createNode hostTestNode -n x;\n\tsetAttr \".in\" -type \"hostTestData\" 0;",
         "-type \"hostTestData\" does not fit x.input"},
        {"number not finite", "createNode hostTestNode -n x;\n\tsetAttr \".in\" 1e999;",
         "x.input needs a finite number, not \"1e999\""},
        {"matrix not finite", "createNode transform -n x;\n\tsetAttr \".m\" -type \"matrix\" 1 0 0 0 0 1 0 0 0 0 1 0 "
                              "nan 0 0 1;",
         "x.matrix needs finite numbers, not \"nan\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kept = "createNode transform -n \"kept\";\n";
        const std::string text = std::string(kHeader) + (c.first ? c.statement + "\n" + kept : kept + c.statement) +
                                 "\ncreateNode hostTestNode -n \"after\";\n\tsetAttr \".in\" 4;\n";
        host::clearOutput();
        ASSERT_EQ(open(text), c.failures);
        ASSERT_EQ(errorTexts().size(), size_t(c.failures));
        EXPECT_NE(errorTexts()[0].find(c.error), std::string::npos) << errorTexts()[0];
        EXPECT_FALSE(host::findNode("kept").isNull());
        EXPECT_EQ(plugOf("after", "input").asDouble(), 4.0);
    }
}

// Element ranges reach every logical index that a saved array can hold.
TEST_F(SceneFiles, ElementRangesTakeTenDigitIndices)
{
    const std::string text = std::string(kHeader) + "createNode skinCluster -n \"s\";\n"
                                                    "\tsetAttr \".bw[4294967293:4294967294]\" 0.25 0.5;\n";
    host::clearOutput();
    ASSERT_EQ(open(text), 0) << (errorTexts().empty() ? "" : errorTexts()[0]);
    EXPECT_EQ(host::findPlug("s.bw[4294967293]").asDouble(), 0.25);
    EXPECT_EQ(host::findPlug("s.bw[4294967294]").asDouble(), 0.5);
    for (host::SceneFormat format : {host::SceneFormat::Ascii, host::SceneFormat::Binary}) {
        SCOPED_TRACE(format == host::SceneFormat::Ascii ? "ascii" : "binary");
        const std::string first = saved(format);
        ASSERT_EQ(open(first), 0);
        EXPECT_EQ(saved(format), first);
    }
    // One past the last index is not a range of this array.
    host::clearOutput();
    EXPECT_EQ(open(std::string(kHeader) + "createNode skinCluster -n \"s\";\n"
                                          "\tsetAttr \".bw[4294967294:4294967295]\" 0.25 0.5;\n"),
              1);
}

// A run of numbers in the form a save writes is stored straight from its text. Every run, plain
// or awkward (numbers at the ends of the doubles, forms the tokenizer reads its own way, runs the
// general reading refuses, arrays that are not of doubles, a connected element), leaves the same
// scene and the same errors as the same statement read by the tokenizer (a comment before its ';'
// sends it that way).
TEST_F(SceneFiles, ANumberRunStoresWhatTheGeneralReadingStores)
{
    struct Case {
        const char* what;
        const char* before; // statements after the nodes are made
        std::string numbers;
        int failures;
    };
    std::string longRun = "setAttr \".bw[0:499999]\"";
    for (int k = 0; k < 500000; ++k)
        longRun += (k % 8 == 0 ? "\n\t\t" : " ") + std::to_string(k) + ".5";
    const Case cases[] = {
        {"plain", "", "setAttr \".bw[0:3]\" 0.25 0.5 0.75 1", 0},
        {"more digits than a double has", "",
         "setAttr \".bw[2:3]\" 0.1000000000000000055511151231257827021181583404541015625 "
         "3.14159265358979323846264338327950288419716939937510582097494459",
         0},
        {"short forms", "", "setAttr \".bw[0:6]\" 1. .5 -.5 -0 007 1e3 2.E-2", 0},
        {"the ends of the doubles", "",
         "setAttr \".bw[0:5]\" 4.9e-324 2.2250738585072011e-308 1.7976931348623157e308 1e-400 -1e-320 "
         "2.4703282292062328e-324",
         0},
        {"over elements already set", "setAttr \".bw[0:3]\" 9 9 9 9;\n", "setAttr \".bw[2:5]\" 1 2\n\t\t3 4", 0},
        {"a weight row", "", "setAttr \".wl[3].w[0:2]\" 0.5 0.25 0.25", 0},
        {"the next weight row", "setAttr \".wl[3].w[0:1]\" 1 2;\n", "setAttr \".wl[4].w[0:2]\" 0.5 0.25 0.25", 0},
        {"a row with leading zeros", "setAttr \".wl[3].w[0:1]\" 1 2;\n", "setAttr \".wl[0004].w[0:1]\" 3 4", 0},
        {"the same row again", "setAttr \".wl[3].w[0:1]\" 1 2;\n", "setAttr \".wl[3].w[1:2]\" 3 4", 0},
        {"a row of nine digits", "setAttr \".wl[3].w[0:1]\" 1 2;\n", "setAttr \".wl[999999999].w[0:1]\" 3 4", 0},
        {"a row of ten digits", "setAttr \".wl[123456789].w[0:1]\" 1 2;\n", "setAttr \".wl[4294967294].w[0:1]\" 3 4",
         0},
        {"a row past the last index", "setAttr \".wl[3].w[0:1]\" 1 2;\n", "setAttr \".wl[4294967295].w[0:1]\" 3 4", 1},
        {"the rows of the next node", "setAttr \".wl[3].w[0:1]\" 1 2;\ncreateNode skinCluster -n \"s\";\n",
         "setAttr \".wl[3].w[0:1]\" 3 4", 0},
        {"the rows of the node before", "setAttr \".wl[3].w[0:1]\" 1 2;\ncreateNode skinCluster -n \"t\";\n",
         "setAttr \"s.wl[4].w[0:1]\" 3 4", 0},
        {"another array of the row", "setAttr \".wl[3].w[0:1]\" 1 2;\n", "setAttr \".wl[4].nope[0:1]\" 3 4", 1},
        {"a connected element of the next row",
         "setAttr \".wl[3].w[0:1]\" 1 2;\nconnectAttr \"x.sum\" \"s.wl[4].w[1]\";\n", "setAttr \".wl[4].w[0:1]\" 3 4",
         1},
        {"blanks before the end", "", "setAttr \".bw[0:1]\" 1 2 \t\n\t", 0},
        {"no numbers", "", "setAttr \".bw[0:1]\"  ", 1},
        {"longer than two read blocks, a statement after it", "", longRun + ";\nsetAttr \".nope\" 1", 1},
        {"a sign", "", "setAttr \".bw[0:1]\" +1 2", 0},
        {"booleans", "", "setAttr \".lw[0:2]\" 1 0 1", 0},
        {"not finite", "", "setAttr \".bw[0:1]\" 1 1e999", 1},
        {"a word", "", "setAttr \".bw[0:1]\" 1 nan", 1},
        {"malformed", "", "setAttr \".bw[0:1]\" 1 2x", 1},
        {"too few", "", "setAttr \".bw[0:2]\" 1 2", 1},
        {"not a boolean", "", "setAttr \".lw[0:1]\" 1 0.5", 1},
        {"a connected element", "connectAttr \"x.sum\" \"s.bw[1]\";\n", "setAttr \".bw[0:2]\" 1 2 3", 1},
        {"not an array", "", "setAttr \".sm[0:1]\" 1 2", 1},
        {"no such plug", "", "setAttr \".nope[0:1]\" 1 2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string front = std::string(kHeader) + "createNode hostTestNode -n \"x\";\n" +
                                  "createNode skinCluster -n \"s\";\n" + c.before;
        std::string scene[2], errors[2];
        for (int general = 0; general < 2; ++general) {
            host::clearOutput();
            EXPECT_EQ(open(front + c.numbers + (general ? " /* */;\n" : ";\n")), c.failures);
            for (const std::string& text : errorTexts())
                errors[general] += text + "\n";
            scene[general] = saved(host::SceneFormat::Ascii);
        }
        EXPECT_EQ(errors[0], errors[1]);
        EXPECT_EQ(scene[0], scene[1]);
    }
    // The plain run, as its numbers say; runs inside comments are not statements.
    ASSERT_EQ(open(std::string(kHeader) + "createNode skinCluster -n \"s\";\n" + cases[0].numbers + ";\n" +
                   "/* a */ /**/ /* ; setAttr \".bw[0:1]\" 7 7; */\n// ; setAttr \".bw[0:1]\" 7 7;\n"),
              0);
    for (unsigned int k = 0; k < 4; ++k)
        EXPECT_EQ(host::findPlug(("s.bw[" + std::to_string(k) + "]").c_str()).asDouble(), 0.25 * (k + 1));
}

// A mesh in the form a save writes is read straight from its text. Every mesh statement, plain or
// awkward, leaves the same scene and the same errors as the same statement read by the tokenizer
// (a comment before its ';' sends it that way).
TEST_F(SceneFiles, AMeshStatementStoresWhatTheGeneralReadingStores)
{
    const std::string quad = "points 4 0 0 0 1 0 0 1 1 0 0 1 0.5 faces 1 4 connects 4 0 1 2 3";
    const std::string uvs = " uvs 4 0 0 1 0 1 1 0 1 uvIds 4 0 1 2 3";
    struct Case {
        const char* what;
        std::string plug; // on the mesh shape "m"
        std::string value;
        int failures;
    };
    const Case cases[] = {
        {"with UVs", ".i", quad + uvs, 0},
        {"without UVs", ".i", quad, 0},
        {"line ends and tabs", ".i", "points 4 0 0 0 1 0 0\n\t\t1 1 0 0 1 0.5\n\t\tfaces 1 4\n\t\tconnects 4 0 1 2 3",
         0},
        {"number forms", ".i", "points 4 -0 0 0 1. 0 0 1 1e0 0 .0 1 5e-1 faces 1 4 connects 4 0 1 002 3" + uvs, 0},
        {"full name", "m.i", quad, 0},
        {"a sign", ".i", "points 4 0 0 0 1 0 0 1 1 0 0 1 +0.5 faces 1 4 connects 4 0 1 2 3", 0},
        {"a vertex out of range", ".i", "points 4 0 0 0 1 0 0 1 1 0 0 1 0 faces 1 4 connects 4 0 1 2 7", 1},
        {"a count past the numbers", ".i", "points 5 0 0 0 1 0 0 1 1 0 0 1 0 faces 1 4 connects 4 0 1 2 3", 1},
        {"a huge count", ".i", "points 4294967295 0 0 0 faces 0 connects 0", 1},
        {"a fraction among the connects", ".i", "points 4 0 0 0 1 0 0 1 1 0 0 1 0 faces 1 4 connects 4 0 1 2 3.5", 1},
        {"an integer out of range", ".i", "points 4 0 0 0 1 0 0 1 1 0 0 1 0 faces 1 4 connects 4 0 1 2 2147483648", 1},
        {"a negative count", ".i", "points -4 0 0 0 faces 0 connects 0", 1},
        {"not finite", ".i", "points 4 0 0 0 1 0 0 1 1 0 0 1 1e999 faces 1 4 connects 4 0 1 2 3", 1},
        {"a section missing", ".i", "points 4 0 0 0 1 0 0 1 1 0 0 1 0 faces 1 4", 1},
        {"UVs without their ids", ".i", quad + " uvs 4 0 0 1 0 1 1 0 1", 1},
        {"text after the last section", ".i", quad + " extra", 1},
        {"not a mesh plug", ".io", quad, 1},
        {"no such plug", ".nope", quad, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string statement = std::string(kHeader) + "createNode transform -n \"t\";\n" +
                                      "createNode mesh -n \"m\" -p \"t\";\n\tsetAttr \"" + c.plug +
                                      "\" -type \"mesh\" " + c.value;
        std::string scene[2], errors[2];
        for (int general = 0; general < 2; ++general) {
            host::clearOutput();
            EXPECT_EQ(open(statement + (general ? " /* */;\n" : ";\n")), c.failures);
            for (const std::string& text : errorTexts())
                errors[general] += text + "\n";
            scene[general] = saved(host::SceneFormat::Ascii);
        }
        EXPECT_EQ(errors[0], errors[1]);
        EXPECT_EQ(scene[0], scene[1]);
    }
}

// A plug-in data value whose text holds whole numbers and lists of strings only, as a layer value's
// does, goes to its reader without the tokenizer. Every such value, read or refused, leaves the
// same scene and the same errors as the same statement read by the tokenizer (a comment before its
// ';' sends it that way).
TEST_F(SceneFiles, APlainDataValueStoresWhatTheGeneralReadingStores)
{
    struct Case {
        const char* what;
        const char* before; // statements after the nodes x and y are made
        const char* statement;
    };
    const Case cases[] = {
        {"read", "", "setAttr \".vals\" -type \"hostTestData\" 2 1 -2"},
        {"over lines", "", "setAttr \".vals\" -type \"hostTestData\"\n\t\t3 1\n\t\t2 3"},
        {"no numbers", "", "setAttr \".vals\" -type \"hostTestData\" 0"},
        {"a full name", "", "setAttr \"x.vals\" -type \"hostTestData\" 1 7"},
        {"a count past the numbers", "", "setAttr \".vals\" -type \"hostTestData\" 5 1 2"},
        {"a token left over", "", "setAttr \".vals\" -type \"hostTestData\" 1 5 6"},
        {"no text", "", "setAttr \".vals\" -type \"hostTestData\""},
        {"a list", "", "setAttr \".vals\" -type \"hostTestData\" 2 {\"a\", \"b\"}"},
        {"an empty list", "", "setAttr \".vals\" -type \"hostTestData\" { }"},
        {"a list over lines", "", "setAttr \".vals\" -type \"hostTestData\" 1 {\n\"a\",\n\"b\"}"},
        {"a negative count", "", "setAttr \".vals\" -type \"hostTestData\" -1"},
        {"a fraction", "", "setAttr \".vals\" -type \"hostTestData\" 1 0.5"},
        {"a plug of another type", "", "setAttr \".in\" -type \"hostTestData\" 1 5"},
        {"no such type", "", "setAttr \".vals\" -type \"noSuchData\" 1 5"},
        {"no such plug", "", "setAttr \".nope\" -type \"hostTestData\" 1 5"},
        {"no node", "", "setAttr \".vals\" -type \"hostTestData\" 1 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool nodes = std::string(c.what) != "no node";
        const std::string front =
            std::string(kHeader) +
            (nodes ? "createNode hostTestNode -n \"x\";\ncreateNode hostTestNode -n \"y\";\n" : "") + c.before;
        std::string scene[2], errors[2];
        int failures[2] = {0, 0};
        for (int general = 0; general < 2; ++general) {
            host::clearOutput();
            failures[general] = open(front + c.statement + (general ? " /* */;\n" : ";\n"));
            for (const std::string& text : errorTexts())
                errors[general] += text + "\n";
            scene[general] = saved(host::SceneFormat::Ascii);
        }
        EXPECT_EQ(failures[0], failures[1]);
        EXPECT_EQ(errors[0], errors[1]);
        EXPECT_EQ(scene[0], scene[1]);
    }
    ASSERT_EQ(open(std::string(kHeader) + "createNode hostTestNode -n \"x\";\n" + cases[0].statement + ";\n"), 0);
    EXPECT_EQ(storedValues("x"), (std::vector<double>{1, -2}));
}

// A binary run of elements that would pass the last logical index writes none of them.
TEST_F(SceneFiles, BinaryElementRunsEndAtTheLastIndex)
{
    host::createNode("skinCluster", "s");
    ASSERT_TRUE(host::findPlug("s.bw[0]").setValue(0.25));
    ASSERT_TRUE(host::findPlug("s.bw[1]").setValue(0.5));
    const std::string whole = saved(host::SceneFormat::Binary);
    // The record: its tag and length, then the plug name (".bw") with its length, first, count.
    size_t record = whole.find("NUMS");
    while (record != std::string::npos && whole.compare(record + 12, 3, ".bw") != 0)
        record = whole.find("NUMS", record + 4);
    ASSERT_NE(record, std::string::npos);
    uint32_t nameLength = 0;
    std::memcpy(&nameLength, whole.data() + record + 8, 4);
    const size_t firstAt = record + 12 + nameLength;
    for (uint32_t first : {0xFFFFFFFEu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(first);
        std::string damaged = whole;
        std::memcpy(&damaged[firstAt], &first, 4);
        host::clearOutput();
        ASSERT_EQ(open(damaged), 1);
        EXPECT_TRUE(anyErrorContains("the elements run past the last logical index"));
        EXPECT_EQ(host::findPlug("s.bw").numElements(), 0u);
    }
    std::string last = whole;
    const uint32_t fits = 0xFFFFFFFDu;
    std::memcpy(&last[firstAt], &fits, 4);
    ASSERT_EQ(open(last), 0);
    EXPECT_EQ(host::findPlug("s.bw[4294967294]").asDouble(), 0.5);
}

// A binary number run is set element by element where its array has a connection in: a run that
// reaches the connected element stops there with an error, the elements before it set. (Saved
// scenes make connections after the values; a hand-made file may not.)
TEST_F(SceneFiles, ABinaryNumberRunStopsAtAConnectedElement)
{
    std::string file("HOSTSCNB", 8);
    auto put = [&](uint32_t value) { file.append(reinterpret_cast<const char*>(&value), 4); };
    auto record = [&](const char* tag, const std::string& payload) {
        file.append(tag, 4);
        put(uint32_t(payload.size()));
        file += payload;
    };
    auto text = [](const std::string& value) {
        const uint32_t length = uint32_t(value.size());
        return std::string(reinterpret_cast<const char*>(&length), 4) + value;
    };
    put(1);
    record("NODE", text("hostTestNode") + text("x") + text(""));
    record("NODE", text("skinCluster") + text("s") + text(""));
    record("CONN", text("x.sum") + text("s.bw[1]"));
    const uint32_t run[2] = {0, 3};
    const double values[3] = {0.25, 0.5, 0.75};
    record("NUMS", text(".bw") + std::string(reinterpret_cast<const char*>(run), 8) +
                       std::string(reinterpret_cast<const char*>(values), 24));
    record("END ", "");

    host::clearOutput();
    ASSERT_EQ(open(file), 1);
    EXPECT_TRUE(anyErrorContains("could not be set"));
    EXPECT_EQ(host::findPlug("s.bw[0]").asDouble(), 0.25);
    EXPECT_TRUE(host::findPlug("s.bw[1]").isDestination());
    EXPECT_NE(host::findPlug("s.bw[2]").asDouble(), 0.75);
}

// The plug of a binary record's relative name is the one findPlug gives for the node's name and
// it, whether the name has the form of the one before it or comes close: other digits, leading
// zeros, too many digits, an index past the last, a long name, bad brackets, a name cut short or
// running on.
TEST_F(SceneFiles, BinaryRecordNamesResolveAsFindPlugResolvesThem)
{
    auto text = [](const std::string& value) {
        const uint32_t length = uint32_t(value.size());
        return std::string(reinterpret_cast<const char*>(&length), 4) + value;
    };
    auto numbers = [&](const std::string& plug, double value) {
        const uint32_t run[2] = {7, 1};
        std::string payload = text(plug) + std::string(reinterpret_cast<const char*>(run), 8) +
                              std::string(reinterpret_cast<const char*>(&value), 8);
        const uint32_t length = uint32_t(payload.size());
        return std::string("NUMS", 4) + std::string(reinterpret_cast<const char*>(&length), 4) + payload;
    };
    const char* const names[] = {
        ".wl[1].w", ".wl[0002].w", ".wl[4294967294].w", ".wl[4294967295].w", ".wl[12345678901].w",
        ".wl[0123456789].w", ".wl[3].weights", ".weightList[4].w", ".wl[].w", ".wl[5.w", ".wl5].w",
        ".wl[5]].w", ".wl[[5].w", ".wl[5]x.w", ".wl[5].w.", ".wl[5].wx", ".wl[5].", ".wl[5]", ".wl[-5].w",
        ".wl[ 5].w", ".wl[5].w[2]", ".wl[6]", ".", "wl[5].w", ".bw", ".bw[3]",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string file("HOSTSCNB\x01\0\0\0", 12);
        const std::string node = text("skinCluster") + text("s") + text("");
        const uint32_t nodeLength = uint32_t(node.size());
        file += std::string("NODE", 4) + std::string(reinterpret_cast<const char*>(&nodeLength), 4) + node;
        file += numbers(".wl[0].w", 0.25) + numbers(name, 0.5) + std::string("END \0\0\0\0", 8);

        host::clearOutput();
        const int problems = open(file);
        ASSERT_GE(problems, 0);
        EXPECT_EQ(host::findPlug("s.wl[0].w[7]").asDouble(), 0.25);
        MStatus found;
        MPlug expected = host::findPlug((std::string("s") + name).c_str(), &found);
        const bool takes = found && expected.isArray() && !expected.isElement();
        EXPECT_EQ(problems, takes ? 0 : 1);
        if (takes) {
            EXPECT_EQ(expected.elementByLogicalIndex(7).asDouble(), 0.5);
        }
    }
}

// A binary number record, or a matrix cell, that is not finite is refused: no script could give
// such a value, nor read it back from an ASCII scene.
TEST_F(SceneFiles, BinaryNumbersThatAreNotFiniteAreRefused)
{
    const double marker = 1234.5678;
    host::createNode("hostTestNode", "x");
    ASSERT_TRUE(plugOf("x", "input").setValue(marker));
    host::createNode("transform", "t");
    MMatrix matrix;
    matrix[3][0] = marker;
    MObject matrixData = MFnMatrixData().create(matrix);
    ASSERT_TRUE(plugOf("t", "matrix").setValue(matrixData));
    const std::string whole = saved(host::SceneFormat::Binary);
    // DAG nodes are saved first: the matrix cell, then the number.
    const std::string bytes(reinterpret_cast<const char*>(&marker), 8);
    const size_t cell = whole.find(bytes);
    const size_t number = whole.find(bytes, cell + 8);
    ASSERT_NE(number, std::string::npos);
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        for (size_t at : {cell, number}) {
            SCOPED_TRACE(at);
            std::string damaged = whole;
            std::memcpy(&damaged[at], &bad, 8);
            host::clearOutput();
            ASSERT_EQ(open(damaged), 1);
            EXPECT_TRUE(anyErrorContains("cannot be set to a number that is not finite"));
            EXPECT_EQ(plugOf("x", "input").asDouble(), at == number ? 0.0 : marker);
            MObject data;
            ASSERT_TRUE(plugOf("t", "matrix").getValue(data));
            EXPECT_EQ(MFnMatrixData(data).matrix()[3][0], at == cell ? 0.0 : marker);
        }
    }
}

// A number run with one number that is not finite, wherever it lies in the run, is refused whole.
TEST_F(SceneFiles, ABinaryNumberRunWithANumberThatIsNotFiniteAnywhereIsRefused)
{
    host::createNode("skinCluster", "s");
    const unsigned int count = 21;
    for (unsigned int k = 0; k < count; ++k)
        ASSERT_TRUE(host::findPlug(MString("s.bw[") + double(k) + "]").setValue(0.5 + k));
    const std::string whole = saved(host::SceneFormat::Binary);
    const double first = 0.5;
    const size_t values = whole.find(std::string(reinterpret_cast<const char*>(&first), 8));
    ASSERT_NE(values, std::string::npos);
    for (double bad : {std::nan(""), -double(INFINITY)}) {
        for (unsigned int at = 0; at < count; ++at) {
            SCOPED_TRACE(at);
            std::string damaged = whole;
            std::memcpy(&damaged[values + 8 * at], &bad, 8);
            host::clearOutput();
            ASSERT_EQ(open(damaged), 1);
            EXPECT_TRUE(anyErrorContains("cannot be set to a number that is not finite"));
            EXPECT_EQ(host::findPlug("s.bw").numElements(), 0u);
        }
    }
    ASSERT_EQ(open(whole), 0);
    EXPECT_EQ(host::findPlug("s.bw[20]").asDouble(), 20.5);
}

TEST_F(SceneFiles, ACutOffEndLoadsWhatCameBefore)
{
    // The statement cut off is short, or longer than several read blocks.
    for (const size_t blanks : {size_t(0), size_t(3) << 20}) {
        SCOPED_TRACE(blanks);
        const std::string text = std::string(kHeader) +
                                 "createNode hostTestNode -n \"a\";\n\tsetAttr \".in\" 2;\n"
                                 "createNode hostTestNode -n \"b\";\n\tsetAttr \".in\" 3" +
                                 std::string(blanks, ' ');
        host::clearOutput();
        EXPECT_EQ(open(text), 1);
        EXPECT_TRUE(anyErrorContains("the text ends before this statement's ';' (cut off?)"));
        EXPECT_EQ(plugOf("a", "input").asDouble(), 2.0);
        EXPECT_EQ(plugOf("b", "input").asDouble(), 0.0);
    }
}

namespace {

// The process's resident memory in bytes: now, or at its peak since the last reset.
size_t residentBytes(bool peak)
{
    std::ifstream status("/proc/self/status");
    const std::string key = peak ? "VmHWM:" : "VmRSS:";
    for (std::string word; status >> word;)
        if (word == key) {
            size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    return 0;
}

} // namespace

namespace {

// A grid mesh of side x side vertices under "kept" as an ASCII statement, its points at
// awkward coordinates.
std::string gridMeshStatement(int side)
{
    std::ostringstream text;
    text << "createNode transform -n kept;\ncreateNode mesh -n m -p kept;\n\tsetAttr \".i\" -type \"mesh\"\n\t\tpoints "
         << side * side;
    for (int k = 0; k < side * side; ++k)
        text << ' ' << (k % side) * 0.1 << ' ' << (k / side) / 3.0 << " 0";
    const int quads = (side - 1) * (side - 1);
    text << "\n\t\tfaces " << quads;
    for (int q = 0; q < quads; ++q)
        text << " 4";
    text << "\n\t\tconnects " << 4 * quads;
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c)
            text << ' ' << r * side + c << ' ' << r * side + c + 1 << ' ' << (r + 1) * side + c + 1 << ' '
                 << (r + 1) * side + c;
    text << ";\n";
    return text.str();
}

} // namespace

// An ASCII scene's statements are cut from the file block by block, with the line and column of
// each kept for its errors: a malformed statement after strings, escapes, comments, line ends and
// a block's end (a statement or comment longer than a block) is shown where the tokenizer puts it
// in the whole text.
TEST_F(SceneFiles, AnAsciiErrorIsShownWhereItStandsInTheFile)
{
    const std::string longName(1500000, 'n');
    const std::string longComment = "/*" + std::string(1100000, '*') + "\n*/";
    const std::string before[] = {
        "",
        "createNode transform -n \"a;b\\\";c\";\n",
        "// a comment; with \"a quote\n\tcreateNode transform -n \"k\"; /* a; \"block\n*/ ",
        "createNode transform -n \"x\";\n\tsetAttr \".m\" -type \"matrix\"\n\t\t1 0 0 0 0 1 0 0\n\t\t0 0 1 0 0 0 0 1;",
        "createNode transform -n \"" + longName + "\";\n\t",
        longComment + "\n//" + std::string(1048570, '/') + "\ncreateNode transform -n \"" + longName + "\\\"\";",
        "requires maya \"2017\";" + std::string(1048576 - 20, ' ') + "\r\n\t",
    };
    for (const std::string& front : before) {
        SCOPED_TRACE(front.substr(0, 60));
        const std::string text = std::string(kHeader) + front + "setAttr \".nope\" 1.5abc;\n";
        std::optional<host::TokenError> error;
        for (const host::Statement& statement : host::tokenize(text, host::StatementEnds::AtSemicolon))
            if (statement.error && !error)
                error = statement.error;
        ASSERT_TRUE(error);
        host::clearOutput();
        open(text);
        ASSERT_FALSE(errorTexts().empty());
        EXPECT_EQ(errorTexts().back(), "file: the stream: " + host::describe(*error));
    }
}

// An ASCII scene is read and run one statement at a time: its open holds the statement being run,
// never the whole file's text or statements, and passes a large statement's tokens on to its
// command without copying them. The scenes here stay small, so what the open needs beyond them is
// what it holds of the file:
// - 200,000 statements set the same plug; the whole file's statements would take some 10 times
//   its size;
// - one mesh statement of a 150 x 150 grid: its tokens take some 10 times its text, and the open
//   rises by about 50 times the text; each further copy of the tokens on their way would add 10.
// Measured in a child process, whose peak is reset (Linux's clear_refs) just before the open; it
// exits with 0 when the rise stays within the bound, 2 when it does not, 1 when the open failed.
TEST_F(SceneFiles, AnAsciiOpenHoldsOneStatementAtATime)
{
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed blocks in quarantine, so the peak says nothing of the reader.
    GTEST_SKIP() << "peak memory is not the reader's under the address sanitizer";
#endif
    std::string many = kHeader;
    many += "createNode hostTestNode -n \"n\";\n";
    for (int k = 0; k < 200000; ++k)
        many += "\tsetAttr \".in\" " + std::to_string(k % 1000) + ".25;\n";
    const std::string mesh = kHeader + gridMeshStatement(150);
    struct Case {
        const char* what;
        const std::string& text;
        double bound; // times the file's size
        bool (*opened)();
    } cases[] = {
        {"many statements", many, 1, [] { return plugOf("n", "input").asDouble() == 999.25; }},
        {"a large mesh", mesh, 70, [] {
             MSelectionList list;
             MDagPath path;
             return list.add("m") && list.getDagPath(0, path) && MFnMesh(path).numVertices() == 150 * 150;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = ::testing::TempDir() + "statements" + std::to_string(::getpid()) + ".ma";
        std::ofstream(path, std::ios::binary) << c.text;
        const size_t bound = size_t(c.bound * double(c.text.size()));
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            std::ofstream("/proc/self/clear_refs") << "5";
            const size_t before = residentBytes(false);
            int problems = 0;
            const bool opened = host::openSceneFile(path.c_str(), &problems) && problems == 0 && c.opened();
            const size_t peak = residentBytes(true);
            ::_exit(!opened ? 1 : peak > before + bound ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::remove(path.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the open failed; 2: it held more than " << bound << " bytes";
    }
}

TEST_F(SceneFiles, EveryCutAndDamagedByteOpensWithoutHarm)
{
    buildScene();
    for (host::SceneFormat format : {host::SceneFormat::Ascii, host::SceneFormat::Binary}) {
        SCOPED_TRACE(format == host::SceneFormat::Ascii ? "ascii" : "binary");
        host::newScene();
        buildScene();
        const std::string whole = saved(format);
        const size_t header = format == host::SceneFormat::Ascii ? std::strlen(kHeader) : 12;
        for (size_t length = header; length < whole.size(); length += 3) {
            host::clearOutput();
            ASSERT_GE(open(whole.substr(0, length)), format == host::SceneFormat::Binary ? 1 : 0) << length;
        }
        for (size_t at = header; at < whole.size(); at += 2) {
            std::string damaged = whole;
            damaged[at] = char(damaged[at] ^ 0x5A);
            host::clearOutput();
            ASSERT_GE(open(damaged), 0) << at;
        }
    }
}

// A binary scene is read in blocks of 256 KiB. These streams give a scene's bytes as other
// sources do: TrickleBuffer a few hundred at a time, never saying how many it holds (a pipe);
// ClaimingBuffer all at once, saying it holds `claimed` bytes (a file cut while it is read).
class TrickleBuffer : public std::streambuf {
public:
    explicit TrickleBuffer(const std::string& bytes) : bytes_(bytes) {}

protected:
    int_type underflow() override
    {
        if (next_ == bytes_.size())
            return traits_type::eof();
        char* at = const_cast<char*>(bytes_.data()) + next_;
        const size_t n = std::min<size_t>(997, bytes_.size() - next_);
        next_ += n;
        setg(at, at, at + n);
        return traits_type::to_int_type(*at);
    }
    std::streamsize showmanyc() override { return 0; }

private:
    const std::string& bytes_;
    size_t next_ = 0;
};

class ClaimingBuffer : public std::streambuf {
public:
    ClaimingBuffer(const std::string& bytes, size_t claimed) : bytes_(bytes), claimed_(claimed) {}

protected:
    std::streamsize xsgetn(char* out, std::streamsize n) override
    {
        const size_t got = bytes_.copy(out, size_t(n), next_);
        next_ += got;
        claimed_ -= std::min(claimed_, got);
        return std::streamsize(got);
    }
    int_type underflow() override
    {
        return next_ == bytes_.size() ? traits_type::eof() : traits_type::to_int_type(bytes_[next_]);
    }
    int_type uflow() override
    {
        char c = 0;
        return xsgetn(&c, 1) == 1 ? traits_type::to_int_type(c) : traits_type::eof();
    }
    std::streamsize showmanyc() override { return std::streamsize(claimed_); }

private:
    const std::string& bytes_;
    size_t next_ = 0;
    size_t claimed_;
};

struct RecordPlace {
    int index; // from 1, as messages count
    std::string tag;
    size_t begin, end; // the header's first byte; one past the payload
};

std::vector<RecordPlace> recordsOf(const std::string& bytes)
{
    std::vector<RecordPlace> records;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        records.push_back({int(records.size()) + 1, bytes.substr(at, 4), at, at + 8 + length});
        at += 8 + size_t(length);
    }
    return records;
}

int openThrough(std::streambuf& buffer)
{
    std::istream in(&buffer);
    int problems = 0;
    return host::openScene(in, &problems) ? problems : -1;
}

// A plane of 90601 vertices bound to four joints (a mesh record longer than a block, weight row
// records across the ends of blocks) and a test node whose value is longer than a block.
TEST_F(SceneFiles, ABinarySceneLongerThanAReadBlockOpensFromEveryKindOfStream)
{
    host::PlaneOptions options;
    options.subdivisionsX = options.subdivisionsY = 300;
    host::MeshNodes plane = host::polyPlane(options);
    std::vector<MObject> joints;
    for (int k = 0; k < 4; ++k)
        joints.push_back(host::createJointAt(MString("j") + k, MObject::kNullObj, MPoint(k, 0, 0)));
    const size_t vertices = 301 * 301;
    std::vector<double> weights(vertices * 4);
    for (size_t c = 0; c < weights.size(); ++c)
        weights[c] = double(c % 7 + 1) / 16;
    MStatus status;
    host::bindSkin(plane.shape, joints, weights, {}, &status);
    ASSERT_TRUE(status);
    host::createNode("hostTestNode", "big");
    std::vector<double> values(700000);
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = 0.5 * double(k);
    setValues("big", values);
    const std::string whole = saved(host::SceneFormat::Binary);
    const std::vector<RecordPlace> records = recordsOf(whole);
    const size_t block = size_t(256) << 10;
    ASSERT_GT(whole.size(), 2 * block);

    {
        SCOPED_TRACE("whole");
        std::stringbuf memory(whole);
        TrickleBuffer trickle(whole);
        for (std::streambuf* buffer : {static_cast<std::streambuf*>(&memory), static_cast<std::streambuf*>(&trickle)}) {
            host::clearOutput();
            ASSERT_EQ(openThrough(*buffer), 0);
            EXPECT_TRUE(errorTexts().empty());
            EXPECT_EQ(saved(host::SceneFormat::Binary), whole);
        }
    }

    // Cut inside the mesh, inside a weight row in the middle of a block, inside the test node's
    // value: the records before load, the cut one says how much is missing.
    auto recordAt = [&](const std::string& tag, size_t from) {
        for (const RecordPlace& r : records)
            if (r.tag == tag && r.end > from)
                return r;
        return RecordPlace{0, "", 0, 0};
    };
    const RecordPlace cuts[] = {recordAt("MESH", 0), recordAt("NUMS", whole.size() / 2), recordAt("DATA", 0)};
    for (const RecordPlace& cut : cuts) {
        ASSERT_NE(cut.index, 0);
        const size_t at = (cut.begin + 8 + cut.end) / 2;
        SCOPED_TRACE(cut.tag + " cut at " + std::to_string(at));
        const std::string part = whole.substr(0, at);
        const std::string expected = "record " + std::to_string(cut.index) + " (" + cut.tag + "): the record runs " +
                                     std::to_string(cut.end - at) + " bytes past the end of the file (cut off?)";
        std::stringbuf memory(part);
        TrickleBuffer trickle(part);
        ClaimingBuffer claiming(part, whole.size());
        for (std::streambuf* buffer : {static_cast<std::streambuf*>(&memory), static_cast<std::streambuf*>(&trickle),
                                       static_cast<std::streambuf*>(&claiming)}) {
            host::clearOutput();
            ASSERT_EQ(openThrough(*buffer), 1);
            EXPECT_TRUE(anyErrorContains(expected));
            if (cut.tag != "MESH") {
                EXPECT_EQ(host::findPlug("skinCluster1.weightList[0].weights[0]").asDouble(), weights[0]);
            }
            if (cut.tag == "DATA") {
                EXPECT_EQ(host::findPlug("skinCluster1.weightList[90600].weights[3]").asDouble(), weights.back());
                EXPECT_TRUE(storedValues("big").empty()); // nothing of the cut value was set
            }
        }
    }
}

TEST_F(SceneFiles, WhatIsNotASceneChangesNothing)
{
    host::createNode("hostTestNode", "mine");
    ASSERT_TRUE(host::runMel("hostTestCount").status);
    std::string wrongVersion = saved(host::SceneFormat::Binary);
    wrongVersion[8] = 7;
    const struct {
        std::string bytes;
        const char* error;
    } cases[] = {
        {"", "file: the stream is not a scene"},
        {"createNode hostTestNode -n intruder;\n", "file: the stream is not a scene"},
        {"//Maya ASCII 2017 scenery\n", "file: the stream is not a scene"},
        {"HOSTSCN", "file: the stream is not a scene"},
        {wrongVersion, "file: the stream is a binary scene of a version this host cannot read"},
    };
    for (const auto& c : cases) {
        host::clearOutput();
        EXPECT_EQ(open(c.bytes), -1);
        ASSERT_EQ(errorTexts().size(), 1u);
        EXPECT_EQ(errorTexts()[0].substr(0, std::strlen(c.error)), c.error);
        EXPECT_FALSE(host::findNode("mine").isNull());
        EXPECT_TRUE(host::findNode("intruder").isNull());
        EXPECT_EQ(host::undoQueueLength(), 1u);
    }
    host::clearOutput();
    EXPECT_FALSE(host::openSceneFile("/no/such/scene.ma"));
    EXPECT_TRUE(anyErrorContains("file: cannot open /no/such/scene.ma"));
    EXPECT_FALSE(host::findNode("mine").isNull());
}

namespace {

// A plug-in linked into this test: "holderNode" keeps one "partialData" value. Its binary
// reader takes only the first of the bytes its writer wrote; its writers fail on request (the
// binary one before or after writing), and its binary writer counts its runs, warns on each, may
// add padding and may give a byte more on each run.
bool gRefuseWrites = false;
bool gFailAfterWriting = false;
bool gGrowingWrites = false;
int gBinaryWrites = 0;
size_t gPadding = 0;

class PartialData : public MPxData {
public:
    MStatus readBinary(std::istream& in, unsigned int length) override
    {
        if (length != 5 + gPadding)
            return MStatus::kFailure;
        first = char(in.get());
        return MStatus::kSuccess;
    }
    MStatus writeBinary(std::ostream& out) override
    {
        if (gRefuseWrites)
            return MStatus::kFailure;
        ++gBinaryWrites;
        MGlobal::displayWarning("partialData written");
        out << first << "tail";
        for (size_t k = 0; k < gPadding; k += 4096)
            out << std::string(std::min<size_t>(4096, gPadding - k), char('a' + k / 4096 % 26));
        if (gGrowingWrites)
            out << std::string(size_t(gBinaryWrites), '+');
        return gFailAfterWriting ? MStatus::kFailure : MStatus::kSuccess;
    }
    MStatus writeASCII(std::ostream&) override { return MStatus::kFailure; }
    void copy(const MPxData& source) override { first = static_cast<const PartialData&>(source).first; }
    MTypeId typeId() const override { return MTypeId(0x7F0301); }
    MString name() const override { return "partialData"; }
    char first = 'x';
};

MObject gPayload, gNumber;

struct Holder : MPxNode {
    static void* create() { return new Holder; }
    static MStatus initialize()
    {
        MFnTypedAttribute typed;
        MFnNumericAttribute numeric;
        gPayload = typed.create("payload", "pl", MTypeId(0x7F0301));
        gNumber = numeric.create("number", "nb", MFnNumericData::kDouble, 0.0);
        MStatus status = MPxNode::addAttribute(gPayload);
        return status ? MPxNode::addAttribute(gNumber) : status;
    }
};

MStatus holderEntry(MObject object)
{
    MFnPlugin plugin(object, "tests", "3");
    MStatus status = plugin.registerData("partialData", MTypeId(0x7F0301), [] { return static_cast<void*>(new PartialData); });
    return status ? plugin.registerNode("holderNode", MTypeId(0x7F0302), Holder::create, Holder::initialize) : status;
}

MStatus holderExit(MObject object)
{
    MFnPlugin plugin(object);
    MStatus node = plugin.deregisterNode(MTypeId(0x7F0302));
    MStatus data = plugin.deregisterData(MTypeId(0x7F0301));
    return node ? data : node;
}

// A holder node "h" whose value holds 'q' and whose number is 2.5.
void makeHolder()
{
    MObject node = host::createNode("holderNode", "h");
    MFnPluginData fn;
    MObject data = fn.create(MTypeId(0x7F0301));
    static_cast<PartialData*>(fn.data())->first = 'q';
    ASSERT_TRUE(MPlug(node, gPayload).setValue(data));
    ASSERT_TRUE(MPlug(node, gNumber).setValue(2.5));
}

// The open scene holds "h" as makeHolder made it.
void expectTheHolder()
{
    MObject loaded;
    ASSERT_TRUE(plugOf("h", "payload").getValue(loaded));
    EXPECT_EQ(static_cast<PartialData*>(MFnPluginData(loaded).data())->first, 'q');
    EXPECT_EQ(plugOf("h", "number").asDouble(), 2.5);
}

} // namespace

TEST_F(SceneFiles, TheHostSkipsWhatABinaryReaderLeftAndRefusesUnwritableValues)
{
    ASSERT_TRUE(host::loadPlugin("holder", holderEntry, holderExit));
    ASSERT_NO_FATAL_FAILURE(makeHolder());

    // The reader took one byte of five; the number after the value still loads.
    ASSERT_EQ(open(saved(host::SceneFormat::Binary)), 0);
    ASSERT_NO_FATAL_FAILURE(expectTheHolder());

    // A value whose writer fails: the save fails and an existing file stays as it was.
    const std::string path = ::testing::TempDir() + "refused.ma";
    std::ofstream(path) << "before";
    host::clearOutput();
    EXPECT_FALSE(host::saveSceneFile(path.c_str(), host::SceneFormat::Ascii));
    EXPECT_TRUE(anyErrorContains("file: the partialData value of h.payload cannot be saved: its writer failed"));
    gRefuseWrites = true;
    EXPECT_FALSE(host::saveSceneFile(path.c_str(), host::SceneFormat::Binary));
    gRefuseWrites = false;
    std::ifstream in(path);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "before");
    std::remove(path.c_str());

    host::newScene();
    EXPECT_TRUE(host::unloadPlugin("holder"));
}

namespace {

// Keeps what it gets and cannot seek, as a pipe.
class PipeBuffer : public std::streambuf {
public:
    std::string bytes;

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
            bytes += char(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        bytes.append(s, size_t(n));
        return n;
    }
};

// A binary save into a stream that cannot seek; the stream's bytes, whether it failed or not.
std::string savedIntoAPipe(bool expectSuccess = true)
{
    PipeBuffer pipe;
    std::ostream out(&pipe);
    EXPECT_EQ(bool(host::saveScene(out, host::SceneFormat::Binary)), expectSuccess);
    return pipe.bytes;
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The holder plug-in loaded and "h" made; the writer's knobs put back afterwards.
class HolderSceneFiles : public SceneFiles {
protected:
    void SetUp() override
    {
        SceneFiles::SetUp();
        ASSERT_TRUE(host::loadPlugin("holder", holderEntry, holderExit));
        ASSERT_NO_FATAL_FAILURE(makeHolder());
        host::clearOutput();
    }
    void TearDown() override
    {
        gFailAfterWriting = false;
        gPadding = 0;
        host::newScene();
        EXPECT_TRUE(host::unloadPlugin("holder"));
        SceneFiles::TearDown();
    }
};

} // namespace

// Into a stream that cannot seek, a binary save writes a plug-in value into a counter first, for
// its record's length, and then into the stream: the value's messages come once, and a writer
// whose second run gives other bytes fails the save.
TEST_F(SceneFiles, ABinarySaveTakesEachPluginValuesLengthFromAFirstWrite)
{
    ASSERT_TRUE(host::loadPlugin("holder", holderEntry, holderExit));
    ASSERT_NO_FATAL_FAILURE(makeHolder());
    host::clearOutput();
    gBinaryWrites = 0;
    const std::string bytes = savedIntoAPipe();
    EXPECT_EQ(gBinaryWrites, 2);
    EXPECT_EQ(warningTexts(), std::vector<std::string>{"partialData written"});

    gGrowingWrites = true;
    gBinaryWrites = 0;
    host::clearOutput();
    savedIntoAPipe(false);
    gGrowingWrites = false;
    EXPECT_TRUE(anyErrorContains("file: the partialData value of h.payload cannot be saved: its writer gave 7 bytes "
                                 "where it first gave 6"));
    EXPECT_TRUE(anyErrorContains("file: the scene was not saved"));

    ASSERT_EQ(open(bytes), 0);
    ASSERT_NO_FATAL_FAILURE(expectTheHolder());
    host::newScene();
    EXPECT_TRUE(host::unloadPlugin("holder"));
}

// Into a stream that can seek (a string stream, a file), a binary save writes each plug-in value
// once and fills in its record's length afterwards: where the record is still in the writer's
// block and where it went to the stream before the value ended (a few MB). The bytes are those of
// the two-write form; a stream that appends wherever it was sought to fails the save.
TEST_F(HolderSceneFiles, ABinarySaveIntoASeekableStreamWritesEachPluginValueOnce)
{
    const std::string path = ::testing::TempDir() + "once.mb";
    for (size_t padding : {size_t(0), size_t(3) << 20}) {
        SCOPED_TRACE(padding);
        gPadding = padding;
        const std::string reference = savedIntoAPipe();
        ASSERT_GT(reference.size(), padding);

        host::clearOutput();
        gBinaryWrites = 0;
        EXPECT_EQ(saved(host::SceneFormat::Binary), reference);
        EXPECT_EQ(gBinaryWrites, 1);
        EXPECT_EQ(warningTexts(), std::vector<std::string>{"partialData written"});

        gBinaryWrites = 0;
        ASSERT_TRUE(host::saveSceneFile(path.c_str(), host::SceneFormat::Binary));
        EXPECT_EQ(gBinaryWrites, 1);
        EXPECT_EQ(fileBytes(path), reference);

        // What follows the header of a string stream written at an offset.
        std::ostringstream after;
        after << "header";
        ASSERT_TRUE(host::saveScene(after, host::SceneFormat::Binary));
        EXPECT_EQ(after.str(), "header" + reference);

        host::newScene();
        ASSERT_EQ(open(reference), 0);
        ASSERT_NO_FATAL_FAILURE(expectTheHolder());
    }

    // An appending file takes the length at its end: the save says so.
    std::ofstream(path, std::ios::binary) << "before";
    {
        std::ofstream appending(path, std::ios::binary | std::ios::app);
        host::clearOutput();
        EXPECT_FALSE(host::saveScene(appending, host::SceneFormat::Binary));
        EXPECT_TRUE(anyErrorContains("file: the partialData value of h.payload cannot be saved: the stream did not "
                                     "take its record's length where it was written"));
    }
    std::remove(path.c_str());
}

// A writer that fails after it has written part of its value (a few MB): the save fails, a file
// that was there stays as it was and no temporary file is left; a stream that cannot seek got
// nothing, as the value failed before the first record was written.
TEST_F(HolderSceneFiles, AWriterFailingInsideItsValueLeavesAnExistingFile)
{
    const std::string path = ::testing::TempDir() + "failing.mb";
    std::ofstream(path, std::ios::binary) << "before";
    gPadding = size_t(3) << 20;
    gFailAfterWriting = true;
    EXPECT_FALSE(host::saveSceneFile(path.c_str(), host::SceneFormat::Binary));
    EXPECT_TRUE(anyErrorContains("file: the partialData value of h.payload cannot be saved: its writer failed"));
    EXPECT_TRUE(anyErrorContains("file: " + path + " was not saved"));
    EXPECT_EQ(fileBytes(path), "before");
    EXPECT_FALSE(std::ifstream(path + ".saving-" + std::to_string(getpid())).good());

    EXPECT_EQ(savedIntoAPipe(false), "");
    std::remove(path.c_str());
}

TEST_F(SceneFiles, TheFileCommand)
{
    const std::string path = ::testing::TempDir() + "command.mb";
    host::createNode("hostTestNode", "n");
    setValues("n", {4});
    ASSERT_TRUE(host::runMel(("file -rename \"" + path + "\"").c_str()).status);
    host::CommandOutcome saved = host::runMel("file -save");
    ASSERT_TRUE(saved.status);
    EXPECT_EQ(saved.result.strings(), std::vector<std::string>{path});
    {
        std::ifstream in(path, std::ios::binary);
        char mark[8] = {};
        in.read(mark, 8);
        EXPECT_EQ(std::string(mark, 8), "HOSTSCNB"); // ".mb" saves binary
    }

    // -new and -open flush the undo queue before the scene goes.
    ASSERT_TRUE(host::runMel("hostTestCount").status);
    ASSERT_TRUE(host::runMel("file -f -new").status);
    EXPECT_EQ(host::undoQueueLength(), 0u);
    EXPECT_TRUE(host::findNode("n").isNull());
    ASSERT_TRUE(host::runMel(("file -o \"" + path + "\"").c_str()).status);
    EXPECT_EQ(storedValues("n"), std::vector<double>{4});

    const struct {
        const char* line;
        const char* error;
    } refused[] = {
        {"file -new -save", "file: give one of -new, -open, -rename and -save"},
        {"file -open", "file: -open needs a file name"},
        {"file -save -type \"mayaText\"", "file: unknown file type \"mayaText\" (mayaAscii or mayaBinary)"},
        {"file -save x.ma", "file: a file name goes with -open or -rename, not x.ma"},
        {"file -o \"/no/such/file.ma\"", "file: cannot open /no/such/file.ma"},
    };
    for (const auto& r : refused) {
        host::clearOutput();
        EXPECT_FALSE(host::runMel(r.line).status) << r.line;
        ASSERT_FALSE(errorTexts().empty()) << r.line;
        EXPECT_EQ(errorTexts()[0].substr(0, std::strlen(r.error)), r.error);
        EXPECT_FALSE(host::findNode("n").isNull());
    }
    ASSERT_TRUE(host::runMel("file -new").status);
    host::clearOutput();
    EXPECT_FALSE(host::runMel("file -save").status);
    EXPECT_EQ(errorTexts(), std::vector<std::string>{"file: the scene has no name yet; give it one with file -rename"});
    std::remove(path.c_str());
}

namespace {

// A folder of its own under the test folder, emptied and removed at the end.
class SaveFolder {
public:
    SaveFolder() : path_(::testing::TempDir() + "saves-" + std::to_string(getpid()) + "/")
    {
        ::mkdir(path_.c_str(), 0700);
    }
    ~SaveFolder()
    {
        if (DIR* entries = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    ::remove((path_ + name).c_str());
            }
            ::closedir(entries);
        }
        ::rmdir(path_.c_str());
    }
    std::string operator[](const std::string& name) const { return path_ + name; }
    // Names of the folder's entries that hold ".saving-".
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> names;
        if (DIR* entries = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(entries))
                if (std::strstr(entry->d_name, ".saving-"))
                    names.push_back(entry->d_name);
            ::closedir(entries);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

unsigned modeOf(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : ~0u;
}

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// A save writes the file that a link names and keeps what the file was: its mode, and a refusal
// for what could not be written over in place (a file without write permission, even for root, a
// device, a fifo, a folder). Each refusal names why and leaves what was there.
TEST_F(SceneFiles, ASaveWritesThroughLinksAndKeepsWhatIsAtThePath)
{
    host::createNode("hostTestNode", "n");
    setValues("n", {4});
    const std::string bytes = saved(host::SceneFormat::Binary);
    SaveFolder folder;

    // A relative link and a link to it: the file they end at is saved, the links stay links.
    std::ofstream(folder["real.mb"]) << "before";
    ASSERT_EQ(::symlink("real.mb", folder["link.mb"].c_str()), 0);
    ASSERT_EQ(::symlink(folder["link.mb"].c_str(), folder["link2.mb"].c_str()), 0);
    ASSERT_TRUE(host::saveSceneFile(folder["link2.mb"].c_str(), host::SceneFormat::Binary));
    EXPECT_EQ(fileBytes(folder["real.mb"]), bytes);
    struct stat info;
    ASSERT_EQ(::lstat(folder["link.mb"].c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::lstat(folder["link2.mb"].c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // The mode is kept, whatever the umask would give a new file.
    for (unsigned mode : {0600u, 0640u, 0604u}) {
        ASSERT_EQ(::chmod(folder["real.mb"].c_str(), mode), 0);
        ASSERT_TRUE(host::saveSceneFile(folder["real.mb"].c_str(), host::SceneFormat::Binary));
        EXPECT_EQ(modeOf(folder["real.mb"]), mode);
    }

    std::ofstream(folder["readonly.mb"]) << "before";
    std::ofstream(folder["locked.mb"]) << "before";
    ASSERT_EQ(::chmod(folder["readonly.mb"].c_str(), 0444), 0);
    ASSERT_EQ(::chmod(folder["locked.mb"].c_str(), 0), 0);
    ASSERT_EQ(::mkfifo(folder["fifo.mb"].c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder["folder.mb"].c_str(), 0755), 0);
    ASSERT_EQ(::symlink("/dev/null", folder["device.mb"].c_str()), 0);
    ASSERT_EQ(::symlink("loop-b.mb", folder["loop-a.mb"].c_str()), 0);
    ASSERT_EQ(::symlink("loop-a.mb", folder["loop-b.mb"].c_str()), 0);
    const struct {
        const char* name;
        std::string error;
    } refused[] = {
        {"readonly.mb", "file: cannot write " + folder["readonly.mb"] + ": the file is read-only"},
        {"locked.mb", "file: cannot write " + folder["locked.mb"] + ": the file is read-only"},
        {"fifo.mb", "file: cannot write " + folder["fifo.mb"] + ": it is not a regular file"},
        {"folder.mb", "file: cannot write " + folder["folder.mb"] + ": it is not a regular file"},
        {"device.mb", "file: cannot write /dev/null: it is not a regular file"},
        {"loop-a.mb", "file: cannot write " + folder["loop-a.mb"] + ": " + std::strerror(ELOOP)},
    };
    for (const auto& r : refused) {
        host::clearOutput();
        EXPECT_FALSE(host::saveSceneFile(folder[r.name].c_str(), host::SceneFormat::Ascii)) << r.name;
        EXPECT_EQ(errorTexts(), std::vector<std::string>{r.error}) << r.name;
    }
    EXPECT_EQ(modeOf(folder["readonly.mb"]), 0444u);
    EXPECT_EQ(fileBytes(folder["readonly.mb"]), "before");
    EXPECT_EQ(modeOf(folder["locked.mb"]), 0u);
    ASSERT_EQ(::lstat(folder["fifo.mb"].c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_TRUE(folder.temporaries().empty());
}

// A temporary file that a killed save left is removed by the next save of that name; one of a
// process that still runs (a save going on) and those of other names are left.
TEST_F(SceneFiles, ASaveRemovesTheTemporaryFilesThatKilledSavesOfItsNameLeft)
{
    host::createNode("hostTestNode", "n");
    SaveFolder folder;
    const std::string ended = std::to_string(endedProcess());
    const std::string running = std::to_string(getppid());
    for (const std::string& name : {"scene.ma.saving-" + ended, "scene.ma.saving-" + running,
                                    "other.ma.saving-" + ended, "scene.ma.saving-x" + ended})
        std::ofstream(folder[name]) << "left";
    ASSERT_TRUE(host::saveSceneFile(folder["scene.ma"].c_str(), host::SceneFormat::Ascii));
    std::vector<std::string> left = {"other.ma.saving-" + ended, "scene.ma.saving-" + running,
                                     "scene.ma.saving-x" + ended};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(folder.temporaries(), left);
}
