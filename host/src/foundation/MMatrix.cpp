/*
 * Implements a 4x4 double matrix stored as matrix[row][column]. The default constructor builds the
 * identity, which the static identity, the product and inverse all start from. Products multiply
 * rows of the left operand by columns of the right. Equality is isEquivalent with zero tolerance.
 */
#include <maya/MMatrix.h>

#include <cmath>
#include <utility>

const MMatrix MMatrix::identity;

MMatrix::MMatrix()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = r == c ? 1.0 : 0.0;
}

MMatrix::MMatrix(const double values[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = values[r][c];
}

MMatrix MMatrix::operator*(const MMatrix& right) const
{
    MMatrix product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += matrix[r][k] * right.matrix[k][c];
            product.matrix[r][c] = sum;
        }
    return product;
}

// Multiplies on the right: the result is this times right, not right times this.
MMatrix& MMatrix::operator*=(const MMatrix& right) { return *this = *this * right; }

bool MMatrix::operator==(const MMatrix& other) const { return isEquivalent(other, 0); }

bool MMatrix::isEquivalent(const MMatrix& other, double tolerance) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(matrix[r][c] - other.matrix[r][c]) <= tolerance))
                return false;
    return true;
}

MMatrix MMatrix::inverse() const
{
    // Gauss-Jordan elimination with partial pivoting on [A | I].
    double a[4][4];
    MMatrix inv;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            a[r][c] = matrix[r][c];
    double scale = 0;
    for (auto& row : a)
        for (double v : row)
            scale = std::fmax(scale, std::fabs(v));
    // An all-zero matrix or one with an infinite entry returns the identity instead of an inverse.
    if (!(scale > 0) || !std::isfinite(scale))
        return identity;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // The pivot test is relative to the largest entry. With scale 2, any pivot of at most
        // 2e-14 counts as zero, and the identity is returned.
        if (std::fabs(a[pivot][col]) <= 1e-14 * scale)
            return identity;
        // Rows are swapped in both a and inv, so inv records every row operation done on a.
        std::swap(a[pivot], a[col]);
        std::swap(inv.matrix[pivot], inv.matrix[col]);
        double d = a[col][col];
        for (int c = 0; c < 4; ++c) {
            a[col][c] /= d;
            inv.matrix[col][c] /= d;
        }
        // Every other row, above and below, is cleared in this column, so a ends as the identity
        // and inv as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            double f = a[r][col];
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= f * a[col][c];
                inv.matrix[r][c] -= f * inv.matrix[col][c];
            }
        }
    }
    return inv;
}

MMatrix MMatrix::transpose() const
{
    MMatrix t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.matrix[r][c] = matrix[c][r];
    return t;
}
