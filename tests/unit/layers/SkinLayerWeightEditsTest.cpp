/*
 * Tests the commands that edit skin layer weights: setting an influence, the mask or the blend
 * weights, refusing bad input, snapshots, floods, turning transparency into a mask and back,
 * mirroring, transfer, merge and prune. Each test takes a MeshState before and after a command and
 * compares it with the state after undo and redo. A MeshState holds every layer's stored weights,
 * mask and blend weights, plus the skin cluster's weights and blend weights. The WeightEdits
 * fixture adds a "base" layer and flushes the undo queue, so each test starts with no queued
 * entries. PaintSettingsScope puts back the paint globals that floods read.
 */
#include "layers/SkinLayerWeightEdits.h"

#include "core/utils.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"
#include "layers/SkinLayerPaintGlobals.h"
#include "support/LayerChangesSupport.h"
#include "support/SymmetricMeshSupport.h"

#include <host/Commands.h>
#include <host/Geometry.h>
#include <host/Scene.h>
#include <host/Selection.h>
#include <host/Skinning.h>

#include <maya/MDoubleArray.h>
#include <maya/MFnDependencyNode.h>
#include <maya/MFnMesh.h>
#include <maya/MFnSingleIndexedComponent.h>
#include <maya/MFnSkinCluster.h>
#include <maya/MIntArray.h>
#include <maya/MPlug.h>
#include <maya/MPointArray.h>
#include <maya/MSelectionList.h>
#include <maya/MWeight.h>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace SkinLayerChanges;

namespace {

// Position that attaches a layer after its parent's current children.
const int LAST = SkinLayer::LAYER_POSITION_LAST;

using ChangePtr = boost::shared_ptr<SkinLayerChange>;


// An uninitialized list gives an empty vector, so a list that is not set compares equal only to
// another that is not set, or to an expected {}.
std::vector<double> listOf(const SkinLayerWeightList& list)
{
    return list.isInitialized() ? std::vector<double>(list.getWeights(), list.getWeights() + list.getSize())
                                : std::vector<double>();
}

// What a weight edit may change of one layer, as stored; an empty list is one that is not set.
struct LayerState {
    // The layer's weight rows, as the support helper storedWeights reads them.
    StoredWeights weights;
    // Mask values, or empty when the layer has no mask.
    std::vector<double> mask;
    // Blend weights, or empty when the layer has none of its own.
    std::vector<double> dq;
    // All three parts are compared, so a command that touches only one of them still shows as a
    // difference.
    bool operator==(const LayerState& other) const
    {
        return weights == other.weights && mask == other.mask && dq == other.dq;
    }
};

// Snapshot of one layer by value, so it stays valid after the layer is edited or detached.
LayerState stateOf(const SkinLayer& layer)
{
    return LayerState{storedWeights(layer), listOf(layer.mask), listOf(layer.dqWeights)};
}

// The layers below a manager's root (each by its path of names, depth first) and what its skin
// cluster holds: weights and blend weights.
struct MeshState {
    std::vector<std::pair<std::string, LayerState>> layers;
    std::vector<double> skinWeights;
    std::vector<double> blendWeights;
    bool operator==(const MeshState& other) const
    {
        return layers == other.layers && skinWeights == other.skinWeights && blendWeights == other.blendWeights;
    }
};

// Walks depth first and records each layer before its children. The path joins names with "/" from
// an empty start, so "nested" under "one" becomes "/one/nested". Siblings keep getChildren order,
// so a reorder or a missing layer also makes two states differ.
void collectLayers(const SkinLayer& parent, const std::string& path, MeshState& state)
{
    for (const SkinLayer* child : parent.getChildren()) {
        const std::string childPath = path + "/" + child->getName().asChar();
        state.layers.emplace_back(childPath, stateOf(*child));
        collectLayers(*child, childPath, state);
    }
}

// Combines the layer tree with what the skin cluster actually holds. A command that edits the tree
// but fails to update the skin cluster, or the reverse, therefore fails the comparison.
MeshState meshStateOf(const SkinLayerManager& manager, const MObject& shape, const MObject& skinCluster)
{
    MeshState state;
    collectLayers(*manager.getRootLayer(), "", state);
    MDoubleArray values;
    unsigned count = 0;
    // Reads the weights of all influences for the shape in one flat array; count receives the
    // number of influences per vertex.
    MFnSkinCluster(skinCluster).getWeights(pathTo(shape), MObject::kNullObj, values, count);
    state.skinWeights.assign(&values[0], &values[0] + values.length());
    // Blend weights are read plug element by plug element, by logical index, for each of the
    // manager's vertices.
    const MPlug blend = MFnDependencyNode(skinCluster).findPlug("blendWeights");
    for (unsigned v = 0; v < manager.getMeshVertCount(); ++v)
        state.blendWeights.push_back(blend.elementByLogicalIndex(v).asDouble());
    return state;
}

// The process-wide paint settings that a test changes, put back when it ends.
struct PaintSettingsScope {
    // The values were captured when the scope was built, so it must be declared before the test
    // changes any of the three globals.
    ~PaintSettingsScope()
    {
        SkinLayerPaintGlobals::currentPaintMode = mode;
        SkinLayerPaintGlobals::brushIntensity = intensity;
        SkinLayerPaintGlobals::redistributeRemovedWeight = redistribute;
    }
    // Member initializers read the globals at construction time.
    SkinLayerPaintGlobals::PaintMode mode = SkinLayerPaintGlobals::currentPaintMode;
    double intensity = SkinLayerPaintGlobals::brushIntensity;
    bool redistribute = SkinLayerPaintGlobals::redistributeRemovedWeight;
};

// Converts to the MDoubleArray that the weight commands take.
MDoubleArray arrayOf(const std::vector<double>& values)
{
    MDoubleArray array;
    for (double value : values)
        array.append(value);
    return array;
}

// The fixture's plane with a base layer filled from the skin cluster (planeWeights).
struct WeightEdits : LayerChangeFixture {
    // After addLayer, base is the root's first child. The undo queue is flushed so that the
    // layer's creation is not counted by the queue-length checks in the tests.
    void SetUp() override
    {
        LayerChangeFixture::SetUp();
        ASSERT_TRUE(run(addLayer("base", manager->getRootLayer(), false)).status);
        base = root().getChildren()[0];
        host::flushUndo();
    }

    // State of the fixture's plane and its skin cluster.
    MeshState meshState() const { return meshStateOf(*manager, scene.plane.shape, scene.skinCluster); }

