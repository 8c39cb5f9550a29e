#include "layers/SkinLayerPaintGlobals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace SkinLayerPaintGlobals;

TEST(SkinLayerPaintGlobals, SettingsAtLoad)
{
    EXPECT_EQ(currentPaintMode, pmReplace);
    EXPECT_EQ(brushIntensity, 1.0);
    const std::map<PaintMode, double> remembered{{pmSmooth, 0.5}};
    EXPECT_EQ(brushIntensities, remembered);
    EXPECT_TRUE(influencesColorPallete.empty());
    EXPECT_FALSE(paintMirrorMode);
    EXPECT_FALSE(redistributeRemovedWeight);
    EXPECT_EQ(pmReplace, 1);
    EXPECT_EQ(pmSharpen, 5);
}

TEST(SkinLayerPaintGlobals, SetIntensityRemembersItForTheCurrentOperation)
{
    const PaintMode savedMode = currentPaintMode;
    const double savedIntensity = brushIntensity;

    currentPaintMode = pmSmooth;
    setIntensity(0.3);
    EXPECT_EQ(brushIntensity, 0.3);
    EXPECT_EQ(brushIntensities[pmSmooth], 0.3);

    currentPaintMode = pmAdd;
    setIntensity(2.5); // no range check
    EXPECT_EQ(brushIntensity, 2.5);
    EXPECT_EQ(brushIntensities[pmAdd], 2.5);
    EXPECT_EQ(brushIntensities[pmSmooth], 0.3);

    // defaultValues is a fresh map, untouched by what was set.
    EXPECT_EQ(defaultValues(), (std::map<PaintMode, double>{{pmSmooth, 0.5}}));

    currentPaintMode = savedMode;
    brushIntensity = savedIntensity;
    brushIntensities = defaultValues();
}

// ---- arithmetic of one value

TEST(PaintArithmetic, ReplaceAddAndScale)
{
    struct Case {
        PaintMode mode;
        double x, s, i, expected;
    };
    const Case cases[] = {
        {pmReplace, 0.2, 0.5, 1.0, 0.6},  // halfway to the intensity
        {pmReplace, 0.6, 1.0, 0.0, 0.0},  // full strength takes the intensity
        {pmReplace, 0.6, 0.0, 1.0, 0.6},  // no strength, no change
        {pmAdd, 0.8, 1.0, 0.5, 1.3},      // not clamped here
        {pmAdd, 0.2, 0.5, -0.2, 0.1},
        {pmScale, 0.6, 1.0, 0.5, 0.3},    // x * i at full strength
        {pmScale, 0.6, 0.5, 0.5, 0.45},   // x * (1 - s + i * s)
        {pmScale, 0.6, 0.0, 0.0, 0.6},
    };
    for (const Case& c : cases) {
        double x = c.x;
        apply(c.mode, x, c.s, c.i);
        EXPECT_DOUBLE_EQ(x, c.expected) << "mode " << c.mode << " x " << c.x << " s " << c.s << " i " << c.i;
    }
    // Smoothing, sharpening and anything else are not apply's operations.
    for (int mode : {0, int(pmSmooth), int(pmSharpen), 6}) {
        double x = 0.4;
        apply(static_cast<PaintMode>(mode), x, 1.0, 1.0);
        EXPECT_EQ(x, 0.4) << mode;
    }
}

TEST(PaintArithmetic, SmoothAndSharpenBlendTowardsTheirTarget)
{
    EXPECT_DOUBLE_EQ(blendValue(0.2, 1.0, 0.25), 0.4);
    double x = 0.0;
    applySmooth(x, 1.0, 0.5, 0.5); // t = s * i = 0.5
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_DOUBLE_EQ(applySharpen(0.6, 1.0), 0.36);
    EXPECT_DOUBLE_EQ(applySharpen(0.6, 0.5), 0.48);
}

// The curve's constant is the decimal 3.14159, not pi: sharpening a full value loses a little.
TEST(PaintArithmetic, TheCosineCurveUsesTheDecimalConstant)
{
    EXPECT_EQ(remapOnCos(0.0), 0.0);
    EXPECT_EQ(remapOnCos(0.5), 0.49999933660255164);
    EXPECT_EQ(remapOnCos(1.0), 0.9999999999982396);
    EXPECT_EQ(applySharpenList(1.0, 1.0), 0.9999999999982396);
    EXPECT_DOUBLE_EQ(applySharpenList(0.25, 1.0), 0.05199028217636559);
    EXPECT_DOUBLE_EQ(applySharpenList(0.25, 0.0), 0.25);
}

TEST(PaintArithmetic, ClampLetsANaNThrough)
{
    EXPECT_EQ(clamp(-0.5, 0.0, 1.0), 0.0);
    EXPECT_EQ(clamp(1.5, 0.0, 1.0), 1.0);
    EXPECT_EQ(clamp(0.3, 0.0, 1.0), 0.3);
    EXPECT_TRUE(std::isnan(clamp(std::nan(""), 0.0, 1.0)));
}
