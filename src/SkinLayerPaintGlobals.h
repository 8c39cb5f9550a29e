#pragma once
// Process-wide paint settings shared by every mesh: the paint operation, the brush intensity (current
// and remembered per operation), the influence colour palette, mirror painting and the redistribution
// of removed weight. Set by the layer and paint tool commands, read by painting, flooding and the
// colour display. Main thread only; nothing resets them and they are not stored in scenes.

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

// brushIntensity = x and brushIntensities[currentPaintMode] = x; no range check.
void setIntensity(double x);

// The intensities remembered per operation at load: {pmSmooth: 0.5}.
std::map<PaintMode, double> defaultValues();

} // namespace SkinLayerPaintGlobals
