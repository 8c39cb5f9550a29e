/*
 * Tests of the script runner and of how results are printed. The test command give is registered
 * once for the suite; it sets a result of a chosen type, writes a warning or info, or fails on
 * request. Script::print runs a text through host::ScriptRunner into a string stream and returns
 * what a shell would print. Each test therefore compares a whole transcript: "// Result: ... //"
 * lines, records before the result, and one error line that stops the run unless keepGoing is set.
 * Compile-time checks pin MPxCommand's result overloads, and MGlobal::executeCommand is checked
 * for typed results.
 */
#include <maya/MArgParser.h>
#include <maya/MGlobal.h>
#include <maya/MPxCommand.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MSyntax.h>

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Script.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

namespace {

// give [-int N] [-double D] [-bool B] [-string S] [-literal] [-ints] [-strings] [-mixed]
//      [-warn TEXT] [-info TEXT] [-fail] [-failLoudly]: sets the result the flag names.
// A result is given as an MString: the stand-in refuses to build a literal result, which Maya's
// const char* forms would take.
template <class Command, class = void>
struct TakesLiteralResult : std::false_type {};
// The specialization is picked only when Command::setResult("text") compiles; otherwise the
// primary template's false_type stands.
template <class Command>
struct TakesLiteralResult<Command, std::void_t<decltype(Command::setResult("text"))>> : std::true_type {};
template <class Command, class = void>
struct AppendsLiteralResult : std::false_type {};
// The same detection for appendToResult called with a literal.
template <class Command>
struct AppendsLiteralResult<Command, std::void_t<decltype(Command::appendToResult("text"))>>
    : std::true_type {};
template <class Command, class = void>
struct TakesStringResult : std::false_type {};
// The same detection for setResult called with an MString, which has to compile.
template <class Command>
struct TakesStringResult<Command, std::void_t<decltype(Command::setResult(MString("text")))>>
    : std::true_type {};
// The build fails if MPxCommand gains a literal result overload, or if the MString overload goes
// away.
static_assert(!TakesLiteralResult<MPxCommand>::value && !AppendsLiteralResult<MPxCommand>::value,
              "a literal must not reach the bool result");
static_assert(TakesStringResult<MPxCommand>::value, "an MString result is the way");

// Test command whose flags each set one kind of result. doIt checks the flags in a fixed order, so
// when several result flags are given the later setResult replaces the earlier one. The warning
// and info are written after every result has been set.
class GiveCmd : public MPxCommand {
public:
    static void* creator() { return new GiveCmd; }
    // The factory and the syntax builder are static, so they can be handed to
    // host::registerCommand as plain functions.
    static MSyntax newSyntax()
    {
        MSyntax syntax;
        // Each flag gets a short and a long name; doIt asks MArgParser by the long name, and help
        // lists both.
        syntax.addFlag("-i", "-int", MSyntax::kLong);
        syntax.addFlag("-d", "-double", MSyntax::kDouble);
        syntax.addFlag("-b", "-bool", MSyntax::kBoolean);
        syntax.addFlag("-s", "-string", MSyntax::kString);
        // A flag given no argument type takes no argument and only switches its case on.
        syntax.addFlag("-l", "-literal");
        syntax.addFlag("-is", "-ints");
        syntax.addFlag("-ss", "-strings");
        syntax.addFlag("-m", "-mixed");
        syntax.addFlag("-w", "-warn", MSyntax::kString);
        syntax.addFlag("-in", "-info", MSyntax::kString);
        syntax.addFlag("-f", "-fail");
        syntax.addFlag("-fl", "-failLoudly");
        return syntax;
    }
    MStatus doIt(const MArgList& args) override
    {
        MStatus status;
        // A parse failure, such as "-int x", returns its status before any result is set; the
        // tests expect a flag error line for it.
        MArgParser parser(syntax(), args, &status);
        if (!status)
            return status;
        if (parser.isFlagSet("-int"))
            setResult(parser.flagArgumentInt("-int", 0));
        if (parser.isFlagSet("-double"))
            setResult(parser.flagArgumentDouble("-double", 0));
        if (parser.isFlagSet("-bool"))
            setResult(parser.flagArgumentBool("-bool", 0));
        if (parser.isFlagSet("-string"))
            setResult(parser.flagArgumentString("-string", 0));
        // Wrapping the literal in MString selects the string overload.
        if (parser.isFlagSet("-literal"))
            setResult(MString("text"));
        if (parser.isFlagSet("-ints")) {
            MIntArray values;
            values.append(1);
            values.append(-2);
            // An int array result prints as its elements separated by spaces: "1 -2".
            setResult(values);
        }
        if (parser.isFlagSet("-strings")) {
            // appendToResult with no earlier setResult builds a string array. "y z" stays one
            // element, as executeCommand shows, yet prints flat as "x y z".
            appendToResult(MString("x"));
            appendToResult(MString("y z"));
        }
        if (parser.isFlagSet("-mixed")) {
            // An int result followed by an appended int and an appended double prints as "1 2
            // 0.5".
            setResult(1);
            appendToResult(2);
            appendToResult(0.5);
        }
        if (parser.isFlagSet("-warn"))
            displayWarning(parser.flagArgumentString("-warn", 0));
        if (parser.isFlagSet("-info"))
            displayInfo(parser.flagArgumentString("-info", 0));
        // displayError gives the error line its own text. -fail returns a bare status, which the
        // runner prints as the status name and its description.
        if (parser.isFlagSet("-failLoudly")) {
            displayError("give: it went wrong");
            return MStatus::kFailure;
        }
        return parser.isFlagSet("-fail") ? MStatus::kInvalidParameter : MStatus::kSuccess;
    }
};

class Script : public ::testing::Test {
protected:
    // Registration happens once, before the first test of the suite.
    static void SetUpTestSuite() { host::registerCommand("give", GiveCmd::creator, GiveCmd::newSyntax); }
    // Records from earlier tests are cleared, so outputRecords().front() and back() refer to this
    // test's run.
    void SetUp() override { host::clearOutput(); }

