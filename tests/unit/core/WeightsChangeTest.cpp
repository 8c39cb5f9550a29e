/*
 * Tests WeightsChange, which captures rows of an InfluenceWeightsMap or SkinLayerWeightList (a
 * vertex range or a listed set of vertices) and writes them back on restore. The fixture builds an
 * 8-row map whose logical influences 4 and 9 hold complementary values. scribble then overwrites
 * every row with constants, so rows that were restored can be told apart from rows that were left
 * alone. The tests pin down several behaviours: restore can be repeated, ranges are clipped to
 * existing rows, and listed vertices past the end are skipped. They also check that a new capture
 * replaces the old one and that a list's initialised state is brought back.
 */
#include "core/WeightsChange.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A map of rows v: {logical 4: v / 10, logical 9: 1 - v / 10}.
struct Snapshots : ::testing::Test {
    // The map gets eight rows with two columns, and logical influences 4 and 9 are mapped so
    // getLogicalInfluence can address them. Each row v is filled from original, so row 3 holds 0.3
    // and 0.7.
    Snapshots()
    {
        map.resize(rows, 2, false);
        map.addInfluenceMapping(4);
        map.addInfluenceMapping(9);
        for (unsigned v = 0; v < rows; ++v) {
            *map.getLogicalInfluence(4, v) = original(4, v);
            *map.getLogicalInfluence(9, v) = original(9, v);
        }
    }

    // Gives the captured value of a cell: for row 6, logical 4 is 0.6 and logical 9 is 0.4.
    static double original(unsigned logical, unsigned v) { return logical == 4 ? v / 10.0 : 1.0 - v / 10.0; }
    double cell(unsigned logical, unsigned v) const { return *map.getLogicalInfluence(logical, v); }

    // The constants 0.77 and 0.11 match no original value, so a scribbled row cannot pass
    // expectOriginal by accident.
    void scribble()
    {
        for (unsigned v = 0; v < rows; ++v) {
            *map.getLogicalInfluence(4, v) = 0.77;
            *map.getLogicalInfluence(9, v) = 0.11;
        }
    }

    void expectOriginal(unsigned v) const
    {
        EXPECT_EQ(cell(4, v), original(4, v)) << v;
        EXPECT_EQ(cell(9, v), original(9, v)) << v;
    }

    void expectScribbled(unsigned v) const
    {
        EXPECT_EQ(cell(4, v), 0.77) << v;
        EXPECT_EQ(cell(9, v), 0.11) << v;
    }

    // It is declared before map, and the constructor body reads it; every loop in the fixture runs
    // over these eight rows.
    const unsigned rows = 8;
    InfluenceWeightsMap map;
};

} // namespace

// Only rows 3 to 5 come back, and a second scribble and restore gives the same result, so one
// capture can be restored any number of times.
TEST_F(Snapshots, ARangeRestoresExactlyItsRowsAsOftenAsAsked)
{
    WeightsChange change;
    change.initializeMapRange(3, 5, map);
    EXPECT_EQ(change.getFirstVert(), 3u);
    EXPECT_EQ(change.getLastVert(), 5u);
    // A range capture keeps no vertex list.
    EXPECT_EQ(change.getRandomAccess(), nullptr);
    for (int round = 0; round < 2; ++round) {
        scribble();
        change.restore();
        for (unsigned v = 0; v < rows; ++v) {
            if (v >= 3 && v <= 5)
                expectOriginal(v);
            else
                expectScribbled(v);
        }
    }
}

// Column 12 is mapped after the capture. Restore zeroes it in the captured rows without removing
// the mapping, and it puts row 2's logical 4 back to 0.2.
TEST_F(Snapshots, AColumnGainedAfterTheCaptureIsZeroedInTheRestoredRowsAndKept)
{
    WeightsChange change;
    change.initializeMapRange(0, rows - 1, map);
    map.addInfluenceMapping(12);
    *map.getLogicalInfluence(12, 2) = 0.5;
    *map.getLogicalInfluence(4, 2) = 0.0;
    change.restore();
    EXPECT_TRUE(map.hasLogicalInfluence(12));
    EXPECT_EQ(cell(12, 2), 0.0);
    expectOriginal(2);
}

