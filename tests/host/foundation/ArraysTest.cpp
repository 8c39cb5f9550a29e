#include <maya/MColorArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MIntArray.h>
#include <maya/MPointArray.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MUintArray.h>
#include <maya/MVectorArray.h>

#include <gtest/gtest.h>

#include <cmath>

TEST(Arrays, SetLengthZeroFillsNewSlotsAndKeepsOldOnes)
{
    MIntArray ints;
    ints.append(5);
    ints.setLength(3);
    ASSERT_EQ(ints.length(), 3u);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[1], 0);
    EXPECT_EQ(ints[2], 0);

    MDoubleArray doubles(2, 1.5);
    doubles[0] = 7;
    doubles.setLength(1);
    doubles.setLength(3);
    EXPECT_EQ(doubles[0], 7.0);
    EXPECT_EQ(doubles[1], 0.0); // a regrown slot does not bring back the old value
    EXPECT_EQ(doubles[2], 0.0);

    MFloatArray floats;
    floats.setLength(2);
    EXPECT_EQ(floats[1], 0.0f);
    MUintArray uints(3);
    EXPECT_EQ(uints[2], 0u);

    MPointArray points;
    points.setLength(1);
    EXPECT_EQ(points[0], MPoint(0, 0, 0, 1));
    MFloatPointArray floatPoints(1);
    EXPECT_EQ(floatPoints[0].w, 1.0f);
    MColorArray colors;
    colors.setLength(1);
    EXPECT_EQ(colors[0], MColor(0, 0, 0, 1));
    MVectorArray vectors(1);
    EXPECT_EQ(vectors[0], MVector::zero);
    MFloatVectorArray floatVectors(1);
    EXPECT_EQ(floatVectors[0], MFloatVector(0, 0, 0));
    MStringArray strings;
    strings.setLength(2);
    EXPECT_EQ(strings[1], "");
}

// Arrays of 3 MB and more take their storage from the host's large blocks, which are kept when
// let go of and given to the next array of about their size: a reused block must not show the
// values its last array left in it.
TEST(Arrays, LargeNumberArraysGrowWithZeroesOverReusedBlocks)
{
    const unsigned count = 3u << 17; // 3 MB of doubles
    const auto dirtyBlocks = [count] {
        for (int i = 0; i < 4; ++i) {
            MDoubleArray dirty(count, -2.5);
            MIntArray dirtyInts(2 * count, 7);
        }
    };
    const auto expectZeroFrom = [](const MDoubleArray& a, unsigned first) {
        unsigned nonZero = 0;
        for (unsigned i = first; i < a.length(); ++i)
            nonZero += a[i] != 0.0 || std::signbit(a[i]);
        EXPECT_EQ(nonZero, 0u) << "from " << first << " of " << a.length();
    };

    dirtyBlocks();
    MDoubleArray grown;
    grown.setLength(count);
    expectZeroFrom(grown, 0);

    // Growth past the block keeps the values and zeroes the rest; so does a shrink and regrowth
    // inside the block.
    for (unsigned i = 0; i < count; ++i)
        grown[i] = i + 1.0;
    dirtyBlocks();
    grown.setLength(2 * count + 5);
    EXPECT_EQ(grown[0], 1.0);
    EXPECT_EQ(grown[count - 1], double(count));
    expectZeroFrom(grown, count);
    grown.setLength(10);
    grown.setLength(count);
    EXPECT_EQ(grown[9], 10.0);
    expectZeroFrom(grown, 10);

    dirtyBlocks();
    const MDoubleArray zeros(count);
    expectZeroFrom(zeros, 0);
    dirtyBlocks();
    MIntArray ints;
    ints.setLength(2 * count);
    unsigned nonZero = 0;
    for (unsigned i = 0; i < ints.length(); ++i)
        nonZero += ints[i] != 0;
    EXPECT_EQ(nonZero, 0u);

    // A negative zero is a value of its own, not the array's zero.
    const MDoubleArray negativeZeros(count, -0.0);
    EXPECT_TRUE(std::signbit(negativeZeros[0]));
    EXPECT_TRUE(std::signbit(negativeZeros[count - 1]));

    // Steps of one slot keep the slots already set.
    MDoubleArray stepped;
    for (unsigned i = 0; i < count; i += 1) {
        stepped.setLength(i + 1);
        stepped[i] = 1.0;
    }
    unsigned ones = 0;
    for (unsigned i = 0; i < stepped.length(); ++i)
        ones += stepped[i] == 1.0;
    EXPECT_EQ(ones, count);
}

TEST(Arrays, InsertAndRemoveRefuseBadIndicesWithoutChange)
{
    MIntArray a(2, 9); // 9 9
    EXPECT_TRUE(a.insert(1, 0));   // 1 9 9
    EXPECT_TRUE(a.insert(2, 2));   // 1 9 2 9
    EXPECT_TRUE(a.insert(3, 4));   // 1 9 2 9 3
    EXPECT_EQ(a.insert(4, 6), MStatus::kFailure);
    EXPECT_TRUE(a.remove(1));      // 1 2 9 3
    EXPECT_EQ(a.remove(4), MStatus::kFailure);
    const int expected[] = {1, 2, 9, 3};
    ASSERT_EQ(a.length(), 4u);
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i], expected[i]);

    MIntArray copy = a;
    a.clear();
    EXPECT_EQ(a.length(), 0u);
    EXPECT_EQ(copy.length(), 4u);
    copy = a;
    EXPECT_EQ(copy.length(), 0u);
}