    // What hostsh would print for the text, and whether the run went through.
    static std::string print(const std::string& text, bool keepGoing = false, bool* ok = nullptr)
    {
        std::ostringstream out;
        // With keepGoing false the runner stops at the first failing statement; run returns false
        // when any statement failed, and that value is copied to ok when a pointer is given.
        host::ScriptRunner runner(&out, keepGoing);
        bool result = runner.run(text);
        if (ok)
            *ok = result;
        return out.str();
    }
};

} // namespace

TEST_F(Script, ResultsAsTheScriptEditorShowsThem)
{
    // A bare "give;" sets no result, so it prints nothing. A double of 2 prints as "2" and 0.1 as
    // "0.1", and a bool prints as 1 or 0.
    EXPECT_EQ(print("give -int -3;\n"
                    "give -double 0.25; give -double 2; give -double 0.1;\n"
                    "give -bool on; give -bool off;\n"
                    "give -string \"a \\\"b\\\"\";\n"
                    "give -literal; give -ints; give -strings; give -mixed;\n"
                    "give;\n"),
              "// Result: -3 //\n"
              "// Result: 0.25 //\n"
              "// Result: 2 //\n"
              "// Result: 0.1 //\n"
              "// Result: 1 //\n"
              "// Result: 0 //\n"
              "// Result: a \"b\" //\n"
              "// Result: text //\n"
              "// Result: 1 -2 //\n"
              "// Result: x y z //\n"
              "// Result: 1 2 0.5 //\n");
}

TEST_F(Script, RecordsComeBeforeTheResult)
{
    // doIt sets the result before writing the warning and info, yet the result line comes last.
    // The info text prints bare, without the // markers.
    EXPECT_EQ(print("give -warn \"careful\" -info \"note\" -int 4;"),
              "// Warning: careful //\n"
              "note\n"
              "// Result: 4 //\n");
}

