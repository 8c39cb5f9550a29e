/*
 * Builds default skin weights from positions alone. For each point it measures the distance to
 * every joint and keeps the k nearest, listing their indices in ascending joint order. Each kept
 * joint is weighted by how much nearer the closest joint is, raised to the dropoff, and the row is
 * then normalised. Input checks run first and return before `out` is touched.
 */
#include "skinning/DefaultBind.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace host {

bool computeBindWeights(const std::vector<Vec3>& points, const std::vector<Vec3>& joints,
                        int maxInfluences, double dropoff, BindWeights& out, std::string& error)
{
    if (joints.empty()) {
        error = "no joints to bind to";
        return false;
    }
    if (maxInfluences < 1) {
        error = "maximum influences must be at least 1, not " + std::to_string(maxInfluences);
        return false;
    }
    // Written as !(dropoff > 0.0) so that a NaN dropoff fails the test and is refused along with
    // zero and negative values.
    if (!(dropoff > 0.0) || !std::isfinite(dropoff)) {
        error = "dropoff rate must be a positive number, not " + std::to_string(dropoff);
        return false;
    }

    // k is capped at the joint count, e.g. 4 influences over 3 joints gives rows of 3.
    const int k = std::min<int>(maxInfluences, int(joints.size()));
    out.stride = k;
    out.influences.assign(points.size() * size_t(k), 0);
    out.weights.assign(points.size() * size_t(k), 0.0);

    std::vector<double> distance(joints.size());
    std::vector<int> order(joints.size());
    for (size_t v = 0; v < points.size(); ++v) {
        for (size_t j = 0; j < joints.size(); ++j)
            distance[j] = length(points[v] - joints[j]);
        std::iota(order.begin(), order.end(), 0);
        auto nearer = [&](int a, int b) {
            return distance[size_t(a)] < distance[size_t(b)] ||
                   (distance[size_t(a)] == distance[size_t(b)] && a < b);
        };
        std::partial_sort(order.begin(), order.begin() + k, order.end(), nearer);
        // Only the first k entries are re-sorted by joint index, so each row lists joints in
        // ascending order rather than by distance.
        std::sort(order.begin(), order.begin() + k);

        int* influence = out.influences.data() + v * size_t(k);
        double* weight = out.weights.data() + v * size_t(k);
        double nearest = HUGE_VAL;
        for (int i = 0; i < k; ++i)
            nearest = std::min(nearest, distance[size_t(order[size_t(i)])]);
        double sum = 0.0;
        // Example: distances 1 and 2 with dropoff 2 give raw weights 1 and 0.25, normalised to 0.8
        // and 0.2. The nearest joint always gets raw weight 1, so sum is at least 1 and the
        // division below never divides by zero.
        for (int i = 0; i < k; ++i) {
            const double d = distance[size_t(order[size_t(i)])];
            influence[i] = order[size_t(i)];
            // Relative to the nearest joint, so nothing overflows for a vertex almost on a joint.
            weight[i] = nearest == 0.0 ? (d == 0.0 ? 1.0 : 0.0) : std::pow(nearest / d, dropoff);
            sum += weight[i];
        }
        for (int i = 0; i < k; ++i)
            weight[i] /= sum;
    }
    return true;
}

} // namespace host