    // Runs the change, then undo and redo twice: every undo must give back exactly `restored` (the
    // state from before the change when null), every redo exactly the state that the change left,
    // which is returned. observe reads the state (the fixture's mesh by default).
    MeshState expectExactUndoRedo(const ChangePtr& change, const std::string& label,
                                  const MeshState* restored = nullptr, std::function<MeshState()> observe = nullptr)
    {
        // By default the fixture's mesh is observed; the transfer test passes its own target mesh
        // instead.
        if (!observe)
            observe = [this] { return meshState(); };
        // Taken before the run, so it is what undo must restore unless `restored` is given.
        const MeshState before = observe();
        const host::CommandOutcome outcome = run(change);
        EXPECT_TRUE(outcome.status) << label << ": " << ChangeCommand::lastError;
        const MeshState applied = observe();
        // The command must queue exactly one entry, so the caller must start with an empty queue.
        EXPECT_EQ(host::undoQueueLength(), 1u) << label;
        // Two rounds catch an undo or redo that is only right the first time, for example one that
        // moves its journal instead of copying it.
        for (int round = 0; round < 2; ++round) {
            EXPECT_TRUE(host::undo()) << label << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(observe() == (restored ? *restored : before)) << label << ", undo " << round;
            EXPECT_TRUE(host::redo()) << label << ": " << ChangeCommand::lastError;
            EXPECT_TRUE(observe() == applied) << label << ", redo " << round;
        }
        // Flushed so the next call in a looping test again starts with an empty queue.
        host::flushUndo();
        return applied;
    }

    // The fixture's "base" layer; the merge test replaces it along with the manager.
    SkinLayer* base = nullptr;
};

} // namespace

// ---------------------------------------------------------------------------- setting weights

TEST_F(WeightEdits, SettingAnInfluenceReplacesItsColumnAndScalesTheOthersDownWhereTheRowWouldExceedOne)
{
    // Only influence 0 mapped, at 0.5: the set maps influence 1, and undo takes the column away.
    SkinLayer* top = layer("top");
    // Every vertex starts with influence 0 at 0.5 and no column for influence 1.
    setWeights(top, {{0, [](unsigned) { return 0.5; }}});
    std::vector<double> values;
    for (unsigned v = 0; v < 9; ++v)
        values.push_back(0.125 * v);
    // Clamped to the range 0 to 1, so influence 0 keeps its full 0.5 at vertex 0.
    values[0] = -0.25; // stored as 0
    // Clamped to 1, so influence 0 is scaled down to 0 at vertex 7.
    values[7] = 1.7;   // stored as 1

    // A target of 1 is an influence index, so the values replace influence 1's column.
    expectExactUndoRedo(setLayerWeights(*top, arrayOf(values), 1), "influence 1");
    for (unsigned v = 0; v < 9; ++v) {
        // Worked case, vertex 6: the value is 0.75, and influence 0 drops from 0.5 to min(0.5,
        // 0.25) = 0.25. At vertex 4 the value is 0.5 and influence 0 stays at 0.5, since the row
        // sums to exactly 1.
        const double value = std::min(std::max(values[v], 0.0), 1.0);
        EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), value) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), std::min(0.5, 1.0 - value)) << v;
    }
}

TEST_F(WeightEdits, UndoLeavesALayerThatHadNoWeightRowsWithoutThem)
{
    // As a layer read from a stream that stored no weights for it.
    SkinLayer* top = layer("top");
    // The layer is left with no rows at all, which is different from nine rows of zeros.
    top->weights.clear();
    const MeshState before = meshState();
    // Nine values, one per vertex of the fixture's plane; the refusal cases show that eight or ten
    // are rejected.
    ASSERT_TRUE(run(setLayerWeights(*top, arrayOf(std::vector<double>(9, 0.25)), 1)).status)
        << ChangeCommand::lastError;
    const MeshState applied = meshState();
    ASSERT_TRUE(host::undo());
    // Undo must bring back zero rows and zero influences, not zero-filled rows.
    EXPECT_EQ(top->weights.getNumVerts(), 0u);
    EXPECT_EQ(top->weights.getNumInfluences(), 0u);
    EXPECT_TRUE(meshState() == before);
    ASSERT_TRUE(host::redo());
    EXPECT_TRUE(meshState() == applied);
    // Redo brings back the rows the set created.
    EXPECT_EQ(*top->weights.getLogicalInfluence(1, 8), 0.25);
}

TEST_F(WeightEdits, SettingOrReleasingTheMaskOrTheBlendWeightsIsUndoneExactly)
{
    // 1.7 and -0.25 are the values that must be clamped; clamped shows what gets stored.
    const std::vector<double> given = {1.7, -0.25, 0.5, 0.25, 1.0, 0.0, 0.75, 0.125, 0.375};
    const std::vector<double> clamped = {1.0, 0.0, 0.5, 0.25, 1.0, 0.0, 0.75, 0.125, 0.375};
    struct Case {
        const char* name;
        int target;
        bool listBefore; // the list is set (to 0.625) before
        bool group;      // the layer has a child: its mask and blend weights are its own
        std::vector<double> values;
        std::vector<double> stored;
    };
    const int MASK = SkinLayer::PAINT_TARGET_MASK, DQ = SkinLayer::PAINT_TARGET_DQ;
    // An empty values array releases the list, so stored is {} for the release cases. The group
    // cases show that a layer with children still accepts its own mask and blend weights.
    const Case cases[] = {
        {"a first mask", MASK, false, false, given, clamped},
        {"a mask replaced", MASK, true, false, given, clamped},
        {"a mask released", MASK, true, false, {}, {}},
        {"the mask of a group", MASK, false, true, given, clamped},
        {"first blend weights", DQ, false, false, given, clamped},
        {"blend weights replaced", DQ, true, false, given, clamped},
        {"blend weights released", DQ, true, false, {}, {}},
        {"the blend weights of a group", DQ, true, true, given, clamped},
    };
    for (const Case& c : cases) {
        SkinLayer* top = layer(c.name);
        // Influence 0 cycles through 0, 0.125 and 0.25, so the layer's rows do not fill up to 1.
        setWeights(top, {{0, [](unsigned v) { return 0.125 * (v % 3); }}});
        if (c.group)
            setWeights(layer("child", top), {{1, [](unsigned) { return 0.5; }}});
        SkinLayerWeightList& list = c.target == MASK ? top->mask : top->dqWeights;
        if (c.listBefore) {
            // A direct resize bypasses the change commands, so the layer is told afterwards that
            // its weights and blend weights changed. The skin cluster then matches the tree before
            // the state is taken.
            list.resize(9, 0.625);
            top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
        }
        expectExactUndoRedo(setLayerWeights(*top, arrayOf(c.values), c.target), c.name);
        EXPECT_EQ(listOf(list), c.stored) << c.name;
        // Detaches the case's layer so the next case starts from a tree holding only base and the
        // new layer. expectExactUndoRedo has already flushed the queue.
        top->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    }
}

