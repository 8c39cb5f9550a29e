/*
 * Checks that MGlobal's display calls are recorded in order with their kind and exact text, and
 * that verbose mode echoes them to standard error the way the Script Editor shows them. It also
 * checks that StreamCapture takes over a stream, nests, and hands the original buffer back. The
 * fixture clears the records before each test, and afterwards turns verbose off and clears them
 * again, so no test sees another's output.
 */
#include <host/Output.h>
#include <maya/MGlobal.h>
#include <maya/MString.h>

#include <gtest/gtest.h>

#include <iostream>

using host::OutputKind;
using host::OutputRecord;

class Output : public ::testing::Test {
protected:
    void SetUp() override { host::clearOutput(); }
    void TearDown() override
    {
        host::setOutputVerbose(false);
        host::clearOutput();
    }
};

TEST_F(Output, RecordsKindAndExactTextInOrder)
{
    // The warning text is split across two literals, and the expected record is the single joined
    // string.
    MGlobal::displayWarning("Varnwick: weight values were found for vertex 10 but mesh only has "
                            "8 vertices");
    MGlobal::displayInfo("no need to init layers for reference mesh");
    MGlobal::displayError("failed reading skin layer data: newer Varnwick plugin version required");
    // Surrounding spaces and the "//" in the text are kept exactly as given.
    MGlobal::displayWarning("  padded //  ");
    const std::vector<OutputRecord> expected = {
        {OutputKind::Warning,
         "Varnwick: weight values were found for vertex 10 but mesh only has 8 vertices"},
        {OutputKind::Info, "no need to init layers for reference mesh"},
        {OutputKind::Error, "failed reading skin layer data: newer Varnwick plugin version required"},
        {OutputKind::Warning, "  padded //  "},
    };
    EXPECT_EQ(host::outputRecords(), expected);

    host::clearOutput();
    EXPECT_TRUE(host::outputRecords().empty());
}

TEST_F(Output, VerboseEchoesRecordsToStandardErrorInScriptEditorForm)
{
    host::StreamCapture err(std::cerr);
    // This call comes before verbose is turned on, so it is recorded but not echoed. That is why
    // four records exist while standard error holds only three lines.
    MGlobal::displayWarning("quiet");
    host::setOutputVerbose(true);
    MGlobal::displayInfo("info text");
    MGlobal::displayWarning("careful");
    MGlobal::displayError("broken");
    // Info is echoed bare, while warnings and errors are wrapped as "// Warning: ... //" and "//
    // Error: ... //".
    EXPECT_EQ(err.text(), "info text\n// Warning: careful //\n// Error: broken //\n");
    EXPECT_EQ(host::outputRecords().size(), 4u);
}

TEST_F(Output, StreamCaptureRestoresTheStreamAndNests)
{
    std::streambuf* original = std::cout.rdbuf();
    {
        host::StreamCapture outer(std::cout);
        std::cout << "a";
        {
            host::StreamCapture inner(std::cout);
            std::cout << "b";
            // Text written while the inner capture is active goes only to it, so the outer capture
            // later holds "ac" and not "abc".
            EXPECT_EQ(inner.text(), "b");
        }
        std::cout << "c";
        EXPECT_EQ(outer.text(), "ac");
    }
    EXPECT_EQ(std::cout.rdbuf(), original);
}
