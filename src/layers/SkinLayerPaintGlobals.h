#pragma once
// Process-wide paint settings shared by every mesh: the paint operation, the brush intensity (current
// and remembered per operation), the influence colour palette, mirror painting, the redistribution
// of removed weight and the keyboard overrides of brush strokes. Set by the layer and paint tool
// commands and the paint context's stroke initialise, read by painting, flooding and the colour
// display. Main thread only; nothing resets them and they are not stored in scenes. This is the one
// place of brush settings; the running stroke's surfaces are the paint commands' stroke table.
// Beside them, the arithmetic of the paint operations on one value.

#include <maya/MColor.h>

#include <map>

namespace SkinLayerPaintGlobals {

enum PaintMode {
    pmReplace = 1, // move the value towards the intensity
    pmAdd = 2,     // add the intensity
    pmScale = 3,   // scale the value towards intensity times the value
    pmSmooth = 4,  // blend towards the neighbour-weighted average (needs no paint target)
    pmSharpen = 5, // push values apart, towards 0 or 1 (needs no paint target)
};

extern PaintMode currentPaintMode;
extern double brushIntensity;
extern std::map<PaintMode, double> brushIntensities;
extern std::map<int, MColor> influencesColorPallete;
extern bool paintMirrorMode;
extern bool redistributeRemovedWeight;
// The keys held at the start of a stroke, set by the stroke's initialise when it names them and
// kept for the strokes after: control inverts a replace's intensity, shift smooths every value.
extern bool keyboardOverrideInverse;
extern bool keyboardOverrideSmooth;

// The operation and intensity of one brush sample: the current ones with the keyboard overrides
// (shift: smoothing with its own intensity; control on a replace: 1 - intensity, at least 0).
void sampleOperation(PaintMode& mode, double& intensity);

// brushIntensity = x and brushIntensities[currentPaintMode] = x; no range check.
void setIntensity(double x);

// The intensities remembered per operation at load: {pmSmooth: 0.5}.
std::map<PaintMode, double> defaultValues();

// --- arithmetic of one painted value x, brush strength s (brush value times selection weight) and
// intensity i; the results are not clamped.

// a * (1 - t) + b * t.
double blendValue(double a, double b, double t);
// Replace: x = x * (1 - s) + i * s; add: x = x + i * s; scale: x = x * (1 - s + i * s). Any other
// mode leaves x as it is.
void apply(PaintMode mode, double& x, double s, double i);
// x = blendValue(x, n, s * i), n being the neighbour-weighted value around x.
void applySmooth(double& x, double s, double i, double n);
// blendValue(x, x * x, t).
double applySharpen(double x, double t);
// blendValue(x, remapOnCos(remapOnCos(x)), t): steeper than applySharpen, for masks and blend weights.
double applySharpenList(double x, double t);
// 0.5 - cos(3.14159 * x) / 2, with the decimal 3.14159 rather than pi: remapOnCos(1) is
// 0.9999999999982396, not 1.
double remapOnCos(double x);

} // namespace SkinLayerPaintGlobals

// low when value < low, high when value > high, else value; a NaN passes through.
inline double clamp(double value, double low, double high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}