TEST_F(Script, EveryFailureGivesOneErrorLineAndStopsTheRun)
{
    struct Case {
        const char* text;
        const char* printed;
    };
    const Case cases[] = {
        {"nope -x 1;\ngive -int 1;", "// Error: line 1: nope: unknown command //\n"},
        {"give -fail;\ngive -int 1;", "// Error: line 1: give: (kInvalidParameter): Invalid Parameter //\n"},
        {"give -failLoudly;\ngive -int 1;", "// Error: line 1: give: it went wrong //\n"},
        {"give -int x;\ngive -int 1;", "// Error: line 1: give: flag -int needs an integer, not \"x\" //\n"},
        {"give -s \"open\ngive -int 1;", "// Error: line 1, column 9: unterminated string //\n"},
        {"  \"give\" -int 1;\ngive -int 1;",
         "// Error: line 1, column 3: a statement starts with a command name, not \"give\" //\n"},
        {"-int 1;", "// Error: line 1, column 1: a statement starts with a command name, not \"-int\" //\n"},
        {"{1} give;", "// Error: line 1, column 1: a statement starts with a command name, not a list //\n"},
        // A script's last statement needs its ';' as every other does.
        {"give -int 1;\ngive -int 2",
         "// Result: 1 //\n// Error: line 2, column 12: the text ends before this statement's ';' (cut off?) //\n"},
    };
    for (const Case& c : cases) {
        // ok starts true, so EXPECT_FALSE proves that print wrote false into it.
        bool ok = true;
        EXPECT_EQ(print(c.text, false, &ok), c.printed) << c.text;
        EXPECT_FALSE(ok) << c.text;
    }
}

TEST_F(Script, PrintShowsItsTextAsALineOfItsOwn)
{
    // print adds a line end unless its text already ends in one. So "\n\n" prints as two empty
    // lines, "two\nlines" and 3 each gain one, and the first text keeps its single line end.
    EXPECT_EQ(print("print \"Weights of vertex 4:\\n\"; give -int 4;\n"
                    "print \"two\\nlines\"; print \"\\n\\n\"; print 3;\n"),
              "Weights of vertex 4:\n"
              "// Result: 4 //\n"
              "two\nlines\n"
              "\n\n"
              "3\n");
    // The record drops the trailing line end and holds only the printed words, recorded as Info.
    EXPECT_EQ(host::outputRecords().front(), (host::OutputRecord{host::OutputKind::Info, "Weights of vertex 4:"}));
}

TEST_F(Script, AStatementEndsAtItsSemicolonNotAtALineEnd)
{
    // One statement over three lines runs as one command; its error names its first line.
    EXPECT_EQ(print("give -int 1;\n"
                    "give\n"
                    "    -warn \"careful\"\n"
                    "    -int 2;\n"
                    "give\n"
                    "  -failLoudly;\n"),
              "// Result: 1 //\n"
              "// Warning: careful //\n"
              "// Result: 2 //\n"
              "// Error: line 5: give: it went wrong //\n");
}

TEST_F(Script, ErrorsOfACommandNameItsLineAndWarningsDoNot)
{
    EXPECT_EQ(print("give -int 1;\n"
                    "// a comment line counts\n"
                    "\n"
                    "give -int 2; give -warn \"careful\" -failLoudly;\n"
                    "give -int 3;\n"),
              "// Result: 1 //\n"
              "// Result: 2 //\n"
              "// Warning: careful //\n"
              "// Error: line 4: give: it went wrong //\n");
    // A command after a comment of two lines stands on the second.
    EXPECT_EQ(print("give -int 1;\n/* a comment\nof two lines */ give -fail;\n"),
              "// Result: 1 //\n"
              "// Error: line 3: give: (kInvalidParameter): Invalid Parameter //\n");
    // The records keep their own text: the line is the printed script's.
    EXPECT_EQ(host::outputRecords().back().text, "give: (kInvalidParameter): Invalid Parameter");
}