// Vertices 8 and 40 are not below the row count of 8, so they are skipped. The list keeps its
// given order, with 6 first.
TEST_F(Snapshots, AListedSnapshotRestoresItsVerticesAndSkipsThoseBeyondTheRows)
{
    WeightsChange change;
    change.initializeMapRandomAccess(std::unique_ptr<const unsigned[]>(new unsigned[4]{6, 1, 8, 40}), 4, map);
    EXPECT_EQ(change.getRandomAccessLength(), 4u);
    EXPECT_EQ(change.getRandomAccess()[0], 6u);
    scribble();
    change.restore();
    for (unsigned v = 0; v < rows; ++v) {
        if (v == 6 || v == 1)
            expectOriginal(v);
        else
            expectScribbled(v);
    }
}

// The last vertex is clipped to row 7, so rows 6 and 7 are restored and row 5 is not. A range over
// a map with no rows captures nothing, and restoring it leaves the map empty.
TEST_F(Snapshots, ARangeReachingBeyondTheMapCapturesTheRowsThatExist)
{
    WeightsChange change;
    change.initializeMapRange(6, 4000000000u, map);
    EXPECT_EQ(change.getLastVert(), rows - 1);
    scribble();
    change.restore();
    expectScribbled(5);
    expectOriginal(6);
    expectOriginal(7);

    InfluenceWeightsMap empty;
    WeightsChange ofEmpty;
    ofEmpty.initializeMapRange(0, 0xFFFFFFFFu, empty);
    ofEmpty.restore();
    EXPECT_EQ(empty.getNumVerts(), 0u);
}

// The map capture drops the earlier list capture, so the later list edit survives restore.
// Re-capturing a range also clears a previous vertex list.
TEST_F(Snapshots, ANewCaptureForgetsTheEarlierOne)
{
    WeightsChange change;
    SkinLayerWeightList list;
    list.resize(3, 0.25);
    change.initializeListRange(0, 2, list);
    change.initializeMapRange(2, 2, map); // now a map snapshot only
    list.setWeight(1, 0.9);
    scribble();
    change.restore();
    EXPECT_EQ(list.getWeight(1), 0.9);
    expectOriginal(2);
    expectScribbled(1);

    // Re-captured from a map without rows: nothing to write back, not the old rows.
    InfluenceWeightsMap empty;
    change.initializeMapRandomAccess(std::unique_ptr<const unsigned[]>(new unsigned[1]{2}), 1, map);
    change.initializeMapRange(0, 3, empty);
    scribble();
    change.restore();
    expectScribbled(2);
    EXPECT_EQ(change.getRandomAccess(), nullptr);
}

// A list captured before it was initialised is released again by restore, even after a later
// resize. On a six-entry list, range 2 to 9 is clipped to 5, and weight 1, outside the range,
// keeps 0.8.
TEST(WeightsChangeList, RestoresValuesAndReleasesAListThatWasNotInitialised)
{
    SkinLayerWeightList list;
    WeightsChange none;
    none.initializeListRange(0, 5, list);
    list.resize(6, 0.5);
    none.restore();
    EXPECT_FALSE(list.isInitialized());

    list.resize(6, 0.5);
    list.setWeight(3, 0.1);
    WeightsChange some;
    some.initializeListRange(2, 9, list);
    EXPECT_EQ(some.getLastVert(), 5u);
    list.setWeight(3, 0.8);
    list.setWeight(1, 0.8);
    some.restore();
    EXPECT_EQ(list.getWeight(3), 0.1);
    EXPECT_EQ(list.getWeight(1), 0.8);

    // A released list is brought back with its captured size.
    list.release();
    // After release, restore re-creates the list at six entries, and entries outside the captured
    // range read 0.
    some.restore();
    ASSERT_TRUE(list.isInitialized());
    EXPECT_EQ(list.getSize(), 6u);
    EXPECT_EQ(list.getWeight(3), 0.1);
    EXPECT_EQ(list.getWeight(1), 0.0);
}

// A default-constructed change has no vertex list, and restore on it does nothing that the test
// can see.
TEST(WeightsChangeList, ASnapshotThatNeverCapturedRestoresNothing)
{
    WeightsChange change;
    change.restore();
    EXPECT_EQ(change.getRandomAccess(), nullptr);
    EXPECT_EQ(change.getRandomAccessLength(), 0u);
}
