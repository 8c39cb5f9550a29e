// Undo and redo of layer work through the plug-in's own commands, as a user's session runs them:
// seeded random sequences of layer edits, settings, weight lists, paint strokes (through the paint
// commands, with the paint tool's options), weight tools with and without a current layer, mirrors
// of weights, masks and blend weights, merges, mixing settings and data updates (nested too) on a
// small skinned plane; then every step undone and every step redone, then random moves along the
// undo queue. At every position of the queue the skin cluster is as the steps left it there; undoing
// all gives back the state before the sequence and redoing all the state after it, bit for bit:
// every skin cluster weight, every layer's weights, mask and blend weights, the tree, the current
// layer and the mixing settings. A few cases found by the sequences are kept by name.
// VARNWICK_UNDO_SEEDS=N runs N seeds instead of the usual count; VARNWICK_UNDO_FIRST_SEED moves the
// first one.

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Plugins.h>
#include <host/Scene.h>

#include <maya/MDagPath.h>
#include <maya/MDoubleArray.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MSelectionList.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const unsigned VERTICES = 16; // a plane of 4 x 4 vertices
const unsigned INFLUENCES = 4;
const unsigned DEFAULT_SEEDS = 1000;
const unsigned STEPS = 30;

// The plane, its four joints and the layer data, with influence mirror pairs j1-j3 and j2, j4 on
// themselves across x.
const char* const SCENE = R"(
polyPlane -w 2 -h 2 -sx 3 -sy 3 -n plane;
select -cl; joint -p -1 0 0 -n j1; joint -p 0 0 0 -n j2;
select -cl; joint -p 1 0 0 -n j3; select -cl; joint -p 0 0 1 -n j4;
skinCluster -n sc -mi 4 j1 j2 j3 j4 plane;
select -cl;
vxSkinLayer -lda plane;
vxSkinLayer -cmm -ma x -im "0,2,2,0,1,1,3,3" plane;
)";

host::CommandOutcome mel(const std::string& script)
{
    return host::runMel(MString(script.c_str()));
}

// What undo and redo must give back, compared bit for bit: doubles are kept as the commands
// return them.
struct State {
    std::vector<double> skinWeights;
    std::vector<std::string> layers; // id, name, parent of each layer of the tree
    std::vector<std::vector<double>> layerValues;
    std::vector<std::string> layerSettings; // each layer's, then the mixing settings
    std::string currentLayer;

    bool operator==(const State& other) const
    {
        return skinWeights == other.skinWeights && layers == other.layers && layerValues == other.layerValues &&
               layerSettings == other.layerSettings && currentLayer == other.currentLayer;
    }
};

// The differing values of two lists of numbers (or their lengths).
std::string valueDifference(const std::vector<double>& expected, const std::vector<double>& actual)
{
    if (expected.size() != actual.size())
        return std::to_string(expected.size()) + " values expected, " + std::to_string(actual.size()) + " found";
    std::ostringstream text;
    text.precision(17);
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            text << "[" << i << "] " << expected[i] << " expected, " << actual[i] << " found; ";
    return text.str();
}

// The first difference, for the failure message.
std::string difference(const State& expected, const State& actual)
{
    if (expected.skinWeights != actual.skinWeights)
        return "skin weights: " + valueDifference(expected.skinWeights, actual.skinWeights);
    if (expected.layers != actual.layers || expected.currentLayer != actual.currentLayer)
        return "the layer tree or the current layer";
    for (size_t i = 0; i < expected.layerValues.size() && i < actual.layerValues.size(); ++i)
        if (expected.layerValues[i] != actual.layerValues[i])
            return "layer values, row " + std::to_string(i) + ": " +
                   valueDifference(expected.layerValues[i], actual.layerValues[i]);
    return "layer settings";
}

