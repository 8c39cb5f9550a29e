/*
 * Checks the paint settings' values at load, and that setIntensity stores the intensity both as
 * the current brush intensity and under the current paint mode, leaving other modes' entries and
 * the defaults unchanged.
 */
#include "SkinLayerPaintGlobals.h"

#include <gtest/gtest.h>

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

    // The globals are shared by every test in the binary, so the mode, the intensity and the
    // remembered map are put back.
    currentPaintMode = savedMode;
    brushIntensity = savedIntensity;
    brushIntensities = defaultValues();
}
