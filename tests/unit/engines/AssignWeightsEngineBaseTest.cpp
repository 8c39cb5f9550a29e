/*
 * Checks that AssignWeightsEngineBase starts at intensity 1 and clamps setIntensity into 0 to 1,
 * with NaN giving 0 and each infinity giving the nearer bound. Engine only stubs execute so that
 * the base can be instantiated.
 */
#include "engines/AssignWeightsEngineBase.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
struct Engine : AssignWeightsEngineBase {
    void execute() override {}
};
} // namespace

TEST(AssignWeightsEngineBase, IntensityIsClampedToZeroToOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value, expected;
    } cases[] = {{-1.0, 0.0}, {2.0, 1.0}, {0.25, 0.25}, {0.0, 0.0}, {1.0, 1.0}, {nan, 0.0}, {inf, 1.0}, {-inf, 0.0}};
    Engine engine;
    EXPECT_EQ(engine.getIntensity(), 1.0);
    for (const auto& c : cases) {
        engine.setIntensity(c.value);
        EXPECT_EQ(engine.getIntensity(), c.expected) << c.value;
    }
}
