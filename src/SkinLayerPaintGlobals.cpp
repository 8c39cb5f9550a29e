/*
 * Defines the paint settings, starting with the replace operation at full intensity and the
 * remembered defaults.
 */
#include "SkinLayerPaintGlobals.h"

namespace SkinLayerPaintGlobals {

PaintMode currentPaintMode = pmReplace;
double brushIntensity = 1.0;
// defaultValues is declared in the header, so it can be called here before its definition.
std::map<PaintMode, double> brushIntensities = defaultValues();
std::map<int, MColor> influencesColorPallete;
bool paintMirrorMode = false;
bool redistributeRemovedWeight = false;

void setIntensity(double x)
{
    brushIntensity = x;
    brushIntensities[currentPaintMode] = x;
}

std::map<PaintMode, double> defaultValues()
{
    return {{pmSmooth, 0.5}};
}

} // namespace SkinLayerPaintGlobals
