/*
 * Tests MStatus: a default status is success, and the codes keep fixed values. errorString gives
 * "(code): text", and perror writes "prefix: " and that text to std::cerr.
 * CHECK_MSTATUS_AND_RETURN_IT prints a located message and returns the failing status.
 * host::StreamCapture collects what is written to std::cerr so it can be compared.
 */
#include <host/Output.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <gtest/gtest.h>

#include <iostream>
#include <string>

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

TEST(MStatus, PerrorPrintsTextSeparatorAndErrorString)
{
    EXPECT_EQ(std::string(MStatus(MStatus::kFailure).errorString().asChar()),
              "(kFailure): Unexpected Internal Failure");
    EXPECT_EQ(std::string(MStatus(MStatus::kInvalidParameter).errorString().asChar()),
              "(kInvalidParameter): Invalid Parameter");

    host::StreamCapture err(std::cerr);
    MStatus(MStatus::kFailure).perror("error deregistering command");
    // An empty prefix, whether a char string or an empty MString, prints the error string alone,
    // with no ": " separator.
    MStatus(MStatus::kInvalidParameter).perror("");
    MStatus(MStatus::kFailure).perror(MString("from MString"));
    MStatus(MStatus::kFailure).perror(MString());
    EXPECT_EQ(err.text(),
              "error deregistering command: (kFailure): Unexpected Internal Failure\n"
              "(kInvalidParameter): Invalid Parameter\n"
              "from MString: (kFailure): Unexpected Internal Failure\n"
              "(kFailure): Unexpected Internal Failure\n");
}

namespace {

// The macro returns the status before the increment, so reached counts only successful calls.
MStatus returnsOnFailure(MStatus status, int& reached)
{
    CHECK_MSTATUS_AND_RETURN_IT(status);
    ++reached;
    return MStatus::kSuccess;
}

} // namespace

TEST(MStatus, CheckMacrosPrintTheHostCheckMessageAndReturn)
{
    int reached = 0;
    host::StreamCapture err(std::cerr);
    EXPECT_EQ(returnsOnFailure(MStatus::kSuccess, reached), MStatus::kSuccess);
    EXPECT_EQ(err.text(), "");
    EXPECT_EQ(returnsOnFailure(MStatus::kInvalidParameter, reached), MStatus::kInvalidParameter);
    EXPECT_EQ(reached, 1);
    const std::string text = err.text();
    // The message starts with a newline and "API error detected in", then names this file and
    // line; the rest, after the second line break, is the error string.
    EXPECT_EQ(text.rfind("\nAPI error detected in ", 0), 0u) << text;
    EXPECT_NE(text.find("MStatusTest.cpp at line "), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find('\n', 1) + 1), "(kInvalidParameter): Invalid Parameter\n");
}