TEST_F(WeightEdits, AMaskGivenToALayerWithBlendWeightsScalesItsBlendWeightsInTheSkinCluster)
{
    // The leaf's blend weights 0.5 reach the skin cluster scaled by its mask, whichever edit sets it.
    const auto blendWeight = [&](unsigned v) {
        // Reads what the skin cluster finally holds for vertex v, not the layer's own list.
        return MFnDependencyNode(scene.skinCluster).findPlug("blendWeights").elementByLogicalIndex(v).asDouble();
    };
    struct Case {
        const char* name;
        // A value of 0 stands for no mask at all.
        double maskBefore; // 0: no mask
        std::function<ChangePtr(SkinLayer&)> make;
        // A value of 1 stands for no mask after the command runs.
        std::function<double(unsigned)> maskAfter; // 1: no mask
    };
    // Mask values 0, 0.25, 0.5 and 0.75 repeating, so vertex 3 expects a blend weight of 0.5 ×
    // 0.75 = 0.375.
    const auto quarters = [](unsigned v) { return 0.25 * (v % 4); };
    std::vector<double> maskValues;
    for (unsigned v = 0; v < 9; ++v)
        maskValues.push_back(quarters(v));
    // The transparency case: rows sum to 0.125 + 0.125 = 0.25, which becomes the mask, so the
    // blend weight is 0.125. The mask-to-transparency case drops the 0.5 mask, so the blend weight
    // rises from 0.25 to 0.5. The prune case zeroes a 0.5 mask at threshold 0.5.
    const Case cases[] = {
        {"setting the mask", 0.0,
         [&](SkinLayer& top) { return setLayerWeights(top, arrayOf(maskValues), SkinLayer::PAINT_TARGET_MASK); },
         quarters},
        {"transparency to mask", 0.0, [](SkinLayer& top) { return transparencyToMask(top); },
         [](unsigned) { return 0.25; }},
        {"mask to transparency", 0.5, [](SkinLayer& top) { return maskToTransparency(top); },
         [](unsigned) { return 1.0; }},
        {"pruning the mask", 0.5,
         [](SkinLayer& top) { return pruneWeights(top, 0.5, false, true); },
         [](unsigned) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SkinLayer* top = layer(c.name);
        // Both influences at 0.125, so each row sums to 0.25; this is the transparency the second
        // case turns into a mask.
        setWeights(top, {{0, [](unsigned) { return 0.125; }}, {1, [](unsigned) { return 0.125; }}});
        top->dqWeights.resize(9, 0.5);
        if (c.maskBefore != 0.0)
            top->mask.resize(9, c.maskBefore);
        top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
        // Worked case: with a 0.5 mask the skin cluster starts at 0.5 × 0.5 = 0.25; with no mask
        // it starts at 0.5.
        const double before = 0.5 * (c.maskBefore != 0.0 ? c.maskBefore : 1.0);
        // Checks the starting value at one vertex before the command runs.
        ASSERT_EQ(blendWeight(4), before) << c.name;

        ASSERT_TRUE(run(c.make(*top)).status) << c.name << ": " << ChangeCommand::lastError;
        for (unsigned v = 0; v < 9; ++v)
            EXPECT_EQ(blendWeight(v), 0.5 * c.maskAfter(v)) << c.name << ", vertex " << v;
        ASSERT_TRUE(host::undo());
        for (unsigned v = 0; v < 9; ++v)
            EXPECT_EQ(blendWeight(v), before) << c.name << ", vertex " << v;
        // This test calls undo directly rather than expectExactUndoRedo, so it flushes the queue
        // itself before the next case.
        host::flushUndo();
        top->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    }
}

TEST_F(WeightEdits, SettingWeightsWithoutUndoTakesEffectAndIsNotQueued)
{
    SkinLayer* top = layer("top");
    const auto set = setLayerWeights(*top, arrayOf(std::vector<double>(9, 0.25)), 0);
    // With undoable cleared, the command runs but leaves nothing in the undo queue.
    set->undoable = false;
    ASSERT_TRUE(run(set).status);
    EXPECT_EQ(host::undoQueueLength(), 0u);
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), 0.25) << v;
}

TEST_F(WeightEdits, WithoutASkinClusterAnyLogicalInfluenceCanBeSet)
{
    // A manager with only a vertex count and no skin cluster, so there is no influence list to
    // check the index against.
    auto unbound = boost::make_shared<SkinLayerManager>();
    unbound->setMeshVertCount(9);
    SkinLayer* loose = unbound->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    loose->setParent(unbound->getRootLayer(), LAST);
    // Influence 7 is accepted here; a bound manager refuses an influence its skin cluster lacks,
    // as the refusal cases show.
    ASSERT_TRUE(runWith(setLayerWeights(*loose, arrayOf(std::vector<double>(9, 0.5)), 7), unbound).status)
        << ChangeCommand::lastError;
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*loose->weights.getLogicalInfluence(7, v), 0.5) << v;
    // The layer had no weights of influence 7: undo leaves it without them, redo gives them back.
    ASSERT_TRUE(host::undo());
    // The influence is absent after undo, not present with zero weights.
    EXPECT_FALSE(loose->weights.hasLogicalInfluence(7));
    ASSERT_TRUE(host::redo());
    for (unsigned v = 0; v < 9; ++v)
        EXPECT_EQ(*loose->weights.getLogicalInfluence(7, v), 0.5) << v;
}

// ---------------------------------------------------------------------------- refusals