// A layer's weights of an influence as the query gives them, with an influence the layer has no
// column for (the query answers nothing) as zeros: both mix alike.
std::vector<double> influenceWeights(const std::string& id, unsigned influence)
{
    std::vector<double> values =
        mel("vxSkinLayer -q -w -pt " + std::to_string(influence) + " -id " + id + " plane").result.doubles();
    if (values.empty())
        values.assign(VERTICES, 0.0);
    return values;
}

// Every weight of the skin cluster, vertex-major.
std::vector<double> skinWeights()
{
    MSelectionList list;
    list.add("sc");
    list.add("planeShape");
    MObject skinCluster;
    MDagPath mesh;
    list.getDependNode(0, skinCluster);
    list.getDagPath(1, mesh);
    MDoubleArray values;
    unsigned count = 0;
    MFnSkinCluster(skinCluster).getWeights(mesh, MObject::kNullObj, values, count);
    std::vector<double> weights;
    for (unsigned i = 0; i < values.length(); ++i)
        weights.push_back(values[i]);
    return weights;
}

State capture()
{
    State state;
    state.skinWeights = skinWeights();
    state.layers = mel("vxSkinLayer -q -ll plane").result.strings();
    state.currentLayer = mel("vxSkinLayer -q -cl plane").result.text();
    std::vector<std::string> ids = {"0"};
    for (size_t i = 0; i + 2 < state.layers.size(); i += 3)
        ids.push_back(state.layers[i]);
    for (const std::string& id : ids) {
        for (unsigned influence = 0; influence < INFLUENCES; ++influence)
            state.layerValues.push_back(influenceWeights(id, influence));
        for (const char* list : {"mask", "dq"})
            state.layerValues.push_back(
                mel("vxSkinLayer -q -w -pt " + std::string(list) + " -id " + id + " plane").result.doubles());
        if (id == "0")
            continue;
        state.layerSettings.push_back(mel("vxSkinLayer -q -o -id " + id + " plane").result.text() + " " +
                                      mel("vxSkinLayer -q -en -id " + id + " plane").result.text());
    }
    state.layerSettings.push_back(mel("vxSkinLayer -q -il plane").result.text() + " " +
                                  mel("vxSkinLayer -q -pft plane").result.text());
    return state;
}

// A fresh scene with the plug-in loaded and an empty undo queue.
void newSession()
{
    host::flushUndo();
    host::newScene();
    ASSERT_TRUE(host::loadPlugin("varnwick"));
    ASSERT_TRUE(mel(SCENE).status);
    mel("vxSkinLayer -po 1 -pi 1 -pmi false plane");
    mel("VarnwickPaintToolCmd -rrw false");
    host::flushUndo();
}

// The skin cluster's weights at each position of the undo queue, as the steps left them.
using SkinHistory = std::vector<std::vector<double>>;

// Undoes every step, then redoes every step, comparing the skin cluster after each with what the
// step left (or found); a failure message, or nothing.
std::string undoAndRedoEachStep(const SkinHistory& history)
{
    while (host::undoQueuePosition() > 0) {
        const unsigned position = host::undoQueuePosition() - 1;
        if (!host::undo())
            return "undo to step " + std::to_string(position) + " failed";
        if (skinWeights() != history[position])
            return "after undo to step " + std::to_string(position) +
                   ", skin weights: " + valueDifference(history[position], skinWeights());
    }
    while (host::undoQueuePosition() < host::undoQueueLength()) {
        const unsigned position = host::undoQueuePosition() + 1;
        if (!host::redo())
            return "redo to step " + std::to_string(position) + " failed";
        if (skinWeights() != history[position])
            return "after redo to step " + std::to_string(position) +
                   ", skin weights: " + valueDifference(history[position], skinWeights());
    }
    return std::string();
}

