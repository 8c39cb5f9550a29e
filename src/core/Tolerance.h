#pragma once
// Strict tolerance tests for weights. Both operands are widened to double and compared against
// the double tolerance SMALL_NUMBER_LAMBDA; a NaN operand is never close. SMALL_NUMBER_LAMBDA is
// also the slack of the row-sum bound: a row counts as normalised while its sum is <= 1.000001.

#include <type_traits>

constexpr double SMALL_NUMBER_LAMBDA = 1e-6;

// True when a lies strictly within SMALL_NUMBER_LAMBDA of b.
template <typename T>
inline bool isCloseTo(T a, T b)
{
    static_assert(std::is_floating_point<T>::value, "weights are float or double");
    const double x = static_cast<double>(a);
    const double y = static_cast<double>(b);
    return x < y + SMALL_NUMBER_LAMBDA && x > y - SMALL_NUMBER_LAMBDA;
}

template <typename T>
inline bool isCloseToZero(T x)
{
    return isCloseTo(x, static_cast<T>(0));
}
