#pragma once
// A 4x4 double matrix in Maya's row-vector convention: points are rows, p' = p * M, and the
// translation sits in row 3. The default is the identity.

#include <maya/MStatus.h>
#include <maya/MTypes.h>

class MMatrix {
public:
    MMatrix();
    explicit MMatrix(const double values[4][4]);

    double& operator()(unsigned int row, unsigned int col) { return matrix[row][col]; }
    double operator()(unsigned int row, unsigned int col) const { return matrix[row][col]; }
    double* operator[](unsigned int row) { return matrix[row]; }
    const double* operator[](unsigned int row) const { return matrix[row]; }

    MMatrix operator*(const MMatrix& right) const;
    MMatrix& operator*=(const MMatrix& right);
    bool operator==(const MMatrix& other) const;
    bool operator!=(const MMatrix& other) const { return !(*this == other); }
    bool isEquivalent(const MMatrix& other, double tolerance = 1e-10) const;

    // A singular matrix has no inverse; it then gives the identity.
    MMatrix inverse() const;
    MMatrix transpose() const;

    static const MMatrix identity;

    double matrix[4][4];
};
