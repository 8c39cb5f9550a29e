/*
 * Tests that CHECK_STATUS throws StatusException only for a failing MStatus, carrying the code and
 * the message both as what() and as `message`. Also checks that throwStatusException throws
 * something catchable as std::runtime_error, and that a copy keeps its text after the source
 * buffer changes.
 */
#include "core/StatusException.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(StatusException, CheckStatusThrowsOnlyOnFailure)
{
    // A default MStatus is success, so nothing is thrown.
    EXPECT_NO_THROW(CHECK_STATUS("never thrown", MStatus()));

    for (MStatus::MStatusCode code : {MStatus::kFailure, MStatus::kInvalidParameter, MStatus::kNotFound}) {
        try {
            CHECK_STATUS("iterate skin clusters", MStatus(code));
            ADD_FAILURE() << "no exception for code " << code;
        } catch (StatusException& e) {
            EXPECT_EQ(e.getStatus(), code);
            EXPECT_STREQ(e.what(), "iterate skin clusters");
            EXPECT_STREQ(e.message.asChar(), "iterate skin clusters");
        }
    }
}

TEST(StatusException, ThrowStatusExceptionCarriesStatusAsRuntimeError)
{
    try {
        throwStatusException("input mesh handle was not available", MStatus::kFailure);
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error& e) {
        // The cast checks that the runtime_error caught is a StatusException.
        const StatusException* status = dynamic_cast<const StatusException*>(&e);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->getStatus(), MStatus::kFailure);
        EXPECT_STREQ(e.what(), "input mesh handle was not available");
    }
}

TEST(StatusException, CopiesOwnTheirText)
{
    char text[] = "temporary text";
    StatusException original(MStatus::kInvalidParameter, text);
    // Overwriting the buffer after construction means the copy passes only if the exception stored
    // its own text.
    std::memset(text, 'x', sizeof(text) - 1);
    StatusException copy(original);
    EXPECT_STREQ(copy.what(), "temporary text");
    EXPECT_STREQ(copy.message.asChar(), "temporary text");
    EXPECT_EQ(copy.getStatus(), MStatus::kInvalidParameter);
}

} // namespace