TEST_F(WeightEdits, BadTargetsListsAndEditsOfMixedWeightsAreRefusedWithNothingChanged)
{
    // base, group (with a child; its weights are their mix; it has a mask), top (a leaf with a mask).
    SkinLayer* group = layer("group");
    // Giving group a child makes its weights the mix of its children, so edits to its influences
    // are refused.
    setWeights(layer("inside", group), {{0, [](unsigned) { return 0.5; }}});
    group->mask.resize(9, 0.5);
    SkinLayer* top = layer("top");
    setWeights(top, {{1, [](unsigned v) { return 0.0625 * v; }}});
    top->mask.resize(9, 0.75);
    // Base gets blend weights through a direct change, which the layer is told of just below.
    base->dqWeights.resize(9, 0.25);
    base->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS | Flattener::CHANGE_TYPE_DQ);
    // A second bound manager; a layer created in it does not belong to this mesh's layers.
    auto other = boundManager();
    SkinLayer* foreign = other->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);

    const MDoubleArray full = arrayOf(std::vector<double>(9, 0.5));
    std::vector<double> withNan(9, 0.5);
    // A NaN at vertex 3; the error message names that vertex.
    withNan[3] = std::nan("");
    // Builds the shared refusal message for edits to a layer that has children.
    const auto mixed = [](const char* edit, const char* name) {
        return std::string("cannot ") + edit + " of layer \"" + name +
               "\": a layer with children holds the mix of its children";
    };
    // Returns a maker that sets the target and the globals only when the case runs. The flood then
    // reads those settings. Because the maker holds target by reference, the layer must outlive
    // the cases array.
    const auto flood = [&](SkinLayer& target, int paintTarget, int mode, double intensity) {
        return [&target, paintTarget, mode, intensity]() -> ChangePtr {
            target.setCurrPaintTarget(paintTarget);
            SkinLayerPaintGlobals::currentPaintMode = static_cast<SkinLayerPaintGlobals::PaintMode>(mode);
            SkinLayerPaintGlobals::brushIntensity = intensity;
            return floodWeights(target);
        };
    };
    // The maker clears the influence mirror map first, so each case sees only the map it asks for.
    // The mask is never mirrored here, so weights and dq choose what gets mirrored.
    const auto mirror = [&](SkinLayer& target, bool validMap, bool weights, bool dq) {
        return [this, &target, validMap, weights, dq]() -> ChangePtr {
            manager->getMirrorAssoc().influences.clear();
            if (validMap)
                manager->configureInfluenceMirror({{0, 1}, {1, 0}});
            const auto change = mirrorLayer(target);
            change->setup.mirrorLayerWeights = weights;
            change->setup.mirrorLayerMask = false;
            change->setup.mirrorLayerDq = dq;
            return change;
        };
    };
    // Prunes at threshold 0.75. The weights flag chooses between pruning weights and pruning only
    // the mask.
    const auto prune = [](SkinLayer& target, bool weights) {
        return [&target, weights]() -> ChangePtr {
            return pruneWeights(target, 0.75, weights, true);
        };
    };
    // The root's name is read from the tree rather than written out, because it appears in two of
    // the expected messages.
    const std::string rootName = root().getName().asChar();

    struct Case {
        const char* what;
        std::function<ChangePtr()> make;
        MStatus::MStatusCode status;
        std::string error;
    };
    const MStatus::MStatusCode INVALID = MStatus::kInvalidParameter;
    // An unknown target gives kFailure, while every other refusal gives kInvalidParameter. The
    // root counts as a group because base, group and top are its children. Merging top would put
    // it onto group, the layer below it, so that merge is refused too.
    const Case cases[] = {
        {"set without target", [&] { return setLayerWeights(*top, full, SkinLayer::PAINT_TARGET_UNDEFINED); },
         INVALID, "no paint target to set weights for (an influence index, \"mask\" or \"dq\")"},
        {"set an unknown target", [&] { return setLayerWeights(*top, full, -4); }, MStatus::kFailure,
         "unrecognised paint target -4 (an influence index, -2 for the mask or -3 for the blend weights)"},
        {"unset an influence", [&] { return setLayerWeights(*top, MDoubleArray(), 1); }, INVALID,
         "Cannot unset weights for an influence"},
        {"set one value short", [&] { return setLayerWeights(*top, arrayOf(std::vector<double>(8, 0.5)), 1); },
         INVALID, "Invalid vertex count"},
        {"set a mask one value long",
         [&] { return setLayerWeights(*top, arrayOf(std::vector<double>(10, 0.5)), SkinLayer::PAINT_TARGET_MASK); },
         INVALID, "Invalid vertex count"},
        {"set an influence the skin cluster lacks", [&] { return setLayerWeights(*top, full, 2); }, INVALID,
         "Skin cluster does not have provided logical influence"},
        {"set a value that is not a number",
         [&] { return setLayerWeights(*top, arrayOf(withNan), SkinLayer::PAINT_TARGET_MASK); }, INVALID,
         "the weight of vertex 3 is not a number"},
        {"set another manager's layer", [&] { return setLayerWeights(*foreign, full, 0); }, INVALID,
         "the layer does not belong to the mesh's layers"},
        {"set a group's influence", [&] { return setLayerWeights(*group, full, 0); }, INVALID,
         mixed("set the weights", "group")},
        {"set the root's blend weights", [&] { return setLayerWeights(root(), full, SkinLayer::PAINT_TARGET_DQ); },
         INVALID, mixed("set the weights", rootName.c_str())},
        // 0 lies within the paint operations' value range but names none.
        {"flood with no paint operation", flood(*top, 1, 0, 0.5), INVALID, "cannot flood with paint operation 0"},
        {"flood with an intensity that is not finite", flood(*top, 1, SkinLayerPaintGlobals::pmAdd, HUGE_VAL),
         INVALID, "cannot flood with intensity inf"},
        {"flood an unknown target", flood(*top, -5, SkinLayerPaintGlobals::pmReplace, 0.5), MStatus::kFailure,
         "unrecognised paint target -5 (an influence index, -2 for the mask or -3 for the blend weights)"},
        {"flood a group's influence", flood(*group, 0, SkinLayerPaintGlobals::pmReplace, 0.5), INVALID,
         mixed("flood the weights", "group")},
        {"smooth a group without target",
         flood(*group, SkinLayer::PAINT_TARGET_UNDEFINED, SkinLayerPaintGlobals::pmSmooth, 0.5), INVALID,
         mixed("flood the weights", "group")},
        {"transparency to mask of a group", [&] { return transparencyToMask(*group); }, INVALID,
         mixed("turn the transparency into the mask", "group")},
        {"mask to transparency of a group", [&] { return maskToTransparency(*group); }, INVALID,
         mixed("turn the mask into transparency", "group")},
        {"mirror with an invalid influence map", mirror(*top, false, true, false), INVALID,
         "failed to mirror (mirror configuration is invalid)"},
        {"mirror a group's weights", mirror(*group, true, true, false), INVALID, mixed("mirror the weights", "group")},
        {"mirror the root's blend weights", mirror(root(), true, false, true), INVALID,
         mixed("mirror the blend weights", rootName.c_str())},
        {"prune a group's weights", prune(*group, true), INVALID, mixed("prune the weights", "group")},
        {"merge onto a group", [&] { return mergeLayer(*top); }, INVALID,
         "cannot merge layer \"top\" down onto layer \"group\": a layer with children holds the mix of its children"},
        {"merge the root", [&] { return mergeLayer(root()); }, INVALID,
         "the root layer can't be moved or removed"},
    };
    // Created before the loop because the flood makers change the paint globals, and those must be
    // restored when the test ends.
    PaintSettingsScope settings;
    for (const Case& c : cases) {
        const MeshState before = meshState();
        // Each case's command is built right before it runs, so flood and mirror settings cannot
        // leak into another case.
        const host::CommandOutcome outcome = run(c.make());
        EXPECT_EQ(outcome.status, c.status) << c.what;
        // The error text is compared exactly, so the message strings are part of what these cases
        // check.
        EXPECT_EQ(ChangeCommand::lastError, c.error) << c.what;
        // A refused command must leave the layers, the skin cluster, the layer order and the undo
        // queue exactly as they were.
        EXPECT_TRUE(meshState() == before) << c.what;
        EXPECT_EQ(childNames(root()), "base group top") << c.what;
        EXPECT_EQ(host::undoQueueLength(), 0u) << c.what;
    }
    // What may be edited of a group: its mask, a mask prune, smoothing its mask.
    ASSERT_TRUE(run(setLayerWeights(*group, full, SkinLayer::PAINT_TARGET_MASK)).status);
    ASSERT_TRUE(run(prune(*group, false)()).status);
    ASSERT_TRUE(run(flood(*group, SkinLayer::PAINT_TARGET_MASK, SkinLayerPaintGlobals::pmSmooth, 0.5)()).status);
    EXPECT_EQ(host::undoQueueLength(), 3u);
}