TEST_F(Script, KeepingGoingRunsEveryStatement)
{
    bool ok = true;
    // A malformed statement costs the text up to its ';'.
    EXPECT_EQ(print("give -int 1;\nnope;\ngive -s \"x\ngive -int 2;\ngive -int 3;", true, &ok),
              "// Result: 1 //\n"
              "// Error: line 2: nope: unknown command //\n"
              "// Error: line 3, column 9: unterminated string //\n"
              "// Result: 3 //\n");
    EXPECT_FALSE(ok);
}

TEST_F(Script, ExecuteCommandGivesTypedResults)
{
    // Each variable's type picks an executeCommand overload, and a result is converted only where
    // the types fit.
    int i = 0;
    double d = 0;
    MString s;
    MIntArray ints;
    MDoubleArray doubles;
    MStringArray strings;
    EXPECT_TRUE(MGlobal::executeCommand("give -int 7", i));
    EXPECT_EQ(i, 7);
    // An int result fills a double variable as 7.0.
    EXPECT_TRUE(MGlobal::executeCommand("give -int 7", d));
    EXPECT_EQ(d, 7.0);
    EXPECT_TRUE(MGlobal::executeCommand("give -ints", ints));
    ASSERT_EQ(ints.length(), 2u);
    EXPECT_EQ(ints[1], -2);
    // A single double result fills a double array of length 1.
    EXPECT_TRUE(MGlobal::executeCommand("give -double 0.5", doubles));
    EXPECT_EQ(doubles.length(), 1u);
    EXPECT_TRUE(MGlobal::executeCommand("give -strings", strings));
    ASSERT_EQ(strings.length(), 2u);
    EXPECT_EQ(strings[1], "y z");
    // With two statements, the value returned is the last statement's result.
    EXPECT_TRUE(MGlobal::executeCommand("give -int 3; give -literal", s));
    EXPECT_EQ(s, "text");

    // A result of another type fails and leaves the variable alone.
    i = 11;
    // A string result does not fit an int, so the call fails and i keeps 11; a double result of
    // 0.5 is refused for an int as well.
    EXPECT_FALSE(MGlobal::executeCommand("give -literal", i));
    EXPECT_EQ(i, 11);
    EXPECT_FALSE(MGlobal::executeCommand("give -double 0.5", i));
    // An unknown command returns kInvalidParameter and leaves its message as the last output
    // record.
    EXPECT_EQ(MGlobal::executeCommand("nope", i), MStatus::kInvalidParameter);
    EXPECT_EQ(host::outputRecords().back().text, "nope: unknown command");
}

TEST_F(Script, HelpListsTheCommandsAndShowsACommandsFlagsFromItsSyntax)
{
    // The listing starts with a fixed heading, then gives command names on one or more lines.
    const std::string listed = print("help;");
    const std::string heading = "Commands (help NAME shows a command's flags):\n";
    ASSERT_EQ(listed.rfind(heading, 0), 0u) << listed;
    // A leading space, with line ends turned into spaces, lets each name be found with a space on
    // both sides. That way a name cannot match inside a longer one.
    std::string names = " " + listed.substr(heading.size());
    for (char& c : names)
        if (c == '\n')
            c = ' ';
    for (const char* name : {" give ", " help ", " undo ", " file "})
        EXPECT_NE(names.find(name), std::string::npos) << name;

    // Short names are right-aligned in five columns and long names padded to one width, so the
    // type column lines up. kLong shows as Int, kDouble as Float, kBoolean as on|off and kString
    // as String, and a flag with no argument shows no type.
    EXPECT_EQ(print("help give;"),
              "Synopsis: give [flags]\n"
              "Flags:\n"
              "   -i -int         Int\n"
              "   -d -double      Float\n"
              "   -b -bool        on|off\n"
              "   -s -string      String\n"
              "   -l -literal\n"
              "  -is -ints\n"
              "  -ss -strings\n"
              "   -m -mixed\n"
              "   -w -warn        String\n"
              "  -in -info        String\n"
              "   -f -fail\n"
              "  -fl -failLoudly\n");
    bool ok = true;
    EXPECT_EQ(print("help nope;", false, &ok), "// Error: line 1: help: no command \"nope\" (help lists them) //\n");
    EXPECT_FALSE(ok);
}