// Moves along the queue to random positions (undoing or redoing as many steps as it takes), then
// back to its end, comparing the skin cluster at each; a failure message, or nothing.
std::string visitRandomPositions(const SkinHistory& history, std::mt19937& random)
{
    const unsigned length = host::undoQueueLength();
    for (int visit = 0; visit < 4; ++visit) {
        const unsigned target =
            visit == 3 ? length : std::uniform_int_distribution<unsigned>(0, length)(random);
        while (host::undoQueuePosition() > target)
            if (!host::undo())
                return "undo towards step " + std::to_string(target) + " failed";
        while (host::undoQueuePosition() < target)
            if (!host::redo())
                return "redo towards step " + std::to_string(target) + " failed";
        if (skinWeights() != history[target])
            return "after moving to step " + std::to_string(target) +
                   ", skin weights: " + valueDifference(history[target], skinWeights());
    }
    return std::string();
}

// Builds one random step as script text; the step may be refused, which the queue does not keep.
class StepMaker {
public:
    explicit StepMaker(unsigned seed) : random(seed) {}

    std::string addLayer()
    {
        ++added;
        std::string step = "vxSkinLayer -add -n \"L" + std::to_string(added) + "\"";
        if (chance(0.4))
            step += " -p " + layerId();
        if (chance(0.15))
            step += " -fe true";
        return step + " plane;";
    }

    std::string next()
    {
        const int kind = pick(0, 29);
        const std::string id = " -id " + layerId() + " plane;";
        switch (kind) {
        case 0:
        case 1:
            return addLayer();
        case 22:
        case 23:
            return "vxSkinLayer -cl " + (chance(0.6) ? std::string("0") : layerId()) + " plane;";
        case 2:
            return "vxSkinLayer -rm" + id;
        case 3:
            return "vxSkinLayer -p " + layerId() + id;
        case 4:
            return "vxSkinLayer -li " + std::to_string(pick(0, 3)) + id;
        case 5:
            return "vxSkinLayer -e -o " + number(0.0, 1.0) + id;
        case 6:
            return "vxSkinLayer -e -en " + std::string(chance(0.5) ? "true" : "false") + id;
        case 7:
            return "vxSkinLayer -cl " + (chance(0.3) ? std::string("0") : layerId()) + " plane;";
        case 8:
        case 9:
            return "vxSkinLayer -w \"" + values() + "\" -pt " + target() + id;
        case 10:
            return "vxSkinLayer -pt " + target() + id;
        case 11:
        case 12:
        case 13:
            return stroke();
        case 14:
            return settings() + "vxSkinLayer -pf" + id;
        case 15:
            return "vxSkinLayer -e -pw" + std::string(chance(0.3) ? " -plm" : "") + " -pwt " + number(0.05, 0.4) +
                   id;
        case 16:
        case 17: {
            std::string step = "vxSkinLayer -mlw true";
            if (chance(0.3))
                step += " -mlm true";
            if (chance(0.3))
                step += " -mld true";
            if (chance(0.4))
                step += " -mw " + number(0.0, 1.0);
            return step + " -md " + std::to_string(pick(0, 3)) + id;
        }
        case 18:
            return "vxSkinRelax -ns 1 -ss " + number(0.2, 1.0) + " " + vertices() + ";";
        case 19:
            return "vxAssignWeights -bnj " + vertices() + ";";
        case 20:
            return "vxSkinLayer -ws" + id;
        case 21:
            return "vxSkinLayer -e -lmd" + id;
        case 26:
            return dataUpdate(0);
        case 27:
            return "vxSkinLayer -pft " + number(0.0, 0.4) + " plane;";
        case 28:
            return "vxSkinLayer -il " + std::to_string(pick(0, 3)) + " plane;";
        case 29:
            return chance(0.5) ? "vxAssignWeights -lw -la " + std::to_string(pick(1, 3)) + " " + vertices() + ";"
                               : "vxAssignWeights -mr " + vertices() + ";";
        default:
            return chance(0.5) ? "select -r " + vertices() + ";" : "select -cl;";
        }
    }

private:
    // A data update: the steps within are mixed once, at its end (the outer one's when nested).
    std::string dataUpdate(int depth)
    {
        std::string step = "vxSkinLayer -bdu plane;\n";
        const int inner = pick(1, 3);
        for (int k = 0; k < inner; ++k)
            step += (depth == 0 && chance(0.3) ? dataUpdate(depth + 1) : plainStep()) + "\n";
        return step + "vxSkinLayer -edu plane;";
    }