// ---------------------------------------------------------------------------- snapshots and floods

TEST_F(WeightEdits, ASnapshotBracketTakesBackAndRedoesEditsMadeOutsideTheUndoQueue)
{
    SkinLayer* top = layer("top");
    setWeights(top, {{0, [](unsigned v) { return 0.0625 * v; }}, {1, [](unsigned) { return 0.25; }}});
    const MeshState before = meshState();
    // Taking a snapshot changes nothing but queues one entry.
    ASSERT_TRUE(run(createLayerWeightsSnapshot(*top)).status);
    EXPECT_TRUE(meshState() == before);

    // Edits without undo: an influence, a first mask, first blend weights.
    for (int target : {1, SkinLayer::PAINT_TARGET_MASK, SkinLayer::PAINT_TARGET_DQ}) {
        const auto set = setLayerWeights(*top, arrayOf(std::vector<double>(9, 0.375)), target);
        // Made without undo, these edits are not queued and land after the snapshot.
        set->undoable = false;
        ASSERT_TRUE(run(set).status) << target;
    }
    // Only the snapshot entry is queued.
    ASSERT_EQ(host::undoQueueLength(), 1u);
    const MeshState after = meshState();
    ASSERT_FALSE(after == before);

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::undo());
        // Undoing the snapshot entry puts back everything the unqueued edits changed, and releases
        // the mask they created.
        EXPECT_TRUE(meshState() == before) << round;
        EXPECT_FALSE(top->mask.isInitialized()) << round;
        ASSERT_TRUE(host::redo());
        // Redo applies the state the unqueued edits left.
        EXPECT_TRUE(meshState() == after) << round;
    }
}

TEST_F(WeightEdits, FloodingReplacesTheTargetOfEverySelectedVertexWithTheOperationTakenWhenItRan)
{
    PaintSettingsScope settings;
    // With redistribution on, weight taken from the painted influence goes to the other one.
    SkinLayerPaintGlobals::redistributeRemovedWeight = true;
    SkinLayer* top = layer("top");
    top->setCurrPaintTarget(0);
    struct Case {
        const char* name;
        // Each entry pairs a vertex with its soft-selection weight.
        std::vector<std::pair<int, float>> softSelection; // vertex, weight; none selected when empty
    };
    const Case cases[] = {
        {"nothing selected", {}},
        {"a soft selection", {{1, 0.5f}, {2, 1.0f}, {6, 0.25f}}},
    };
    for (const Case& c : cases) {
        // Resets the rows for each case, so both cases start from 0.5 and 0.5 at every vertex.
        setWeights(top, {{0, [](unsigned) { return 0.5; }}, {1, [](unsigned) { return 0.5; }}});
        MSelectionList selection;
        if (!c.softSelection.empty()) {
            MFnSingleIndexedComponent fn;
            MObject vertices = fn.create(MFn::kMeshVertComponent);
            for (unsigned i = 0; i < c.softSelection.size(); ++i) {
                fn.addElement(c.softSelection[i].first);
                fn.setWeight(static_cast<int>(i), MWeight(c.softSelection[i].second));
            }
            selection.add(pathTo(scene.plane.shape), vertices);
        }
        // An empty list with soft selection off stands for nothing selected, in which case the
        // flood covers every vertex at full weight.
        host::setRichSelection(selection);
        host::setSoftSelection(!c.softSelection.empty());
        SkinLayerPaintGlobals::currentPaintMode = SkinLayerPaintGlobals::pmReplace;
        SkinLayerPaintGlobals::brushIntensity = 0.25;

        const MeshState before = meshState();
        ASSERT_TRUE(run(floodWeights(*top)).status) << c.name << ": " << ChangeCommand::lastError;
        for (unsigned v = 0; v < 9; ++v) {
            // A vertex outside a non-empty selection has weight 0 and is left unchanged.
            double w = c.softSelection.empty() ? 1.0 : 0.0;
            for (const auto& selected : c.softSelection)
                if (selected.first == static_cast<int>(v))
                    w = selected.second;
            // Replace: 0.5 (1 - w) + 0.25 w; the removed weight goes to influence 1.
            const double painted = 0.5 * (1 - w) + 0.25 * w;
            EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), painted) << c.name << ", vertex " << v;
            EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), 1 - painted) << c.name << ", vertex " << v;
        }
        const MeshState applied = meshState();

        // Redo floods with the operation and intensity of the first run, not the current ones.
        SkinLayerPaintGlobals::currentPaintMode = SkinLayerPaintGlobals::pmAdd;
        SkinLayerPaintGlobals::brushIntensity = 0.75;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(host::undo());
            EXPECT_TRUE(meshState() == before) << c.name << ", undo " << round;
            ASSERT_TRUE(host::redo());
            EXPECT_TRUE(meshState() == applied) << c.name << ", redo " << round;
        }
        // Clears the flood's entry so the next case's undo cannot reach it.
        host::flushUndo();
    }
}

