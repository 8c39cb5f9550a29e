#pragma once
// The frame of the layer change tests: a command that runs one change as the layer command does
// (execute, then undo and redo from the undo queue), a skinned 3 x 3 plane with a manager bound to
// it, and readers of what a layer stores.

#include "core/StatusException.h"
#include "layers/SkinLayer.h"
#include "layers/SkinLayerChanges.h"
#include "layers/SkinLayerManager.h"
#include "layers/flattener.h"
#include "support/LayerNodeTypesSupport.h"
#include "support/SkinnedPlaneSupport.h"

#include <host/Commands.h>
#include <host/Scene.h>

#include <maya/MArgList.h>
#include <maya/MDagPath.h>
#include <maya/MPxCommand.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Runs one change as the layer command does: execute in doIt, undo and redo from the undo queue,
// queued only when the change is undoable; a StatusException becomes the returned status.
class ChangeCommand : public MPxCommand {
public:
    static constexpr const char* NAME = "testLayerChange";
    static inline boost::shared_ptr<SkinLayerChanges::SkinLayerChange> next;
    static inline std::string lastError;

    static void* creator() { return new ChangeCommand; }

    MStatus doIt(const MArgList&) override
    {
        change.swap(next);
        return guarded([this] { change->execute(); });
    }
    MStatus undoIt() override
    {
        return guarded([this] { change->undo(); });
    }
    MStatus redoIt() override
    {
        return guarded([this] { change->redo(); });
    }
    bool isUndoable() const override { return change && change->undoable; }

private:
    static MStatus guarded(const std::function<void()>& step)
    {
        try {
            step();
        } catch (const StatusException& error) {
            lastError = error.what();
            return error.getStatus();
        }
        return MStatus::kSuccess;
    }

    boost::shared_ptr<SkinLayerChanges::SkinLayerChange> change;
};


// Vertex v of the 3 x 3 plane: joint1 (v % 5) / 4, joint2 the rest; all exact in float.
inline std::vector<double> planeWeights()
{
    std::vector<double> weights;
    for (unsigned v = 0; v < 9; ++v) {
        weights.push_back((v % 5) * 0.25);
        weights.push_back(1.0 - (v % 5) * 0.25);
    }
    return weights;
}

inline std::string childNames(const SkinLayer& parent)
{
    std::string names;
    for (const SkinLayer* child : parent.getChildren())
        names += (names.empty() ? "" : " ") + std::string(child->getName().asChar());
    return names;
}

inline MDagPath pathTo(const MObject& node)
{
    MDagPath path;
    MDagPath::getAPathTo(node, path);
    return path;
}

// A layer's influence weights as stored: the logical index of each mapped column, in column order,
// and every row's cells of those columns.
struct StoredWeights {
    unsigned rows = 0;
    std::vector<unsigned> columns;
    std::vector<double> cells;
    bool operator==(const StoredWeights& other) const
    {
        return rows == other.rows && columns == other.columns && cells == other.cells;
    }
};

inline StoredWeights storedWeights(const SkinLayer& layer)
{
    StoredWeights stored;
    const InfluenceWeightsMap& map = layer.weights;
    stored.rows = map.getNumVerts();
    for (unsigned p = 0; map.hasPhysicalInfluence(p); ++p)
        stored.columns.push_back(map.getLogicalIndex(p));
    for (unsigned v = 0; v < stored.rows; ++v)
        for (unsigned p = 0; p < stored.columns.size(); ++p)
            stored.cells.push_back(map.getVertWeights(v)[p]);
    return stored;
}

// A 3 x 3 vertex plane on two joints with planeWeights, and a manager bound to it; changes run
// through ChangeCommand.
struct LayerChangeFixture : ::testing::Test {
    void SetUp() override
    {
        if (!host::commandExists(ChangeCommand::NAME)) {
            ASSERT_TRUE(host::registerCommand(ChangeCommand::NAME, ChangeCommand::creator));
        }
        loadLayerDataTypes();
        defineDisplayNodeType();
        scene = makeSkinnedPlane(2, 2, 2, planeWeights());
        manager = boundManager();
    }
    void TearDown() override
    {
        host::flushUndo();
        SkinLayerManager::autoDisplayNodes.clear();
        host::newScene();
    }

    boost::shared_ptr<SkinLayerManager> boundManager()
    {
        auto bound = boost::make_shared<SkinLayerManager>();
        bound->setTargetMesh(scene.plane.shape);
        bound->setSkinCluster(scene.skinCluster);
        return bound;
    }

    // Runs the change as one command invocation, with the fixture's manager.
    host::CommandOutcome run(const boost::shared_ptr<SkinLayerChanges::SkinLayerChange>& change) { return runWith(change, manager); }
    host::CommandOutcome runWith(const boost::shared_ptr<SkinLayerChanges::SkinLayerChange>& change, const boost::shared_ptr<SkinLayerManager>& owner)
    {
        change->manager = owner;
        ChangeCommand::next = change;
        ChangeCommand::lastError.clear();
        return host::run(ChangeCommand::NAME, MArgList());
    }

    SkinLayer* layer(const char* name, SkinLayer* parent = nullptr)
    {
        SkinLayer* created = manager->createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
        created->setName(name);
        created->setParent(parent ? parent : manager->getRootLayer(), SkinLayer::LAYER_POSITION_LAST);
        return created;
    }
    SkinLayer& root() { return *manager->getRootLayer(); }
    // Gives the layer one column per (logical influence, weight of vertex v) and mixes it again.
    void setWeights(SkinLayer* target, const std::vector<std::pair<unsigned, std::function<double(unsigned)>>>& columns)
    {
        for (const auto& column : columns) {
            target->weights.addInfluenceMapping(9, column.first);
            for (unsigned v = 0; v < 9; ++v)
                *target->weights.getLogicalInfluence(column.first, v) = column.second(v);
        }
        target->wholeLayerChanged(Flattener::CHANGE_TYPE_WEIGHTS);
    }

    SkinnedPlaneScene scene;
    boost::shared_ptr<SkinLayerManager> manager;
};
