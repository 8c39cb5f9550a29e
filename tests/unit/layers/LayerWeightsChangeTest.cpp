/*
 * Unit tests of the undo journals that record per-vertex weight changes. A journal captures a
 * vertex's old value before each edit; undo restores the oldest capture of each vertex, and redo
 * restores the state the edits left. Lists and influence maps can be journaled one vertex at a
 * time or captured whole in one block. The tests check that both ways undo and redo alike, bit for
 * bit where cells hold -0.0 or NaN, on one thread or eight. The last test drives
 * LayerWeightsChange, which bundles the weights, mask and dqWeights journals of one layer and
 * queues its remix with the manager's flattener.
 */
#include "layers/LayerWeightsChange.h"

#include "layers/SkinLayer.h"
#include "layers/SkinLayerManager.h"

#include <host/Threads.h>

#include <maya/MThreadPool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using SkinLayerUndoRedo::VertexInfluenceData;
using SkinLayerUndoRedo::VertexWeightData;

namespace {

// Journals single list values per vertex; MapJournal below journals influence rows of an
// InfluenceWeightsMap.
typedef SkinLayerUndoRedo::WeightsChange<VertexWeightData, SkinLayerWeightList> ListJournal;
typedef SkinLayerUndoRedo::WeightsChange<VertexInfluenceData, InfluenceWeightsMap> MapJournal;

} // namespace

TEST(UndoJournal, UndoLeavesTheOldestCaptureAndRedoTheStateAfterTheEdits)
{
    SkinLayerWeightList list;
    list.resize(8, 0.0);
    list.setWeight(5, 0.2);
    ListJournal journal;
    // Each edit is preceded by a capture, so the journal holds 0.2, 0.6 and 0.9 for vertex 5, with
    // the newest capture, 0.9, at the front of the undo data.
    for (double next : {0.6, 0.9, 1.0}) {
        journal.saveUndoInfo(list, 5);
        list.setWeight(5, next);
    }
    EXPECT_EQ(journal.getUndoData().size(), 3u);
    EXPECT_EQ(journal.getUndoData().front().value, 0.9);

    // Undo goes back past all three captures to 0.2, the value before the first edit; redo returns
    // 1.0, the value after the last edit.
    journal.undo(list);
    EXPECT_EQ(list.getWeight(5), 0.2);
    journal.redo(list);
    EXPECT_EQ(list.getWeight(5), 1.0);
    journal.undo(list);
    EXPECT_EQ(list.getWeight(5), 0.2);

    // Recording after the first undo adds undo entries; redo keeps its first capture.
    journal.saveUndoInfo(list, 5);
    // The capture just made holds 0.2, and the edit to 0.4 is never recorded for redo, which still
    // restores 1.0.
    list.setWeight(5, 0.4);
    journal.redo(list);
    EXPECT_EQ(list.getWeight(5), 1.0);
}

TEST(UndoJournal, AFirstValuePaintedIntoNoListUndoesToNoList)
{
    SkinLayerWeightList mask;
    ListJournal journal;
    // Capturing a vertex of a list that does not exist yet records a list size of 0 and a value of
    // 0.0; undo later turns that back into no list.
    journal.saveUndoInfo(mask, 2);
    EXPECT_EQ(journal.getUndoData().front().listSize, 0u);
    EXPECT_EQ(journal.getUndoData().front().value, 0.0);
    mask.resize(4, 0.0); // as painting creates it
    mask.setWeight(2, 0.3);
    // This second capture sees the list at size 4; redo rebuilds that size, with the cell neither
    // capture touched left at 0.0.
    journal.saveUndoInfo(mask, 1);
    mask.setWeight(1, 0.6);

    journal.undo(mask);
    EXPECT_FALSE(mask.isInitialized());
    journal.redo(mask);
    ASSERT_TRUE(mask.isInitialized());
    EXPECT_EQ(mask.getSize(), 4u);
    EXPECT_EQ(mask.getWeight(2), 0.3);
    EXPECT_EQ(mask.getWeight(1), 0.6);
    EXPECT_EQ(mask.getWeight(0), 0.0);
}