// Every value that mixes, bit for bit: each layer's cells of both influences (a column the layer
// lacks as zeros: a flood that maps a column leaves it mapped after undo), mask and blend weights,
// and the skin cluster's weights and blend weights.
std::vector<std::vector<double>> mixedValues(const MeshState& state, const SkinLayerManager& manager)
{
    std::vector<std::vector<double>> values{state.skinWeights, state.blendWeights};
    std::vector<const SkinLayer*> layers;
    // Layers in depth-first order, the same order collectLayers uses.
    std::function<void(const SkinLayer&)> collect = [&](const SkinLayer& parent) {
        for (const SkinLayer* child : parent.getChildren()) {
            layers.push_back(child);
            collect(*child);
        }
    };
    collect(*manager.getRootLayer());
    for (const SkinLayer* layer : layers) {
        for (unsigned logical = 0; logical < 2; ++logical) {
            std::vector<double> column(9, 0.0);
            // A layer with no rows gives all zeros. getLogicalInfluence returns null for an
            // influence the layer lacks, which also leaves zeros.
            for (unsigned v = 0; v < 9 && v < layer->weights.getNumVerts(); ++v)
                if (const double* cell = layer->weights.getLogicalInfluence(logical, v))
                    column[v] = *cell;
            values.push_back(column);
        }
        values.push_back(listOf(layer->mask));
        values.push_back(listOf(layer->dqWeights));
    }
    return values;
}

TEST_F(WeightEdits, UndoRedoAndUndoAgainOfFloodsGiveBackEveryStepBitForBit)
{
    // A flood journals the layer's rows as they were: on a layer with a mask, on one without rows,
    // on an influence the layer lacks, the whole row, after the layer's columns grew; cells not
    // exact in float, so that any recomputation shows.
    PaintSettingsScope settings;
    // Off here, so a flood changes only the painted influence and the other column keeps its
    // value.
    SkinLayerPaintGlobals::redistributeRemovedWeight = false;
    SkinLayer* masked = layer("masked");
    // Values such as 0.1 × v / 9 cannot be stored exactly, so any recomputation during undo would
    // show up in the bit-for-bit comparison.
    setWeights(masked, {{0, [](unsigned v) { return 0.1 * v / 9.0; }}});
    // The mask is set through a command and the queue is flushed, so only the floods and the
    // column growth below are queued.
    const auto mask = setLayerWeights(*masked, arrayOf({0.3, 1, 0.7, 0.1, 0, 1, 0.9, 0.2, 0.6}),
                                      SkinLayer::PAINT_TARGET_MASK);
    ASSERT_TRUE(run(mask).status) << ChangeCommand::lastError;
    SkinLayer* bare = layer("bare");
    host::flushUndo();

    struct Step {
        const char* name;
        SkinLayer* layer;
        int target;
        SkinLayerPaintGlobals::PaintMode mode;
        double intensity;
    };
    // The bare layer is flooded twice: first while it has no rows, then again after influence 1
    // has been added to it.
    const Step steps[] = {
        {"a layer without rows", bare, 0, SkinLayerPaintGlobals::pmAdd, 0.3},
        {"an influence the masked layer lacks", masked, 1, SkinLayerPaintGlobals::pmReplace, 0.8},
        {"the whole row smoothed", masked, SkinLayer::PAINT_TARGET_UNDEFINED, SkinLayerPaintGlobals::pmSmooth, 0.7},
        {"the mask", masked, SkinLayer::PAINT_TARGET_MASK, SkinLayerPaintGlobals::pmScale, 0.45},
        {"the base layer", base, 0, SkinLayerPaintGlobals::pmSharpen, 0.6},
        {"after a column was added to the layer", bare, 0, SkinLayerPaintGlobals::pmScale, 0.35},
    };
    // history[i] holds the values after the first i queued entries.
    std::vector<std::vector<std::vector<double>>> history{mixedValues(meshState(), *manager)};
    for (const Step& step : steps) {
        // True only for the second bare step, because the first one runs while bare still has no
        // rows. The growth is its own queued entry and its own history entry.
        if (step.layer == bare && !history.empty() && bare->weights.getNumVerts() != 0) {
            const auto grow = setLayerWeights(*bare, arrayOf(std::vector<double>(9, 0.125)), 1);
            ASSERT_TRUE(run(grow).status) << ChangeCommand::lastError;
            history.push_back(mixedValues(meshState(), *manager));
        }
        step.layer->setCurrPaintTarget(step.target);
        SkinLayerPaintGlobals::currentPaintMode = step.mode;
        SkinLayerPaintGlobals::brushIntensity = step.intensity;
        ASSERT_TRUE(run(floodWeights(*step.layer)).status) << step.name << ": " << ChangeCommand::lastError;
        history.push_back(mixedValues(meshState(), *manager));
        // Every step must change something; otherwise an undo that did nothing could still match
        // the history.
        EXPECT_NE(history.back(), history[history.size() - 2]) << step.name;
    }
    // One queued entry per history entry after the first one.
    ASSERT_EQ(host::undoQueueLength(), history.size() - 1);
    for (const char* pass : {"undo", "redo", "undo again"}) {
        // Both "undo" and "undo again" start with 'u'.
        const bool undoing = pass[0] == 'u';
        for (std::size_t i = 0; i + 1 < history.size(); ++i) {
            ASSERT_TRUE(undoing ? host::undo() : host::redo()) << pass << ": " << ChangeCommand::lastError;
            // The queue position indexes history: after undoing k of n entries the position is n −
            // k, and history[n − k] is the state expected there.
            const std::size_t position = host::undoQueuePosition();
            EXPECT_EQ(mixedValues(meshState(), *manager), history[position]) << pass << " to step " << position;
        }
    }
}

// ---------------------------------------------------------------------------- mask and transparency

TEST_F(WeightEdits, TransparencyTurnsIntoTheMaskAndBackAndEachIsUndoneExactly)
{
    // Rows sum to 0.5, 0.25 at vertex 4 and 0 at vertex 8, which takes its neighbours' normalised row.
    SkinLayer* top = layer("top");
    // Rows sum to 0.5, except 0.25 at vertex 4 and 0 at vertex 8.
    const auto half = [](unsigned v) { return v == 4 ? 0.125 : v == 8 ? 0.0 : 0.25; };
    setWeights(top, {{0, half}, {1, half}});

    // The mask takes each row's sum, and the rows are normalized to 0.5 and 0.5. Vertex 8 sums to
    // 0 and takes its neighbours' normalized row, which is also 0.5 and 0.5.
    expectExactUndoRedo(transparencyToMask(*top), "transparency to mask");
    for (unsigned v = 0; v < 9; ++v) {
        EXPECT_EQ(top->mask.getWeight(v), 2 * half(v)) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), 0.5) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), 0.5) << v;
    }

    // The mask is multiplied back into the rows and then released. At vertex 4: 0.25 × 0.5 = 0.125
    // for each influence.
    expectExactUndoRedo(maskToTransparency(*top), "mask to transparency");
    EXPECT_FALSE(top->mask.isInitialized());
    for (unsigned v = 0; v < 9; ++v) {
        EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), half(v)) << v;
        EXPECT_EQ(*top->weights.getLogicalInfluence(1, v), half(v)) << v;
    }

    // Without a mask there is nothing to turn into transparency.
    const MeshState without = meshState();
    // With no mask the command still succeeds and queues an entry; undoing that entry leaves the
    // state as it was.
    ASSERT_TRUE(run(maskToTransparency(*top)).status);
    EXPECT_TRUE(meshState() == without);
    ASSERT_TRUE(host::undo());
    EXPECT_TRUE(meshState() == without);
}

