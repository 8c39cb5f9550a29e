// Default-bind weights: nearest joints only, inverse distance to the power of the dropoff.

#include "skinning/DefaultBind.h"
#include "geometry/PolyPrimitives.h"

#include <gtest/gtest.h>

#include <random>

using host::BindWeights;
using host::Vec3;

// Checks computeBindWeights, which turns points and joints into fixed-stride rows of joint indices
// and weights, in three ways. Hand-worked rows pin exact influences and weights for points near
// joints on the X axis. A sphere mesh bound to random joints checks that every row sums to one,
// takes the nearest joints and lists them by rising index. Bad settings must fail with an error.
// Each row is read as influences and weights at vertex times stride plus slot.
TEST(DefaultBind, HandComputedRows)
{
    // Joints on the X axis at 0, 3 and 10.
    const std::vector<Vec3> joints = {{0, 0, 0}, {3, 0, 0}, {10, 0, 0}};
    struct Case {
        Vec3 point;
        int maxInfluences;
        double dropoff;
        std::vector<int> influences;
        std::vector<double> weights;
    };
    const Case cases[] = {
        // d = 1 and 2: 1 : (1/2)^4 = 16 : 1.
        {{1, 0, 0}, 2, 4.0, {0, 1}, {16.0 / 17, 1.0 / 17}},
        // d = 1, 2, 9 with dropoff 1: 1 : 1/2 : 1/9 = 18 : 9 : 2.
        {{1, 0, 0}, 3, 1.0, {0, 1, 2}, {18.0 / 29, 9.0 / 29, 2.0 / 29}},
        // A point on a joint takes it whole.
        {{3, 0, 0}, 3, 4.0, {0, 1, 2}, {0, 1, 0}},
        // Nearest two of three, listed by influence index: d = 8, 5, 2.
        {{8, 0, 0}, 2, 2.0, {1, 2}, {4.0 / 29, 25.0 / 29}},
        // Equidistant from joints 0 and 1: the lower index wins the single slot.
        {{1.5, 2, 0}, 1, 4.0, {0}, {1}},
    };
    for (const Case& c : cases) {
        BindWeights out;
        std::string error;
        ASSERT_TRUE(host::computeBindWeights({c.point}, joints, c.maxInfluences, c.dropoff, out, error))
            << error;
        // A single point gives a single row, so the stride must equal the expected influence
        // count, e.g. 2 for the first case.
        ASSERT_EQ(out.stride, int(c.influences.size()));
        for (int i = 0; i < out.stride; ++i) {
            EXPECT_EQ(out.influences[size_t(i)], c.influences[size_t(i)]) << c.point.x;
            // The tight tolerance works because each expected weight is an exact ratio, such as
            // 16/17, of inverse-distance terms.
            EXPECT_NEAR(out.weights[size_t(i)], c.weights[size_t(i)], 1e-14) << c.point.x;
        }
    }
}

TEST(DefaultBind, RowsSumToOneWithAtMostMaxInfluencesNearestFirst)
{
    std::string error;
    auto sphere = host::makeSphere(2, 16, 12, error);
    ASSERT_TRUE(sphere) << error;
    // The fixed seed keeps the random joint positions the same on every run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    std::vector<Vec3> joints(11);
    for (Vec3& j : joints)
        j = {unit(rng), unit(rng), unit(rng)};
    // Vertex 7 lies exactly on joint 4, so its distance is zero; the sum check below still
    // requires that row to total one.
    joints[4] = sphere->points()[7]; // one vertex sits on a joint
    for (int maxInfluences : {1, 3, 5, 20}) {
        BindWeights out;
        ASSERT_TRUE(host::computeBindWeights(sphere->points(), joints, maxInfluences, 4.0, out, error));
        // The stride is capped by the joint count: 20 gives 11, 3 gives 3.
        ASSERT_EQ(out.stride, std::min(maxInfluences, 11));
        for (int v = 0; v < sphere->numVertices(); ++v) {
            double sum = 0.0, farthestUsed = 0.0;
            for (int i = 0; i < out.stride; ++i) {
                const size_t slot = size_t(v) * size_t(out.stride) + size_t(i);
                sum += out.weights[slot];
                EXPECT_GE(out.weights[slot], 0.0);
                if (i > 0) {
                    // Strict less-than requires each row's influences in ascending index with no
                    // duplicates.
                    EXPECT_LT(out.influences[slot - 1], out.influences[slot]);
                }
                // farthestUsed ends as the largest distance among the joints taken for this
                // vertex.
                farthestUsed = std::max(
                    farthestUsed, host::length(sphere->points()[size_t(v)] -
                                               joints[size_t(out.influences[slot])]));
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << v;
            // No joint left out is nearer than one taken.
            for (int j = 0; j < 11; ++j) {
                bool used = false;
                for (int i = 0; i < out.stride; ++i)
                    used |= out.influences[size_t(v) * size_t(out.stride) + size_t(i)] == j;
                if (!used) {
                    // This is greater-or-equal, so a left-out joint tied with the farthest one
                    // taken does not fail.
                    EXPECT_GE(host::length(sphere->points()[size_t(v)] - joints[size_t(j)]),
                              farthestUsed);
                }
            }
        }
    }
}

TEST(DefaultBind, BadSettingsAreRefused)
{
    BindWeights out;
    std::string error;
    // An empty joint list is refused with this exact message.
    EXPECT_FALSE(host::computeBindWeights({{0, 0, 0}}, {}, 4, 4.0, out, error));
    EXPECT_EQ(error, "no joints to bind to");
    EXPECT_FALSE(host::computeBindWeights({{0, 0, 0}}, {{1, 0, 0}}, 0, 4.0, out, error));
    EXPECT_NE(error.find("maximum influences must be at least 1, not 0"), std::string::npos);
    // A dropoff of zero and a NaN dropoff are both refused; their messages are not checked.
    EXPECT_FALSE(host::computeBindWeights({{0, 0, 0}}, {{1, 0, 0}}, 4, 0.0, out, error));
    EXPECT_FALSE(host::computeBindWeights({{0, 0, 0}}, {{1, 0, 0}}, 4, std::nan(""), out, error));
}
