#pragma once
// Initial skin weights the way a default bind makes them: each vertex takes its `maxInfluences`
// nearest joints, weighted by inverse distance raised to `dropoff` and normalised to sum to 1.

#include "foundation/Vec3.h"

#include <string>
#include <vector>

namespace host {

// Vertex-major rows of `stride` = min(maxInfluences, joints) entries, influence indices ascending
// within a row.
struct BindWeights {
    int stride = 0;
    std::vector<int> influences;
    std::vector<double> weights;
};

// Row of vertex v: the `stride` joints nearest to it (equal distances go to the lower joint
// index), with weight (dmin/d)^dropoff / sum, so each row sums to 1 up to rounding; joints at
// distance 0 share the whole weight. False, with `error`, without joints, for maxInfluences < 1 or
// a dropoff that is not a positive number.
bool computeBindWeights(const std::vector<Vec3>& points, const std::vector<Vec3>& joints,
                        int maxInfluences, double dropoff, BindWeights& out, std::string& error);

} // namespace host