    // Any step but a data update or a selection: the mix at a data update's end belongs to the
    // plug-in's step on top of the undo queue, and a selection would put one of the host's there.
    std::string plainStep()
    {
        for (;;) {
            const std::string step = next();
            if (step.find("-bdu") == std::string::npos && step.compare(0, 6, "select") != 0)
                return step;
        }
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(random) < p; }

    // Numbers with few digits, so that the script text is the value.
    std::string number(double low, double high)
    {
        const double value = low + (high - low) * pick(0, 16) / 16.0;
        std::ostringstream text;
        text << value;
        return text.str();
    }

    std::string layerId() { return std::to_string(pick(1, static_cast<int>(added) + 1)); }

    std::string target()
    {
        const int t = pick(-2, static_cast<int>(INFLUENCES) - 1);
        if (t == -2)
            return "mask";
        if (t == -1)
            return chance(0.5) ? "dq" : "0";
        return std::to_string(t);
    }

    std::string values()
    {
        std::string list;
        for (unsigned v = 0; v < VERTICES; ++v)
            list += (v ? "," : "") + number(0.0, 1.0);
        return list;
    }

    std::string vertices()
    {
        const int first = pick(0, VERTICES - 1);
        const int last = pick(first, VERTICES - 1);
        return "plane.vtx[" + std::to_string(first) + ":" + std::to_string(last) + "]";
    }

    std::string settings()
    {
        std::string script = "vxSkinLayer -po " + std::to_string(pick(1, 5)) + " -pi " + number(0.0, 1.0) +
                             " -pmi " + (chance(0.3) ? "true" : "false") + " plane;\n";
        if (chance(0.3))
            script += std::string("VarnwickPaintToolCmd -rrw ") + (chance(0.5) ? "true" : "false") + ";\n";
        return script;
    }

    // A stroke of a few samples through the paint commands, as the paint tool runs it.
    std::string stroke()
    {
        std::string script = settings() + "vxLayerPaintCtxInitialize plane;\n";
        const int samples = pick(1, 6);
        for (int k = 0; k < samples; ++k)
            script += "vxLayerPaintCtxSetValue 0 " + std::to_string(pick(0, VERTICES - 1)) + " " + number(0.0, 1.0) +
                      ";\n";
        return script + "vxLayerPaintCtxFinalize 0;";
    }

    std::mt19937 random;
    unsigned added = 0;
};

unsigned environmentNumber(const char* name, unsigned fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : fallback;
}

// Runs the steps (each statement on its own, so that a refused sample still lets its stroke
// finish), then undoes and redoes them all: the skin cluster must be as each step left it at each
// position of the queue, and everything else as before and after the steps. Returns a failure
// message naming the steps, or nothing.
std::string runSequence(const std::vector<std::string>& steps)
{
    newSession();
    const State before = capture();
    SkinHistory history = {before.skinWeights};
    std::string script;
    for (const std::string& step : steps) {
        std::istringstream statements(step);
        for (std::string statement; std::getline(statements, statement);) {
            mel(statement);
            // A stroke is queued at its first statement and paints at the following ones.
            if (host::undoQueuePosition() == history.size())
                history.push_back(skinWeights());
            else
                history.back() = skinWeights();
        }
        script += step + "\n";
    }
    const State after = capture();
    std::string failure = undoAndRedoEachStep(history);
    std::mt19937 random(static_cast<unsigned>(script.size()));
    if (failure.empty())
        failure = visitRandomPositions(history, random);
    if (failure.empty()) {
        while (host::undo())
            ;
        const State undone = capture();
        if (!(undone == before))
            failure = "after undoing all, " + difference(before, undone);
    }
    if (failure.empty()) {
        while (host::redo())
            ;
        const State redone = capture();
        if (!(redone == after))
            failure = "after redoing all, " + difference(after, redone);
    }
    return failure.empty() ? failure : failure + "\nsteps:\n" + script;
}

