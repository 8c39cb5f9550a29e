#include <maya/MColorArray.h>
#include <maya/MDoubleArray.h>
#include <maya/MFloatArray.h>
#include <maya/MFloatPointArray.h>
#include <maya/MFloatVectorArray.h>
#include <maya/MIntArray.h>
#include <maya/MPointArray.h>
#include <maya/MStringArray.h>
#include <maya/MUintArray.h>
#include <maya/MVectorArray.h>

#include <gtest/gtest.h>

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