TEST(UndoJournal, MapEntriesRestoreByLogicalIndexAndZeroLaterColumns)
{
    // Single entries of every vertex, and the same vertices captured whole in one block.
    for (const bool whole : {false, true}) {
        InfluenceWeightsMap map;
        // Three vertices and two physical columns, of which only one is mapped, to logical 7,
        // before the captures.
        map.resize(3, 2, false);
        map.addInfluenceMapping(7);
        *map.getLogicalInfluence(7, 1) = 0.4;
        MapJournal journal;
        if (whole) {
            // A whole capture stores a block rather than single undo entries, yet entryCount still
            // counts its 3 vertices.
            journal.saveUndoInfoForAll(map, 3);
            EXPECT_TRUE(journal.getUndoData().empty());
        } else {
            for (unsigned v = 0; v < 3; ++v)
                journal.saveUndoInfo(map, v);
            // The last vertex captured comes first in the undo data; each entry keeps its row's
            // values together with the logical indices of its mapped columns.
            EXPECT_EQ(journal.getUndoData().front().vertex, 2u);
            const VertexInfluenceData& entry = journal.getUndoData()[1];
            EXPECT_EQ(entry.vertex, 1u);
            EXPECT_EQ(entry.weights, (std::vector<double>{0.4, 0.0}));
            EXPECT_EQ(entry.logicalInfluences, (std::vector<unsigned>{7}));
        }
        EXPECT_EQ(journal.entryCount(), 3u) << "whole " << whole;

        // New columns shift nothing: the entry knows which logical index each value belongs to.
        map.addInfluenceMapping(3);
        // Logicals 3 and 5 are mapped after the captures and written to. Undo must put 0.4 back
        // under logical 7 and zero the new columns without unmapping them.
        map.addInfluenceMapping(5);
        *map.getLogicalInfluence(7, 1) = 0.1;
        *map.getLogicalInfluence(5, 1) = 0.9;
        *map.getLogicalInfluence(3, 2) = 0.3;
        journal.undo(map);
        EXPECT_EQ(*map.getLogicalInfluence(7, 1), 0.4) << "whole " << whole;
        EXPECT_EQ(*map.getLogicalInfluence(5, 1), 0.0) << "whole " << whole;
        EXPECT_EQ(*map.getLogicalInfluence(3, 2), 0.0) << "whole " << whole;
        EXPECT_TRUE(map.hasLogicalInfluence(5));
        journal.redo(map);
        EXPECT_EQ(*map.getLogicalInfluence(7, 1), 0.1) << "whole " << whole;
        EXPECT_EQ(*map.getLogicalInfluence(5, 1), 0.9) << "whole " << whole;
        EXPECT_EQ(*map.getLogicalInfluence(3, 2), 0.3) << "whole " << whole;
    }
}

// Every cell's bits, row by row in logical order.
std::vector<std::uint64_t> cellBits(const InfluenceWeightsMap& map, const std::vector<unsigned>& logicals)
{
    // Bit patterns rather than doubles, so that -0.0 and NaN compare exactly; a logical the map
    // lacks reads as 0.
    std::vector<std::uint64_t> bits;
    for (unsigned v = 0; v < map.getNumVerts(); ++v)
        for (unsigned logical : logicals) {
            std::uint64_t cell = 0;
            if (map.hasLogicalInfluence(logical))
                std::memcpy(&cell, map.getLogicalInfluence(logical, v), sizeof cell);
            bits.push_back(cell);
        }
    return bits;
}