// ---------------------------------------------------------------------------- mirroring

TEST_F(WeightEdits, MirroringGivesOneSideTheOtherSidesSwappedWeightsAndIsUndoneExactly)
{
    // The base layer's rows (a, 1 - a), a = (v % 5) / 4, are not symmetric; the joints swap.
    manager->configureInfluenceMirror({{0, 1}, {1, 0}});
    MPointArray points;
    // Vertex positions in object space; the sign of x decides which side takes the mirrored
    // weights.
    MFnMesh(manager->getInputMesh()).getPoints(points, MSpace::kObject);
    // The skin cluster's starting weights, interleaved as (influence 0, influence 1) for each
    // vertex.
    const std::vector<double> original = planeWeights();
    struct Case {
        const char* name;
        bool guessDirection;
        bool negativeSideTakes; // else the positive side takes the negative side's image
    };
    const Case cases[] = {
        {"the default direction", false, true},
        // Without a paint stroke the last stroke's side is 0, not positive.
        {"a guessed direction without a stroke", true, false},
    };
    for (const Case& c : cases) {
        // Resets base to the skin cluster's weights, because the previous case mirrored them.
        setWeights(base, {{0, [&](unsigned v) { return original[2 * v]; }},
                          {1, [&](unsigned v) { return original[2 * v + 1]; }}});
        const auto change = mirrorLayer(*base);
        // With guessDirection off, the negative side takes the mirrored weights. With it on and no
        // paint stroke, the positive side takes them.
        change->setup.guessDirection = c.guessDirection;
        change->setup.mirrorLayerMask = false;
        change->setup.mirrorLayerDq = false;
        expectExactUndoRedo(change, c.name);
        for (unsigned v = 0; v < 9; ++v) {
            // A vertex that takes reads its reflection's weights with the columns swapped. Any
            // other vertex keeps its own weights.
            const bool takes = c.negativeSideTakes ? points[v].x <= 0.0 : points[v].x > 0.0;
            // A negative result would mean reflectedVertex found no partner for v, and the test
            // fails.
            const int r = reflectedVertex(points, v, 0);
            ASSERT_GE(r, 0) << v;
            const unsigned from = takes ? static_cast<unsigned>(r) : v;
            EXPECT_NEAR(*base->weights.getLogicalInfluence(0, v), original[2 * from + (takes ? 1 : 0)], 1e-12)
                << c.name << ", vertex " << v;
            EXPECT_NEAR(*base->weights.getLogicalInfluence(1, v), original[2 * from + (takes ? 0 : 1)], 1e-12)
                << c.name << ", vertex " << v;
        }
    }
}

// ---------------------------------------------------------------------------- transfer, merge, prune

TEST_F(WeightEdits, UndoingATransferDetachesTheCreatedLayersAndRedoAttachesTheSameOnesInOrder)
{
    SkinLayer* one = layer("one");
    setWeights(one, {{0, [](unsigned v) { return 0.125 * (v % 4); }}});
    setWeights(layer("nested", one), {{1, [](unsigned) { return 0.25; }}});
    SkinLayer* two = layer("two");
    setWeights(two, {{1, [](unsigned v) { return 0.0625 * v; }}});
    // two is given a mask of 0.5, so the transfer must carry masks as well as weights.
    two->mask.resize(9, 0.5);

    host::PlaneOptions options;
    options.name = "pPlane2";
    options.subdivisionsX = 2;
    options.subdivisionsY = 2;
    // A second plane with 2 × 2 subdivisions; the loops treat it as having nine vertices.
    const host::MeshNodes other = host::polyPlane(options);
    std::vector<double> otherWeights;
    for (unsigned v = 0; v < 9; ++v)
        otherWeights.insert(otherWeights.end(), {0.75, 0.25});
    // Bound to the same joints at 0.75 and 0.25 on every vertex.
    MObject otherSkinCluster = host::bindSkin(other.shape, scene.joints, otherWeights);

    enum Target { WITH_A_LAYER, EMPTIED, NEVER_LAYERED };
    struct Case {
        const char* name;
        Target target;
    };
    const Case cases[] = {
        {"a target with a layer", WITH_A_LAYER},
        // The root keeps the removed layer's mix, and the skin cluster shows it.
        {"a target whose layer was removed", EMPTIED},
        // The skin cluster holds its own weights, which the tree has nothing to mix back from.
        {"a target that never had a layer", NEVER_LAYERED},
    };
    for (const Case& c : cases) {
        MIntArray influences;
        influences.append(0);
        influences.append(1);
        // The skin cluster's weights are reset for each case, because the previous case's transfer
        // changed them.
        MDoubleArray bound = arrayOf(otherWeights);
        ASSERT_TRUE(MFnSkinCluster(otherSkinCluster)
                        .setWeights(pathTo(other.shape), Utils::completeVertexComponent(9), influences, bound, false));
        // A fresh target manager per case, so the cases do not share layers.
        auto target = boost::make_shared<SkinLayerManager>();
        MObject otherShape = other.shape;
        target->setTargetMesh(otherShape);
        target->setSkinCluster(otherSkinCluster);
        if (c.target != NEVER_LAYERED) {
            SkinLayer* kept = target->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
            kept->setName("kept");
            kept->initializeFromSkinCluster();
            kept->setParent(target->getRootLayer(), LAST);
            // kept gets its own influence 1 values, so it differs from the bound weights.
            setWeights(kept, {{1, [](unsigned v) { return 0.125 * (v % 8); }}});
            // Detached again, leaving an empty tree on a skin cluster whose weights are kept's
            // mix.
            if (c.target == EMPTIED)
                kept->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
        }
        const auto observe = [&] { return meshStateOf(*target, other.shape, otherSkinCluster); };
        const MeshState before = observe();
        const std::string keptNames = c.target == WITH_A_LAYER ? "kept" : "";

        // Influence 0 maps to 0 and 1 maps to 1, matched by vertex id.
        const auto transfer = transferWeights(target, {{0, 0}, {1, 1}}, VERTEX_TRANSFER_VERTEX_ID);
        ASSERT_TRUE(run(transfer).status) << c.name << ": " << ChangeCommand::lastError;
        const std::vector<SkinLayer*> created = transfer->createdLayers;
        // The four created layers are base, one, nested and two, in that order.
        ASSERT_EQ(created.size(), 4u) << c.name;
        EXPECT_EQ(childNames(*target->getRootLayer()), keptNames + (keptNames.empty() ? "" : " ") + "base one two")
            << c.name;
        // nested is created under one, not under the root.
        EXPECT_EQ(created[2]->getParent(), created[1]) << c.name;
        EXPECT_EQ(listOf(created[3]->mask), std::vector<double>(9, 0.5)) << c.name;
        const MeshState applied = observe();
        ASSERT_FALSE(applied == before) << c.name;
        // Makes a created layer current, so undo must also clear the current layer.
        target->setCurrentLayer(created[2]);

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(host::undo()) << c.name;
            EXPECT_TRUE(observe() == before) << c.name << ", undo " << round;
            // Undo detaches only the top-level created layers. The nested layer stays under one,
            // as the next check shows.
            EXPECT_EQ(childNames(*target->getRootLayer()), keptNames) << c.name;
            EXPECT_EQ(target->getCurrentLayer(), nullptr) << c.name;
            EXPECT_EQ(created[2]->getParent(), created[1]) << c.name;
            ASSERT_TRUE(host::redo()) << c.name;
            EXPECT_TRUE(observe() == applied) << c.name << ", redo " << round;
            const std::vector<SkinLayer*>& children = target->getRootLayer()->getChildren();
            // Redo appends the same three top-level layers after any kept layer, in their created
            // order.
            EXPECT_EQ(std::vector<SkinLayer*>(children.end() - 3, children.end()),
                      (std::vector<SkinLayer*>{created[0], created[1], created[3]}))
                << c.name;
        }
        host::flushUndo();
    }
}

