#include "core/Tolerance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

struct CloseCase {
    double a, b;
    bool close;
};

TEST(Tolerance, IsCloseToIsStrictWithinOneMillionth)
{
    const CloseCase cases[] = {
        {1e-6, 0.0, false},     {-1e-6, 0.0, false},     {9.99e-7, 0.0, true}, {-9.99e-7, 0.0, true},
        {0.0, 1e-6, false},     {0.5, 0.5000009, true},  {0.5, 0.5000011, false}, {1.0, 1.0, true},
        {NaN, 0.0, false},      {0.0, NaN, false},       {NaN, NaN, false},
    };
    for (const CloseCase& c : cases) {
        EXPECT_EQ(isCloseTo(c.a, c.b), c.close) << c.a << " vs " << c.b;
        if (c.b == 0.0) {
            EXPECT_EQ(isCloseToZero(c.a), c.close) << c.a;
        }
    }
}

TEST(Tolerance, FloatsAreComparedAsDoubles)
{
    // Neighbouring floats near 1 lie 1.2e-7 apart: close. Near 16 they lie 1.9e-6 apart: not close.
    EXPECT_TRUE(isCloseTo(1.0f, std::nextafter(1.0f, 2.0f)));
    EXPECT_FALSE(isCloseTo(16.0f, std::nextafter(16.0f, 17.0f)));
    // 1e-6f widens to slightly less than 1e-6, so it is close to zero, unlike the double 1e-6.
    EXPECT_EQ(isCloseToZero(1e-6f), static_cast<double>(1e-6f) < 1e-6);
    EXPECT_FALSE(isCloseToZero(std::numeric_limits<float>::quiet_NaN()));
}

} // namespace