std::vector<std::string> lines(const char* text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            result.push_back(line);
    return result;
}

class LayerUndoSequence : public ::testing::Test {
protected:
    void SetUp() override { host::clearOutput(); }
    void TearDown() override
    {
        host::flushUndo();
        host::newScene();
    }
};

// Sequences kept by name: each once lost weights or skin cluster values on undo or redo.
TEST_F(LayerUndoSequence, KnownSequencesComeBackExactly)
{
    struct Case {
        const char* name;
        const char* steps;
    };
    const Case cases[] = {
        // A layer that had a child and lost it again, edited and mirrored: undoing its first child
        // gave it back weights without the mirrored column, which redo then dropped.
        {"edits of a layer that lost its child, moved away",
         R"(vxSkinLayer -add -n "base" plane;
vxSkinLayer -add -n "top" plane;
vxSkinLayer -add -n "child" -p 2 plane;
vxSkinLayer -p 0 -id 3 plane;
vxSkinLayer -w "0.8,0.6,0.1,0.2,0.1,0.3,0.2,0.8,0.8,0.8,0.8,0.5,0.5,0.9,0.4,0.9" -pt 0 -id 2 plane;
vxSkinLayer -mlw true -md 1 -id 2 plane;)"},
        {"edits of a layer that lost its child, removed",
         R"(vxSkinLayer -add -n "base" plane;
vxSkinLayer -add -n "top" plane;
vxSkinLayer -add -n "child" -p 2 plane;
vxSkinLayer -rm -id 3 plane;
vxSkinLayer -cl 2 plane;
vxSkinLayer -pt 2 -id 2 plane;
vxSkinLayer -po 1 -pi 0.75 plane;
vxLayerPaintCtxInitialize plane;
vxLayerPaintCtxSetValue 0 5 1;
vxLayerPaintCtxSetValue 0 6 0.5;
vxLayerPaintCtxFinalize 0;
vxSkinLayer -pt 3 -id 2 plane;
vxSkinLayer -pf -id 2 plane;
vxSkinLayer -e -pw -pwt 0.3 -id 2 plane;)"},
        // Without a current layer the weight tools write the skin cluster itself: a later layer
        // change's undo and redo remixed the tree over their result.
        {"a weight tool without current layer, then a weights snapshot",
         R"(vxSkinLayer -add -n "base" plane;
vxSkinLayer -cl 0 plane;
vxSkinRelax -ns 1 -ss 1 plane.vtx[0:15];
vxSkinLayer -ws -id 1 plane;)"},
        {"a weight tool without current layer, then a stroke elsewhere",
         R"(vxSkinLayer -add -n "base" plane;
vxSkinLayer -cl 0 plane;
vxAssignWeights -bnj plane.vtx[0:7];
vxSkinLayer -cl 1 plane;
vxSkinLayer -pt 1 -id 1 plane;
vxLayerPaintCtxInitialize plane;
vxLayerPaintCtxSetValue 0 12 1;
vxLayerPaintCtxFinalize 0;)"},
        // A later change mixed over a weight tool's rows: its redo wrote the tool's rows again.
        {"a weight tool without current layer, then a mirror mixes over its rows",
         R"(vxSkinLayer -add -n "base" plane;
vxSkinLayer -add -n "second" plane;
vxSkinRelax -ns 2 -ss 0.27423 -ssr 0.5 plane;
vxSkinLayer -mlm true -mld true -md 1 -mw 1 -id 1 plane;)"},
        // The end of a data update mixed over a tool's rows outside any step.
        {"a data update's mix over a weight tool's rows",
         R"(vxSkinLayer -add -n "base" plane;
vxSkinLayer -add -n "top" plane;
vxSkinLayer -w "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1" -pt 2 -id 2 plane;
vxSkinLayer -cl 0 plane;
vxAssignWeights -bnj plane.vtx[0:3];
vxSkinLayer -bdu plane;
vxSkinLayer -e -o 0.5 -id 2 plane;
vxSkinLayer -bdu plane;
vxSkinLayer -e -o 0.25 -id 1 plane;
vxSkinLayer -edu plane;
vxSkinLayer -edu plane;)"},
        // A tool that wrote the skin cluster itself inside a data update, whose end then mixed
        // over the tool's rows: redo wrote the tool's rows, not the mix.
        {"a weight tool without current layer inside a data update",
         R"(vxSkinLayer -add -n "L1" plane;
vxSkinLayer -add -n "L2" plane;
vxSkinLayer -bdu plane;
vxSkinLayer -add -n "L3" plane;
vxAssignWeights -bnj plane.vtx[11:11];
vxSkinLayer -edu plane;)"},
        // Under an influence limit of 1, vertex 10 mixes to 0.5 of influence 3 and 0.5 of
        // influence 1, and the limit keeps the first of them in the root's column order: which
        // was the order in which the layers gained their influences, and redo gave them another.
        {"a tie under the influence limit, with columns gained in another order on redo",
         R"(vxSkinLayer -add -n "L1" -fe true plane;
vxSkinLayer -add -n "L2" plane;
vxSkinLayer -add -n "L3" plane;
vxSkinLayer -il 1 plane;
vxSkinLayer -cl 3 plane;
vxSkinLayer -w "0.375,0.3125,0.25,0.375,0.75,0.9375,0.75,0.75,0.5625,0.0625,0.75,0.125,0.375,0.25,0.8125,0.125" -pt 3 -id 1 plane;
vxAssignWeights -bnj plane.vtx[1:5];
vxSkinLayer -w "0.0625,0.4375,0.5625,0.6875,0,1,0.75,0.8125,0.0625,0.5,0.5,0.9375,0.0625,0.625,0.125,0.5625" -pt 1 -id 2 plane;)"},
        // Within one data update a layer gained a child and lost it again, with no pass between:
        // it kept its own weights, while redo, which mixes after each step, left it the mix.
        {"a layer given a child and losing it within a data update",
         R"(vxSkinLayer -add -n "L1" -fe true plane;
vxSkinLayer -add -n "L2" plane;
vxSkinLayer -w "0.9375,0.4375,0.875,0.75,0.1875,0.875,1,0.375,0.5625,0.3125,0.9375,0.9375,0.3125,0.375,0.625,0.5" -pt 0 -id 2 plane;
vxSkinLayer -bdu plane;
vxSkinLayer -add -n "L3" -p 2 plane;
vxSkinLayer -rm -id 3 plane;
vxSkinLayer -edu plane;)"},
        {"a layer given a child and losing it in nested data updates",
         R"(vxSkinLayer -add -n "L1" -fe true plane;
vxSkinLayer -add -n "L2" -fe true plane;
vxSkinLayer -cl 2 plane;
vxAssignWeights -bnj plane.vtx[15:15];
vxSkinLayer -bdu plane;
vxSkinLayer -bdu plane;
vxSkinLayer -add -n "L3" -p 2 plane;
vxSkinLayer -edu plane;
vxSkinLayer -bdu plane;
vxSkinLayer -rm -id 3 plane;
vxSkinLayer -edu plane;
vxSkinLayer -edu plane;)"},
        {"a layer given a child that moves away within a data update",
         R"(vxSkinLayer -add -n "L1" -fe true plane;
vxSkinLayer -add -n "L2" plane;
vxSkinLayer -w "0.9375,0.4375,0.875,0.75,0.1875,0.875,1,0.375,0.5625,0.3125,0.9375,0.9375,0.3125,0.375,0.625,0.5" -pt 0 -id 2 plane;
vxSkinLayer -bdu plane;
vxSkinLayer -add -n "L3" -p 2 plane;
vxSkinLayer -p 1 -id 3 plane;
vxSkinLayer -edu plane;)"},
        {"a layer given a child that merges down within a data update",
         R"(vxSkinLayer -add -n "L1" -fe true plane;
vxSkinLayer -add -n "L2" plane;
vxSkinLayer -w "0.9375,0.4375,0.875,0.75,0.1875,0.875,1,0.375,0.5625,0.3125,0.9375,0.9375,0.3125,0.375,0.625,0.5" -pt 0 -id 2 plane;
vxSkinLayer -bdu plane;
vxSkinLayer -add -n "L3" -p 2 plane;
vxSkinLayer -e -lmd -id 3 plane;
vxSkinLayer -edu plane;)"},
        // Once the last layer is gone, every pass filtered the root's last mix again: prune and
        // limit settings changed within a data update filtered it once, their redos once each.
        {"prune thresholds within a data update after the last layer is merged and removed",
         R"(vxSkinLayer -add -n "L1" plane;
vxSkinLayer -add -n "L2" plane;
vxSkinLayer -w "0.3125,0.4375,0.5,1,0.625,0.3125,0.3125,0.375,0.3125,0.3125,0.0625,0.9375,0.8125,0.0625,0.0625,0.875" -pt 3 -id 2 plane;
vxSkinLayer -w "0.6875,0.25,0.25,0.4375,0.9375,0.4375,0.375,1,0,0.75,1,0.1875,1,0.4375,0.75,0.1875" -pt 0 -id 2 plane;
vxSkinLayer -e -lmd -id 2 plane;
vxSkinLayer -rm -id 1 plane;
vxSkinLayer -bdu plane;
vxSkinLayer -pft 0.3 plane;
vxSkinLayer -pft 0.375 plane;
vxSkinLayer -edu plane;)"},
        {"an influence limit in a data update that removes the last layer",
         R"(vxSkinLayer -add -n "L1" plane;
vxSkinLayer -bdu plane;
vxSkinLayer -rm -id 1 plane;
vxSkinLayer -bdu plane;
vxSkinLayer -il 2 plane;
vxSkinLayer -edu plane;
vxSkinLayer -edu plane;)"},
        {"influence limits in a data update after the last layer is merged away",
         R"(vxSkinLayer -add -n "L1" plane;
vxSkinLayer -bdu plane;
vxSkinLayer -e -lmd -id 1 plane;
vxSkinLayer -edu plane;
vxSkinLayer -bdu plane;
vxSkinLayer -il 0 plane;
vxSkinLayer -il 2 plane;
vxSkinLayer -edu plane;)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = runSequence(lines(c.steps));
        EXPECT_TRUE(failure.empty()) << failure;
    }
}

TEST_F(LayerUndoSequence, RandomSequencesUndoAndRedoExactly)
{
    const unsigned seeds = environmentNumber("VARNWICK_UNDO_SEEDS", DEFAULT_SEEDS);
    const unsigned first = environmentNumber("VARNWICK_UNDO_FIRST_SEED", 1);
    unsigned failures = 0;
    for (unsigned seed = first; seed < first + seeds && failures < 3; ++seed) {
        StepMaker maker(seed);
        // Two layers to begin with, so that most steps have layers to work on.
        std::vector<std::string> steps = {maker.addLayer(), maker.addLayer()};
        for (unsigned k = 0; k < STEPS; ++k)
            steps.push_back(maker.next());
        const std::string failure = runSequence(steps);
        if (!failure.empty()) {
            ++failures;
            ADD_FAILURE() << "seed " << seed << ": " << failure;
        }
    }
}

} // namespace