TEST_F(WeightEdits, MergingALayerDownAndUndoingPutsItAndTheSiblingsWeightsBack)
{
    // top holds 0.5 of influence 0 over base's (a, 1 - a): merged, base becomes (0.5 a + 0.5, 0.5 (1 - a)).
    const std::vector<double> original = planeWeights();
    struct Case {
        const char* name;
        bool mergeFirst;
        const char* remaining;
    };
    const Case cases[] = {
        {"the first child, removed without merging", true, "top"},
        {"a layer merged onto the one below", false, "base"},
    };
    for (const Case& c : cases) {
        // A fresh manager per case, so base is recreated and the fixture's base is replaced.
        manager = boundManager();
        base = layer("base");
        setWeights(base, {{0, [&](unsigned v) { return original[2 * v]; }},
                          {1, [&](unsigned v) { return original[2 * v + 1]; }}});
        SkinLayer* top = layer("top");
        setWeights(top, {{0, [](unsigned) { return 0.5; }}});

        // Merging base, the first child, has nothing below it, so base is removed without merging
        // and top remains. Merging top combines it onto base.
        expectExactUndoRedo(mergeLayer(c.mergeFirst ? *base : *top), c.name);
        EXPECT_EQ(childNames(root()), c.remaining) << c.name;
        for (unsigned v = 0; v < 9; ++v) {
            const double a = original[2 * v];
            // Worked case, a = 0.25, merging top: 0.5 × 0.25 + 0.5 = 0.625 and 0.5 × 0.75 = 0.375.
            // The base pointer still reads its own unchanged rows when base itself was removed.
            EXPECT_EQ(*base->weights.getLogicalInfluence(0, v), c.mergeFirst ? a : 0.5 * a + 0.5) << c.name << v;
            EXPECT_EQ(*base->weights.getLogicalInfluence(1, v), c.mergeFirst ? 1 - a : 0.5 * (1 - a)) << c.name << v;
        }
    }
}

TEST_F(WeightEdits, PruningZeroesWeightsOrMaskValuesAtOrBelowTheThresholdAndUndoRestoresThem)
{
    // Rows by v % 3: (0.01, 0.49), (0.0078125, 0.5), (0.25, 0.25); the mask 0.01 or 0.5.
    const auto first = [](unsigned v) { return v % 3 == 0 ? 0.01 : v % 3 == 1 ? 0.0078125 : 0.25; };
    const auto second = [](unsigned v) { return v % 3 == 0 ? 0.49 : v % 3 == 1 ? 0.5 : 0.25; };
    // Even vertices have a mask of 0.01, which is pruned; odd vertices have 0.5, which is kept.
    const auto maskValue = [](unsigned v) { return v % 2 ? 0.5 : 0.01; };
    struct Case {
        const char* name;
        bool pruneWeights;
        bool pruneMask;
        bool withMask;
    };
    const Case cases[] = {
        {"weights", true, false, true},
        {"mask", false, true, true},
        {"weights and mask", true, true, true},
        {"weights and the mask of a layer without one", true, true, false},
        {"only the mask of a layer without one", false, true, false},
    };
    for (const Case& c : cases) {
        SkinLayer* top = layer(c.name);
        setWeights(top, {{0, first}, {1, second}});
        if (c.withMask) {
            top->mask.resize(9, 0.0);
            for (unsigned v = 0; v < 9; ++v)
                top->mask.setWeight(v, maskValue(v));
            // Only the weights change flag is passed after this direct mask edit.
            top->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
        }
        const MeshState before = meshState();
        const MeshState applied = expectExactUndoRedo(pruneWeights(*top, 0.01, c.pruneWeights, c.pruneMask), c.name);
        // Pruning only the mask of a layer that has none changes nothing, but the command still
        // queues one entry.
        if (!c.pruneWeights && !c.withMask) {
            EXPECT_TRUE(applied == before) << c.name;
        }
        for (unsigned v = 0; v < 9; ++v) {
            const double sum = first(v) + second(v);
            const bool pruned = c.pruneWeights && v % 3 != 2;
            EXPECT_EQ(*top->weights.getLogicalInfluence(0, v), pruned ? 0.0 : first(v)) << c.name << v;
            // The pruned weight moves to influence 1, so the row keeps its sum. A tolerance is
            // used because 0.01 + 0.49 may not round to 0.5 exactly.
            EXPECT_NEAR(*top->weights.getLogicalInfluence(1, v), pruned ? sum : second(v), 1e-15) << c.name << v;
            if (c.withMask) {
                EXPECT_EQ(top->mask.getWeight(v), c.pruneMask && v % 2 == 0 ? 0.0 : maskValue(v)) << c.name << v;
            }
        }
        // Pruning never creates a mask on a layer that had none.
        EXPECT_EQ(top->mask.isInitialized(), c.withMask) << c.name;
        // Detached so the next case's tree holds only base and its own layer.
        top->setParent(nullptr, SkinLayer::LAYER_POSITION_UNDEFINED);
    }
}
