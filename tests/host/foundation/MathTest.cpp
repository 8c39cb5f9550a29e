/*
 * Checks the host's Maya-style math types against hand-worked numbers: points and vectors multiply
 * matrices as row vectors, matrix inverse and composition, vector products and lengths, float and
 * double conversions, and colour arithmetic. Each test builds values from literals or from the
 * shared rotate-scale-translate matrix and compares the results exactly or with isEquivalent.
 */
#include <maya/MColor.h>
#include <maya/MFloatPoint.h>
#include <maya/MFloatVector.h>
#include <maya/MMatrix.h>
#include <maya/MPoint.h>
#include <maya/MVector.h>

#include <gtest/gtest.h>

namespace {

// Rotation by 90 degrees about z, scale 2, then translation (1, 2, 3), in row-vector form.
MMatrix rotateScaleTranslate()
{
    // Rows 0 to 2 are the images of the x, y and z axes and row 3 is the translation, so p * M =
    // x*row0 + y*row1 + z*row2 + w*row3.
    const double m[4][4] = {{0, 2, 0, 0}, {-2, 0, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
    return MMatrix(m);
}

} // namespace

TEST(Math, PointTimesMatrixUsesRowVectorsWithTranslationInRowThree)
{
    // (1,0,0) takes row 0, (0,2,0), plus the translation (1,2,3), giving (1,4,3); for q, row 1
    // (-2,0,0) plus row 2 (0,0,2) plus (1,2,3) gives (-1,2,5).
    MPoint p = MPoint(1, 0, 0) * rotateScaleTranslate();
    EXPECT_TRUE(p.isEquivalent(MPoint(1, 4, 3))) << p.x << " " << p.y << " " << p.z;
    MPoint q = MPoint(0, 1, 1) * rotateScaleTranslate();
    EXPECT_TRUE(q.isEquivalent(MPoint(-1, 2, 5)));
    // Directions ignore translation.
    MVector v = MVector(1, 0, 0) * rotateScaleTranslate();
    // A vector only picks up row 0, (0,2,0), because it gets no translation term.
    EXPECT_TRUE(v.isEquivalent(MVector(0, 2, 0)));
    // Composition: p * (A * B) == (p * A) * B.
    MMatrix a = rotateScaleTranslate();
    // The transpose differs from a, so the composition check is not a product of a matrix with
    // itself.
    MMatrix b = a.transpose();
    MPoint r(0.5, -1, 2);
    EXPECT_TRUE((r * (a * b)).isEquivalent((r * a) * b));
}

TEST(Math, MatrixInverseUndoesTheTransform)
{
    MMatrix m = rotateScaleTranslate();
    MMatrix inv = m.inverse();
    EXPECT_TRUE((m * inv).isEquivalent(MMatrix::identity));
    EXPECT_TRUE((inv * m).isEquivalent(MMatrix::identity));
    MPoint p(3, -4, 5);
    EXPECT_TRUE((p * m * inv).isEquivalent(p));
    // Pivoting: a permutation matrix has a zero on the diagonal.
    const double swapXY[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    MMatrix permutation(swapXY);
    EXPECT_TRUE((permutation * permutation.inverse()).isEquivalent(MMatrix::identity));

    const double flat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}};
    // The zero on the diagonal makes this matrix singular, and the test expects inverse() to
    // return identity for it.
    EXPECT_EQ(MMatrix(flat).inverse(), MMatrix::identity);
    EXPECT_EQ(MMatrix(), MMatrix::identity);
    // Both m(row, column) and m[row][column] read the translation row: column 1 is y = 2 and
    // column 2 is z = 3.
    EXPECT_EQ(m(3, 1), 2.0);
    EXPECT_EQ(m[3][2], 3.0);
}

TEST(Math, VectorProductsAndLengths)
{
    MVector x(1, 0, 0), y(0, 1, 0);
    EXPECT_EQ(x ^ y, MVector(0, 0, 1));
    EXPECT_EQ(MVector(1, 2, 3) * MVector(4, -5, 6), 12.0);
    EXPECT_DOUBLE_EQ(MVector(3, 4, 0).length(), 5.0);
    EXPECT_TRUE(MVector(0, 3, 4).normal().isEquivalent(MVector(0, 0.6, 0.8)));
    // Normalising the zero vector must return zero rather than dividing by a zero length.
    EXPECT_EQ(MVector::zero.normal(), MVector::zero);
    MVector n(0, 0, -2);
    n.normalize();
    EXPECT_EQ(n, MVector(0, 0, -1));
    // 2*(1,0,0) - (0,1,0)/2 = (2,-0.5,0).
    EXPECT_EQ(2.0 * x - y / 2, MVector(2, -0.5, 0));

    MPoint a(1, 1, 1), b(4, 5, 1);
    EXPECT_EQ(b - a, MVector(3, 4, 0));
    EXPECT_EQ(a + MVector(3, 4, 0), b);
    EXPECT_DOUBLE_EQ(a.distanceTo(b), 5.0);
    EXPECT_EQ(MPoint(), MPoint::origin);
    EXPECT_EQ(MPoint::origin.w, 1.0);
    MPoint h(2, 4, 6, 2);
    // cartesianize divides by w: (2,4,6)/2 = (1,2,3) with w = 1.
    EXPECT_EQ(h.cartesianize(), MPoint(1, 2, 3));
}

TEST(Math, FloatTypesConvertBothWays)
{
    MFloatPoint fp(1, 2, 3);
    MPoint p = fp;
    EXPECT_EQ(p, MPoint(1, 2, 3));
    // With w = 1 the conversion keeps x, y and z as they are.
    EXPECT_EQ(MFloatPoint(MPoint(0.5, 0, 0, 1)), MFloatPoint(0.5f, 0, 0));
    MFloatVector d = MFloatPoint(4, 6, 3) - fp;
    EXPECT_EQ(d, MFloatVector(3, 4, 0));
    EXPECT_FLOAT_EQ(d.length(), 5.0f);
    EXPECT_FLOAT_EQ(fp.distanceTo(MFloatPoint(4, 6, 3)), 5.0f);
    // (3,4,0)·(1,1,1) = 7.
    EXPECT_EQ(d * MFloatVector(1, 1, 1), 7.0f);
    EXPECT_EQ(MFloatVector(1, 0, 0) ^ MFloatVector(0, 1, 0), MFloatVector(0, 0, 1));
    MVector wide = d;
    EXPECT_EQ(wide, MVector(3, 4, 0));
    EXPECT_EQ(MFloatVector(wide), d);
}

TEST(Math, ColorArithmeticScalesAlphaToo)
{
    EXPECT_EQ(MColor(), MColor(0, 0, 0, 1));
    // Scaling multiplies alpha as well: 1 * 0.5 = 0.5.
    EXPECT_EQ(MColor(1, 0.5f, 0) * 0.5f, MColor(0.5f, 0.25f, 0, 0.5f));
    // The colour display accumulates c = (0,0,0,1) + w * colour.
    MColor c;
    c += MColor(1, 1, 0) * 0.5f;
    // The default alpha of 1 plus the scaled alpha of 0.5 gives 1.5.
    EXPECT_EQ(c, MColor(0.5f, 0.5f, 0, 1.5f));
}
