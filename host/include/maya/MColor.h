#pragma once
// An RGBA float colour; the default is opaque black (0, 0, 0, 1). Arithmetic is component-wise
// over all four components, alpha included.

#include <maya/MTypes.h>

class MColor {
public:
    MColor() = default;
    MColor(float r, float g, float b, float a = 1) : r(r), g(g), b(b), a(a) {}

    MColor operator*(float s) const { return MColor(r * s, g * s, b * s, a * s); }
    MColor operator+(const MColor& c) const { return MColor(r + c.r, g + c.g, b + c.b, a + c.a); }
    MColor operator-(const MColor& c) const { return MColor(r - c.r, g - c.g, b - c.b, a - c.a); }
    MColor& operator*=(float s) { return *this = *this * s; }
    MColor& operator+=(const MColor& c) { return *this = *this + c; }
    bool operator==(const MColor& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const MColor& c) const { return !(*this == c); }

    float r = 0, g = 0, b = 0, a = 1;
};

inline MColor operator*(float s, const MColor& c) { return c * s; }