TEST(UndoJournal, AWholeMapCaptureUndoesAndRedoesAsSingleEntriesBitForBit)
{
    // Rows of a layer, captured whole on one thread and on eight, against one entry per row: runs
    // of empty rows (falling on the edges of the capture's parallel parts), full rows, -0.0 and NaN
    // cells, each undone after every cell was overwritten and redone.
    const std::vector<unsigned> logicals = {4, 0, 9, 2, 7, 1};
    // The pool is needed for the parallel whole capture; it is released and the thread count reset
    // at the end.
    ASSERT_TRUE(MThreadPool::init());
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        // Gives 181, 212 and 243 rows for the three seeds, so the capture's parallel parts split
        // at different rows.
        const unsigned rows = 150 + 31 * seed;
        InfluenceWeightsMap before;
        for (unsigned logical : logicals)
            before.addInfluenceMapping(rows, logical);
        for (unsigned v = 0; v < rows; ++v) {
            // Rows where v % 17 < 5 come out empty in runs of five, and rows where v % 23 == 0
            // outside such a run are full; the rest keep each cell with chance 0.3. Vertex 0 is
            // empty because the first test wins.
            const double kept = v % 17 < 5 ? 0.0 : v % 23 == 0 ? 1.0 : 0.3;
            for (unsigned p = 0; p < logicals.size(); ++p)
                before.getVertWeights(v)[p] = unit(random) < kept ? unit(random) : 0.0;
        }
        // These -0.0 and NaN cells must survive undo bit for bit, which only a comparison of bits,
        // as in cellBits, can check.
        before.getVertWeights(7)[1] = -0.0;
        before.getVertWeights(30)[5] = NAN;
        std::vector<std::uint64_t> after;
        for (unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(threads);
            host::setThreadCount(threads);
            InfluenceWeightsMap single, whole;
            // The range 0..rows-1 is inclusive, giving two maps equal to before, one for each kind
            // of capture.
            single.copyFromRange(before, 0, rows - 1);
            whole.copyFromRange(before, 0, rows - 1);
            MapJournal singleJournal, wholeJournal;
            for (unsigned v = 0; v < rows; ++v)
                singleJournal.saveUndoInfo(single, v);
            wholeJournal.saveUndoInfoForAll(whole, rows);
            // Every cell is overwritten with a distinct value, so any cell that undo misses shows
            // up in the comparison.
            for (InfluenceWeightsMap* map : {&single, &whole})
                for (unsigned v = 0; v < rows; ++v)
                    for (unsigned p = 0; p < logicals.size(); ++p)
                        map->getVertWeights(v)[p] = 0.5 + v + p;
            // Taken from the overwritten whole map, this is what redo must bring back.
            after = cellBits(whole, logicals);

            singleJournal.undo(single);
            wholeJournal.undo(whole);
            // Compared against single entries and then against the original, so both capture kinds
            // must restore every cell.
            EXPECT_EQ(cellBits(whole, logicals), cellBits(single, logicals)) << "seed " << seed;
            EXPECT_EQ(cellBits(whole, logicals), cellBits(before, logicals)) << "seed " << seed;
            wholeJournal.redo(whole);
            EXPECT_EQ(cellBits(whole, logicals), after) << "seed " << seed;
        }
    }
    MThreadPool::release();
    host::setThreadCount(0);
}

