/*
 * A default MStatus is success; codes keep Maya's numeric values, and a status built from a code
 * equals that code, not success.
 */
#include <maya/MStatus.h>

#include <gtest/gtest.h>

TEST(MStatus, DefaultIsSuccessAndCodesKeepMayaValues)
{
    MStatus status;
    EXPECT_TRUE(status);
    EXPECT_FALSE(status.error());
    EXPECT_EQ(MStatus::kFailure, 1);
    EXPECT_EQ(MStatus::kInvalidParameter, 3);
    MStatus failed(MStatus::kInvalidParameter);
    EXPECT_TRUE(failed.error());
    EXPECT_EQ(failed, MStatus::kInvalidParameter);
    EXPECT_NE(failed, status);
}
