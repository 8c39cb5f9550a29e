/*
 * Holds the paint settings and the arithmetic of one painted value: setIntensity and the commands
 * write the settings, sampleOperation reads them once per brush sample, and apply, applySmooth and
 * the sharpen helpers turn that sample into a new value.
 */
#include "layers/SkinLayerPaintGlobals.h"

#include <algorithm>
#include <cmath>

namespace SkinLayerPaintGlobals {

PaintMode currentPaintMode = pmReplace;
double brushIntensity = 1.0;
// Only smoothing has a remembered intensity at load, so the shift override reads 0.5 until
// setIntensity runs in smooth mode.
std::map<PaintMode, double> brushIntensities = defaultValues();
std::map<int, MColor> influencesColorPallete;
bool paintMirrorMode = false;
bool redistributeRemovedWeight = false;
bool keyboardOverrideInverse = false;
bool keyboardOverrideSmooth = false;

void setIntensity(double x)
{
    brushIntensity = x;
    brushIntensities[currentPaintMode] = x;
}

void sampleOperation(PaintMode& mode, double& intensity)
{
    mode = currentPaintMode;
    intensity = brushIntensity;
    if (keyboardOverrideSmooth) {
        mode = pmSmooth;
        intensity = brushIntensities[pmSmooth];
    } else if (keyboardOverrideInverse && mode == pmReplace) {
        // Example: an intensity of 0.3 becomes 0.7; an intensity of 1.4 becomes 0, not -0.4.
        intensity = std::max(0.0, 1.0 - intensity);
    }
}

std::map<PaintMode, double> defaultValues()
{
    return {{pmSmooth, 0.5}};
}

double blendValue(double a, double b, double t)
{
    return a * (1.0 - t) + b * t;
}

void apply(PaintMode mode, double& x, double s, double i)
{
    switch (mode) {
    case pmReplace:
        x = x * (1.0 - s) + i * s;
        break;
    case pmAdd:
        x = x + i * s;
        break;
    case pmScale:
        // Example: with s = 1, i = 0.5 and x = 0.8, x becomes 0.4; with s = 0, x is unchanged.
        x = x * (1.0 - s + i * s);
        break;
    default:
        break;
    }
}

void applySmooth(double& x, double s, double i, double n)
{
    x = blendValue(x, n, s * i);
}

double applySharpen(double x, double t)
{
    return blendValue(x, x * x, t);
}

double applySharpenList(double x, double t)
{
    // Example at t = 1: x = 0.25 gives about 0.146 after one remap and about 0.052 after two,
    // against 0.0625 from applySharpen.
    return blendValue(x, remapOnCos(remapOnCos(x)), t);
}

double remapOnCos(double x)
{
    return 0.5 - std::cos(3.14159 * x) / 2.0;
}

} // namespace SkinLayerPaintGlobals