TEST(UndoJournal, AWholeListCaptureUndoesAndRedoesAsSingleEntriesOfEveryValue)
{
    // A list as it stood, and what an edit did to it: values changed, the list grown, or made.
    struct Case {
        const char* label;
        std::vector<double> before; // empty: no list
        unsigned count;             // vertices captured
        std::vector<double> after;
    };
    // In the part-captured case vertices 2 and 3 are left out of the capture; in the made case
    // vertices of no list are captured, so undo must leave none.
    const std::vector<Case> cases = {
        {"values changed", {0.1, 0.2, 0.3}, 3, {0.5, 0.2, 0.0}},
        {"grown after the capture", {0.1, 0.2}, 2, {0.7, 0.2, 0.9, 1.0}},
        {"part captured", {0.1, 0.2, 0.3, 0.4}, 2, {0.0, 0.0, 0.0, 0.0}},
        {"made after the capture", {}, 3, {0.4, 0.5, 0.6}},
    };
    const auto fill = [](SkinLayerWeightList& list, const std::vector<double>& values) {
        // Released first so that an empty value list leaves the list uninitialized, standing for
        // no list.
        list.release();
        if (values.empty())
            return;
        list.resize(unsigned(values.size()), 0.0);
        for (unsigned v = 0; v < values.size(); ++v)
            list.setWeight(v, values[v]);
    };
    const auto valuesOf = [](const SkinLayerWeightList& list) {
        std::vector<double> values;
        // An uninitialized list yields no values, which is how a case of no list compares.
        for (unsigned v = 0; list.isInitialized() && v < list.getSize(); ++v)
            values.push_back(list.getWeight(v));
        return values;
    };
    for (const Case& c : cases) {
        SkinLayerWeightList single, whole;
        fill(single, c.before);
        fill(whole, c.before);
        ListJournal singleJournal, wholeJournal;
        for (unsigned v = 0; v < c.count; ++v)
            singleJournal.saveUndoInfo(single, v);
        wholeJournal.saveUndoInfoForAll(whole, c.count);
        // Like the map block, a whole list capture counts one entry per captured vertex.
        EXPECT_EQ(wholeJournal.entryCount(), c.count) << c.label;
        fill(single, c.after);
        fill(whole, c.after);

        singleJournal.undo(single);
        wholeJournal.undo(whole);
        EXPECT_EQ(valuesOf(whole), valuesOf(single)) << c.label;
        // Undo brings back no list exactly when the case began without one.
        EXPECT_EQ(whole.isInitialized(), !c.before.empty()) << c.label;
        singleJournal.redo(single);
        wholeJournal.redo(whole);
        EXPECT_EQ(valuesOf(whole), c.after) << c.label;
        EXPECT_EQ(valuesOf(single), c.after) << c.label;
    }
}

TEST(LayerWeightsChange, UndoAndRedoRestoreTheThreeJournalsAndRemixTheLayerOnce)
{
    SkinLayerManager manager;
    // Six mesh vertices; the layer starts with one mapped influence, logical 1, and without mask
    // or dqWeights lists.
    manager.setMeshVertCount(6);
    SkinLayer* layer = manager.createLayer(SkinLayerManager::UNDEFINED_LAYER_ID);
    layer->setParent(manager.getRootLayer(), 0);
    layer->weights.addInfluenceMapping(1);

    LayerWeightsChange change;
    for (unsigned v : {1u, 4u}) {
        change.weightsChange.saveUndoInfo(layer->weights, v);
        *layer->weights.getLogicalInfluence(1, v) = 0.5;
        // At vertex 1 the mask and dqWeights lists do not exist yet, so their first captures
        // record no list, which undo restores.
        change.maskChange.saveUndoInfo(layer->mask, v);
        layer->mask.resize(6, 1.0);
        layer->mask.setWeight(v, 0.5);
        change.dqChange.saveUndoInfo(layer->dqWeights, v);
        layer->dqWeights.resize(6, 0.0);
        layer->dqWeights.setWeight(v, 0.7);
    }

    // Suspending the flattener keeps the remix queued, so the test can read what undo asked for.
    Flattener::FlattenerSuspendScope outer(manager.getFlattener());
    change.undo(*layer);
    EXPECT_EQ(*layer->weights.getLogicalInfluence(1, 4), 0.0);
    EXPECT_FALSE(layer->mask.isInitialized());
    EXPECT_FALSE(layer->dqWeights.isInitialized());
    const VertexRange& pending = manager.getFlattener().getPendingChanges();
    // One pending range from vertex 0 over all 6 vertices, with change types 3, and the layer
    // marked dirty.
    EXPECT_EQ(pending.first, 0u);
    EXPECT_EQ(pending.length, 6u);
    EXPECT_EQ(pending.changeTypes, 3u);
    EXPECT_TRUE(layer->dirty);

    // Redo restores values from all three journals, including the mask and dqWeights lists rebuilt
    // from no list.
    change.redo(*layer);
    EXPECT_EQ(*layer->weights.getLogicalInfluence(1, 4), 0.5);
    EXPECT_EQ(layer->mask.getWeight(1), 0.5);
    EXPECT_EQ(layer->dqWeights.getWeight(4), 0.7);
}
