/*
 * Checks the host's argument handling: MSyntax declares flags, modes, objects and positional
 * arguments, MArgParser and MArgDatabase read a command line against it, and MArgList converts
 * single tokens. Most cases parse text through line and collect the error output with
 * errorsDuring, expecting each refusal to return kInvalidParameter with exactly one error and to
 * leave no flag, mode or object behind. The ArgDatabase case builds a scene so that selection
 * items and the active selection resolve, and resets the scene at the end.
 */
#include <maya/MArgDatabase.h>
#include <maya/MArgList.h>
#include <maya/MArgParser.h>
#include <maya/MGlobal.h>
#include <maya/MSyntax.h>

#include <host/Commands.h>
#include <host/Output.h>
#include <host/Scene.h>
#include <host/Selection.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// The shapes of flag the plug-in's commands use.
MSyntax layerLikeSyntax()
{
    // One flag of each argument type the parser converts (boolean, string, long, double, unsigned,
    // none, three doubles and a multi-use selection item), any number of string objects, and both
    // query and edit modes.
    MSyntax syntax;
    syntax.addFlag("-en", "-enabled", MSyntax::kBoolean);
    syntax.addFlag("-n", "-name", MSyntax::kString);
    syntax.addFlag("-id", "-layerId", MSyntax::kLong);
    syntax.addFlag("-o", "-opacity", MSyntax::kDouble);
    syntax.addFlag("-md", "-maxDepth", MSyntax::kUnsigned);
    syntax.addFlag("-ll", "-listLayers");
    syntax.addFlag("-p", "-point", MSyntax::kDouble, MSyntax::kDouble, MSyntax::kDouble);
    syntax.addFlag("-lv", "-lockVertex", MSyntax::kSelectionItem);
    syntax.makeFlagMultiUse("-lv");
    syntax.addFlag("-rrw", "-redistributeRemovedWeight", MSyntax::kBoolean);
    syntax.setObjectType(MSyntax::kStringObjects, 0);
    // The modes are enabled after the flags, which works only because no flag uses -q, -query, -e
    // or -edit; a clash would leave that mode off with an error, as
    // SyntaxRefusesDashlessAndBuiltinNames shows.
    syntax.enableQuery();
    syntax.enableEdit();
    return syntax;
}

std::vector<std::string> errorsDuring(const std::function<void()>& action)
{
    // Taking the record count first means only records written by action are returned, whatever
    // earlier tests printed; records that are not errors are dropped.
    size_t first = host::outputRecordCount();
    action();
    std::vector<std::string> errors;
    for (const host::OutputRecord& record : host::outputRecordsSince(first))
        if (record.kind == host::OutputKind::Error)
            errors.push_back(record.text);
    return errors;
}

MArgList line(const char* text)
{
    MStatus status;
    // The status check reports the offending text, but the list is returned either way; malformed
    // text gives an empty list, so a bad case also fails on its own expectations.
    MArgList args = host::argList(text, &status);
    EXPECT_TRUE(status) << text;
    return args;
}

std::vector<std::string> objects(const MArgParser& parser)
{
    MStringArray names;
    // getObjects fills an MStringArray; copying into std::string lets gtest compare and print
    // whole object lists.
    parser.getObjects(names);
    std::vector<std::string> out;
    for (unsigned int i = 0; i < names.length(); ++i)
        out.push_back(names[i].asChar());
    return out;
}

} // namespace

TEST(ArgParsing, FlagsByShortOrLongNameThenObjects)
{
    MStatus status;
    // Flags may be given by short or long name; a and b come after the last flag, so they are the
    // objects.
    MArgParser parser(layerLikeSyntax(), line("-n foo -layerId 3 -o 0.5 -md 7 -ll a b"), &status);
    ASSERT_TRUE(status);
    MString name;
    int id = 0;
    double opacity = 0;
    unsigned int depth = 0;
    // A flag given as "-n" is read back by its long name, and "-layerId" by its short name: either
    // name reaches the same flag.
    EXPECT_TRUE(parser.getFlagArgument("-name", 0, name));
    EXPECT_EQ(name, "foo");
    EXPECT_TRUE(parser.getFlagArgument("-id", 0, id));
    EXPECT_EQ(id, 3);
    EXPECT_TRUE(parser.getFlagArgument("-o", 0, opacity));
    EXPECT_EQ(opacity, 0.5);
    EXPECT_TRUE(parser.getFlagArgument("-maxDepth", 0, depth));
    EXPECT_EQ(depth, 7u);
    EXPECT_TRUE(parser.isFlagSet("-ll"));
    EXPECT_TRUE(parser.isFlagSet("-listLayers"));
    EXPECT_FALSE(parser.isFlagSet("-p"));
    EXPECT_FALSE(parser.isQuery());
    EXPECT_FALSE(parser.isEdit());
    EXPECT_EQ(objects(parser), (std::vector<std::string>{"a", "b"}));
    // Five flags: -n, -layerId, -o, -md and -ll; the objects are not counted.
    EXPECT_EQ(parser.numberOfFlagsUsed(), 5u);

    // Reading a flag with another type than declared converts where the value allows it.
    double idAsDouble = 0;
    EXPECT_TRUE(parser.getFlagArgument("-id", 0, idAsDouble));
    EXPECT_EQ(idAsDouble, 3.0);
    // "foo" has no integer reading, so reading -name into an int fails instead of converting.
    EXPECT_FALSE(parser.getFlagArgument("-name", 0, id));
    // A declared flag that was not given reads as kFailure, while an undeclared one reads as
    // kInvalidParameter, so a caller can tell the two apart.
    EXPECT_EQ(parser.getFlagArgument("-p", 0, opacity), MStatus::kFailure);
    EXPECT_EQ(parser.getFlagArgument("-nope", 0, opacity), MStatus::kInvalidParameter);
}

TEST(ArgParsing, QueryAndEditModes)
{
    MSyntax syntax = layerLikeSyntax();
    {
        // In query mode -enabled takes no boolean argument, and the mode flag itself counts as
        // set.
        MArgParser parser(syntax, line("-q -enabled"));
        EXPECT_TRUE(parser.isQuery());
        EXPECT_FALSE(parser.isEdit());
        EXPECT_TRUE(parser.isFlagSet("-en"));
        EXPECT_TRUE(parser.isFlagSet("-q"));
        EXPECT_FALSE(parser.isFlagSet("-e"));
    }
    {
        // Outside query mode -en takes its boolean, and "off" reads as false.
        MArgParser parser(syntax, line("-e -en off"));
        EXPECT_TRUE(parser.isEdit());
        EXPECT_TRUE(parser.isFlagSet("-e"));
        EXPECT_TRUE(parser.isFlagSet("-edit"));
        bool enabled = true;
        EXPECT_TRUE(parser.getFlagArgument("-enabled", 0, enabled));
        EXPECT_FALSE(enabled);
    }
    {
        // "-q" may stand anywhere among the flags and still decides the arguments.
        MArgParser parser(syntax, line("-id -q"));
        EXPECT_TRUE(parser.isQuery());
        // -id is set without its integer because query mode, once seen anywhere on the line, lets
        // it take no argument.
        EXPECT_TRUE(parser.isFlagSet("-id"));
    }
}

// In query mode a flag takes no arguments unless makeFlagQueryWithFullArgs was called for it;
// its bool says whether they may then be left out.
TEST(ArgParsing, QueryModeArgumentsFollowMakeFlagQueryWithFullArgs)
{
    // NOT_CALLED leaves the syntax alone; REQUIRED calls makeFlagQueryWithFullArgs with false, so
    // -id must have its integer in query mode; OPTIONAL passes true, so the integer may be left
    // out.
    enum Call { NOT_CALLED, REQUIRED, OPTIONAL };
    struct Case {
        Call call;
        const char* text;
        const char* error;      // null: parses
        int id;                 // the "-id" argument read back; 0 when there is none
        const char* objects;    // the objects, space-separated
    };
    // For example, with no call "-q -n -id 3 a" gives -id no argument, so "3" becomes the first
    // object; with REQUIRED the 3 is read back and only "a" remains. "-2" is taken as a value or
    // an object, never read as a flag.
    const Case cases[] = {
        {NOT_CALLED, "-q -n -id 3 a", nullptr, 0, "3 a"},
        {NOT_CALLED, "-q -n -id -ll a", nullptr, 0, "a"},
        {NOT_CALLED, "-q -id -2", nullptr, 0, "-2"},
        {REQUIRED, "-q -n -id 3 a", nullptr, 3, "a"},
        {REQUIRED, "-q -id -2", nullptr, -2, ""},
        {REQUIRED, "-q -n -id", "flag -id needs an argument", 0, ""},
        {REQUIRED, "-q -id -ll a", "flag -id needs an argument", 0, ""},
        {REQUIRED, "-q -id a", "flag -id needs an integer, not \"a\"", 0, ""},
        {OPTIONAL, "-q -n -id 3 a", nullptr, 3, "a"},
        {OPTIONAL, "-q -id -ll a", nullptr, 0, "a"},
        {OPTIONAL, "-q -id", nullptr, 0, ""},
        // A text that does not convert to an integer is not taken: it is an object.
        {OPTIONAL, "-q -id a", nullptr, 0, "a"},
        // Outside query mode every flag takes its arguments, whatever the call.
        {NOT_CALLED, "-n x -id 3 a", nullptr, 3, "a"},
        {OPTIONAL, "-id", "flag -id needs an argument", 0, ""},
    };
    // Each case builds a fresh syntax because makeFlagQueryWithFullArgs changes the syntax it is
    // called on.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with call " + std::to_string(c.call));
        MSyntax syntax = layerLikeSyntax();
        if (c.call != NOT_CALLED) {
            ASSERT_TRUE(syntax.makeFlagQueryWithFullArgs("-layerId", c.call == OPTIONAL));
        }
        MStatus status;
        int id = 0;
        std::string names;
        const std::vector<std::string> errors = errorsDuring([&] {
            MArgParser parser(syntax, line(c.text), &status);
            // The read succeeds only when an argument was taken, and every case that takes one
            // uses a nonzero id, so a success where the expected id is 0 means an argument was
            // taken that should not have been.
            if (parser.getFlagArgument("-id", 0, id)) {
                EXPECT_NE(c.id, 0);
            }
            for (const std::string& name : objects(parser))
                names += (names.empty() ? "" : " ") + name;
        });
        if (c.error) {
            // A refusal must be kInvalidParameter with exactly the one expected error text; those
            // cases also expect id 0 and no objects.
            EXPECT_EQ(status, MStatus::kInvalidParameter);
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
        } else {
            EXPECT_TRUE(status);
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(names, c.objects);
    }
    // Making an undeclared flag take query arguments fails with kFailure.
    EXPECT_EQ(layerLikeSyntax().makeFlagQueryWithFullArgs("-zz", true), MStatus::kFailure);

    MSyntax syntax = layerLikeSyntax();
    // From here -n may take its string in query mode, while every other flag still takes none.
    syntax.makeFlagQueryWithFullArgs("-n", true);
    {
        // In text an optional string argument takes the next name...
        MArgParser parser(syntax, line("-q -n pSphere1"));
        MString name;
        EXPECT_TRUE(parser.getFlagArgument("-n", 0, name));
        EXPECT_EQ(name, "pSphere1");
        EXPECT_TRUE(objects(parser).empty());
    }
    {
        // ...while the structured form marks the object, so it is never taken.
        host::CommandLine command;
        command.flag("-q").flag("-n").object("pSphere1");
        MArgParser parser(syntax, command);
        MString name;
        // -n is present but has no argument, which reads as kFailure, and pSphere1 stays an
        // object.
        EXPECT_EQ(parser.getFlagArgument("-n", 0, name), MStatus::kFailure);
        EXPECT_EQ(objects(parser), std::vector<std::string>{"pSphere1"});
    }
    {
        // A flag that takes no query arguments refuses one marked as its argument.
        host::CommandLine command;
        // -o never got makeFlagQueryWithFullArgs, so the 0.5 marked as its argument fails the
        // whole parse.
        command.flag("-q").flag("-o").arg(0.5).object("pSphere1");
        std::vector<std::string> errors = errorsDuring([&] {
            MStatus status;
            MArgParser parser(syntax, command, &status);
            EXPECT_EQ(status, MStatus::kInvalidParameter);
        });
        EXPECT_EQ(errors, std::vector<std::string>{"flag -o takes no argument in query mode"});
    }
    {
        // -p takes nothing in query mode, so "1 2" are not checked against its three doubles and
        // become objects instead of an error.
        MArgParser parser(syntax, line("-q -p 1 2"));
        EXPECT_TRUE(parser.isFlagSet("-p"));
        double x = 0;
        EXPECT_EQ(parser.getFlagArgument("-p", 0, x), MStatus::kFailure);
        EXPECT_EQ(objects(parser), (std::vector<std::string>{"1", "2"}));
    }
}

TEST(ArgParsing, ConversionsOfEachType)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // Booleans accept true/false, on/off and yes/no in any case, plus 1 and 0; other numbers,
    // prefixes and the empty quoted string are refused.
    const Case booleans[] = {{"true", true}, {"FALSE", true}, {"on", true},  {"Off", true},
                             {"yes", true},  {"no", true},    {"1", true},   {"0", true},
                             {"2", false},   {"tru", false},  {"\"\"", false}};
    // Longs cover the 32-bit signed range; one past the top, decimal and exponent forms are
    // refused, while a quoted number and a leading plus are accepted.
    const Case longs[] = {{"0", true},           {"-2147483648", true}, {"2147483647", true},
                          {"2147483648", false}, {"3.0", false},        {"1e3", false},
                          {"x", false},          {"\"12\"", true},      {"+5", true}};
    // Unsigned refuses any minus sign, even on zero, and 4294967296, one past the 32-bit maximum.
    const Case unsigneds[] = {{"0", true},           {"4294967295", true}, {"4294967296", false},
                              {"-1", false},         {"-0", false},        {"2.5", false}};
    // Doubles accept exponent, leading-dot, nan and infinity forms in any case; hex text, trailing
    // spaces and words such as "true" are refused.
    const Case doubles[] = {{"3", true},    {"-1e-3", true},  {".5", true},   {"nan", true},
                            {"inf", true},  {"-inf", true},   {"NaN", true},  {"abc", false},
                            {"\"0x10\"", false}, {"\"1.5 \"", false}, {"true", false}};
    // Each case parses "<flag> <value>" alone; success must match ok, and a refusal must write
    // exactly one error.
    auto check = [](const char* flag, const Case& c) {
        std::string text = std::string(flag) + " " + c.text;
        MStatus status;
        std::vector<std::string> errors = errorsDuring([&] {
            MArgParser parser(layerLikeSyntax(), line(text.c_str()), &status);
        });
        EXPECT_EQ(static_cast<bool>(status), c.ok) << text;
        EXPECT_EQ(errors.size(), c.ok ? 0u : 1u) << text;
    };
    for (const Case& c : booleans)
        check("-enabled", c);
    for (const Case& c : longs)
        check("-id", c);
    for (const Case& c : unsigneds)
        check("-md", c);
    for (const Case& c : doubles)
        check("-o", c);

    // "-inf" right after -p is its first double, not a flag, because -p still needs arguments;
    // 1e300 comes back exact.
    MArgParser parser(layerLikeSyntax(), line("-o nan -p -inf 2 1e300"));
    double value = 0;
    // The returned statuses are ignored here; only the stored values are checked.
    parser.getFlagArgument("-o", 0, value);
    EXPECT_TRUE(std::isnan(value));
    parser.getFlagArgument("-p", 0, value);
    EXPECT_EQ(value, -INFINITY);
    parser.getFlagArgument("-p", 2, value);
    EXPECT_EQ(value, 1e300);
}

TEST(ArgParsing, EachRefusalGivesOneErrorAndAnEmptyParser)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // "-n -ll" shows that a flag name ends the arguments rather than being taken as a string, "-n
    // a -name b" counts both names as one flag given twice, and in "obj -zz" and "-ll -q obj -e"
    // the unknown flag and the mode clash are reported in place of the order error.
    const Case cases[] = {
        {"-zz", "unknown flag -zz"},
        {"-n", "flag -n needs an argument"},
        {"-n -ll", "flag -n needs an argument"},
        {"-p 1 2", "flag -p needs 3 arguments"},
        {"-id x", "flag -id needs an integer, not \"x\""},
        {"-md -1", "flag -md needs an unsigned integer, not \"-1\""},
        {"-n {\"a\"}", "flag -n needs a string, not a list"},
        {"-n a -name b", "flag -name can be given only once"},
        {"-q -e", "query and edit cannot be combined"},
        {"obj -n x", "flag -n must come before the objects"},
        {"obj -zz", "unknown flag -zz"},
        {"obj {\"a\"}", "objects must be names, not a list"},
        {"-ll -q obj -e", "query and edit cannot be combined"},
    };
    for (const Case& c : cases) {
        MStatus status;
        bool anyFlagSet = true;
        std::vector<std::string> errors = errorsDuring([&] {
            MArgParser parser(layerLikeSyntax(), line(c.text), &status);
            // A refused parse must keep nothing, not even flags or objects that appear before the
            // bad token, such as -ll in the last case.
            anyFlagSet = parser.isFlagSet("-n") || parser.isFlagSet("-ll") || parser.isQuery() ||
                         !objects(parser).empty();
        });
        EXPECT_EQ(status, MStatus::kInvalidParameter) << c.text;
        EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.text;
        EXPECT_FALSE(anyFlagSet) << c.text;
    }
}

TEST(ArgParsing, ModesObjectCountsAndPositionalArguments)
{
    struct Case {
        MSyntax syntax;
        const char* text;
        const char* error; // null: parses
    };
    // plain has no modes, so "-e" is free for a user flag and "-q" is just an unknown flag.
    MSyntax plain;
    plain.addFlag("-e", "-enabled", MSyntax::kBoolean);
    // Copying plain and then enabling query keeps -e as a user flag; enabling succeeds because -e
    // and -enabled are not query names.
    MSyntax eWithQuery = plain;
    eWithQuery.enableQuery();
    // queryOnly has query but not edit, and no flag named -e, so "-e on" is refused as an edit
    // request rather than as an unknown flag.
    MSyntax queryOnly;
    queryOnly.addFlag("-en", "-enabled", MSyntax::kBoolean);
    queryOnly.enableQuery();
    MSyntax oneObject;
    // Exactly one object: the minimum and the maximum are both 1.
    oneObject.setObjectType(MSyntax::kStringObjects, 1, 1);
    MSyntax positional;
    // Two positional arguments, a long then a double, with -f allowed only before them; "3 -2"
    // reads -2 as the double, and error messages number the arguments from 1.
    positional.addArg(MSyntax::kLong);
    positional.addArg(MSyntax::kDouble);
    positional.addFlag("-f", "-flag");

    const Case cases[] = {
        {plain, "-e on", nullptr}, // no modes: "-e" is the user flag
        {plain, "-q", "unknown flag -q"},
        {queryOnly, "-q -enabled", nullptr},
        {queryOnly, "-e on", "the command has no edit mode"},
        {eWithQuery, "-q -e", nullptr}, // edit mode is off: "-e" is the user flag
        {eWithQuery, "-e on", nullptr},
        {plain, "x", "unexpected argument \"x\""},
        {oneObject, "a", nullptr},
        {oneObject, "", "needs at least 1 object, got 0"},
        {oneObject, "a b", "takes at most 1 object, got 2"},
        {positional, "-f 3 0.5", nullptr},
        {positional, "3 -2", nullptr},
        {positional, "3", "needs 2 arguments, got 1"},
        {positional, "x 0.5", "argument 1 needs an integer, not \"x\""},
        {positional, "3 -f", "flag -f must come before the arguments"},
        {positional, "3 0.5 7", "unexpected argument \"7\""},
    };
    for (const Case& c : cases) {
        MStatus status;
        std::vector<std::string> errors = errorsDuring([&] {
            MArgParser parser(c.syntax, line(c.text), &status);
        });
        if (c.error) {
            EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.text;
            EXPECT_FALSE(status) << c.text;
        } else {
            EXPECT_TRUE(errors.empty()) << c.text;
            EXPECT_TRUE(status) << c.text;
        }
    }

    // getCommandArgument counts from 0, and a position past the declared arguments reads as
    // kFailure.
    MArgParser parser(positional, line("3 -2"));
    int first = 0;
    double second = 0;
    EXPECT_TRUE(parser.getCommandArgument(0, first));
    EXPECT_TRUE(parser.getCommandArgument(1, second));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, -2.0);
    EXPECT_EQ(parser.getCommandArgument(2, first), MStatus::kFailure);
}

TEST(ArgParsing, MultiUseFlags)
{
    // -lv is given once by each name; both count as uses of the one multi-use flag, numbered 0 and
    // 1 in order of appearance.
    MArgParser parser(layerLikeSyntax(), line("-lv a.vtx[1] -lockVertex b -rrw true"));
    ASSERT_EQ(parser.numberOfFlagUses("-lv"), 2u);
    MArgList use;
    // getFlagArgumentList returns the arguments of one use only, here the single item "b" of the
    // second use.
    ASSERT_TRUE(parser.getFlagArgumentList("-lockVertex", 1, use));
    EXPECT_EQ(use.length(), 1u);
    EXPECT_EQ(use.asString(0), "b");
    ASSERT_TRUE(parser.getFlagArgumentList("-lv", 0, use));
    EXPECT_EQ(use.asString(0), "a.vtx[1]");
    EXPECT_EQ(parser.getFlagArgumentList("-lv", 2, use), MStatus::kFailure);
    EXPECT_TRUE(parser.isFlagSet("-redistributeRemovedWeight"));

    MArgParser longName(layerLikeSyntax(), line("-redistributeRemovedWeight false"));
    bool redistribute = true;
    EXPECT_TRUE(longName.getFlagArgument("-rrw", 0, redistribute));
    EXPECT_FALSE(redistribute);
}

TEST(ArgParsing, SyntaxRefusesDashlessAndBuiltinNames)
{
    {
        MSyntax syntax;
        // Both names must start with a dash and have something after it; the valid pair then adds
        // normally.
        EXPECT_EQ(syntax.addFlag("rrw", "-redistributeRemovedWeight"), MStatus::kInvalidParameter);
        EXPECT_EQ(syntax.addFlag("-rrw", "redistributeRemovedWeight"), MStatus::kInvalidParameter);
        EXPECT_EQ(syntax.addFlag("-", "-dash"), MStatus::kInvalidParameter);
        EXPECT_TRUE(syntax.addFlag("-rrw", "-redistributeRemovedWeight"));
    }
    // Once a mode is enabled, a user flag may not take one of its names.
    struct Case {
        bool edit; // else query
        const char* shortName;
        const char* longName;
    };
    // The first edit pair clashes on its short name and the second on its long name; the query
    // pairs do the same for query.
    const Case clashes[] = {
        {true, "-e", "-enabled"}, {true, "-en", "-edit"}, {false, "-q", "-quiet"}, {false, "-qu", "-query"},
    };
    for (const Case& c : clashes) {
        SCOPED_TRACE(c.shortName);
        MSyntax syntax;
        // The conditional enables edit for the edit cases and query for the rest, before any flag
        // is added.
        c.edit ? syntax.enableEdit() : syntax.enableQuery();
        EXPECT_EQ(syntax.addFlag(c.shortName, c.longName, MSyntax::kBoolean), MStatus::kFailure);
        // The other mode's names stay free.
        EXPECT_TRUE(syntax.addFlag(c.edit ? "-q" : "-e", c.edit ? "-quiet" : "-enabled"));
    }
    // Enabling a mode after such a flag fails: the mode stays off and an error says why.
    for (const Case& c : clashes) {
        SCOPED_TRACE(c.shortName);
        MSyntax syntax;
        // Here the flag comes first, so it is enabling the mode that fails.
        ASSERT_TRUE(syntax.addFlag(c.shortName, c.longName, MSyntax::kBoolean));
        const std::vector<std::string> errors = errorsDuring([&] {
            c.edit ? syntax.enableEdit() : syntax.enableQuery();
        });
        EXPECT_EQ(errors, std::vector<std::string>{std::string("cannot enable ") + (c.edit ? "edit" : "query") +
                                                   " mode: flag " + c.shortName + " uses its name"});
        // Neither mode is on afterwards, so "-edit" or "-query" is not read as a mode request.
        MArgParser parser(syntax, line(c.edit ? "-edit" : "-query"));
        EXPECT_FALSE(parser.isEdit());
        EXPECT_FALSE(parser.isQuery());
    }
}

TEST(ArgParsing, SyntaxRefusesDuplicateNames)
{
    MSyntax syntax;
    EXPECT_TRUE(syntax.addFlag("-n", "-name", MSyntax::kString));
    // Short and long names share one namespace: "-n" and "-name" are each refused again, even
    // "-name" used as a short name.
    EXPECT_FALSE(syntax.addFlag("-n", "-other"));
    EXPECT_FALSE(syntax.addFlag("-x", "-name"));
    EXPECT_FALSE(syntax.addFlag("-name", "-y"));
    EXPECT_FALSE(syntax.makeFlagMultiUse("-zz"));
    // A minimum above the maximum is refused.
    EXPECT_FALSE(syntax.setObjectType(MSyntax::kStringObjects, 2, 1));
    // The refused flags were not added.
    MStatus status;
    // "-x" is unknown because the refused addFlag left nothing behind.
    MArgParser parser(syntax, line("-x"), &status);
    EXPECT_FALSE(status);
}

TEST(ArgList, ConversionsAndLists)
{
    // Ten tokens: seven plain values, then lists at index 7, 8 and 9, the last one empty.
    MArgList args = line("3 3.5 -2 nan off word \"text\" {\"a\", 1, b} {1, 2, x} {}");
    MStatus status;
    EXPECT_EQ(args.length(), 10u);
    EXPECT_EQ(args.asInt(0, &status), 3);
    EXPECT_TRUE(status);
    // 3.5 does not read as an int; there is no truncation.
    args.asInt(1, &status);
    EXPECT_FALSE(status);
    EXPECT_EQ(args.asDouble(1), 3.5);
    EXPECT_EQ(args.asInt(2), -2);
    EXPECT_TRUE(std::isnan(args.asDouble(3)));
    EXPECT_FALSE(args.asBool(4, &status));
    EXPECT_TRUE(status);
    EXPECT_EQ(args.asString(5), "word");
    EXPECT_EQ(args.asString(6), "text");
    // A list does not read as a single string.
    args.asString(7, &status);
    EXPECT_FALSE(status);
    args.asInt(99, &status);
    EXPECT_FALSE(status);

    unsigned int index = 7;
    // A list read takes its index by reference and moves it past the list on success, 7 to 8; list
    // items come back as text, so 1 becomes "1".
    MStringArray strings = args.asStringArray(index, &status);
    EXPECT_TRUE(status);
    EXPECT_EQ(index, 8u);
    ASSERT_EQ(strings.length(), 3u);
    EXPECT_EQ(strings[0], "a");
    EXPECT_EQ(strings[1], "1");
    EXPECT_EQ(strings[2], "b");

    // One bad item fails the whole list: the array is empty and the index stays at 8.
    MIntArray ints = args.asIntArray(index, &status); // "x" is not an integer
    EXPECT_FALSE(status);
    EXPECT_EQ(index, 8u);
    EXPECT_EQ(ints.length(), 0u);

    // The empty list reads as an empty array with success and still advances the index, 9 to 10.
    index = 9;
    EXPECT_EQ(args.asStringArray(index, &status).length(), 0u);
    EXPECT_TRUE(status);
    EXPECT_EQ(index, 10u);

    index = 6; // not a list
    args.asStringArray(index, &status);
    EXPECT_FALSE(status);
    EXPECT_EQ(index, 6u);

    // flagIndex finds an unquoted word even without a leading dash.
    EXPECT_EQ(args.flagIndex("word"), 5u);
    EXPECT_EQ(args.flagIndex("-x", "text"), MArgList::kInvalidArgIndex); // strings are never flags
}

TEST(ArgList, AddedArgumentsKeepTheirTypes)
{
    MArgList args;
    // addArg records a type with each value: a string does not read as a bool, true reads as int
    // 1, and 0.1 reads back as the text "0.1".
    args.addArg("literal");
    args.addArg(true);
    args.addArg(7);
    args.addArg(0.1);
    EXPECT_EQ(args.asString(0), "literal");
    MStatus status;
    args.asBool(0, &status);
    EXPECT_FALSE(status);
    EXPECT_TRUE(args.asBool(1));
    EXPECT_EQ(args.asInt(1), 1);
    EXPECT_EQ(args.asInt(2), 7);
    EXPECT_EQ(args.asDouble(3), 0.1);
    EXPECT_EQ(args.asString(3), "0.1");
}

TEST(ArgList, MalformedTextIsRefused)
{
    MStatus status;
    // An unclosed quote or a ";" refuses the whole text with an empty list, while empty text is
    // valid and gives no arguments.
    EXPECT_EQ(host::argList("a \"open", &status).length(), 0u);
    EXPECT_FALSE(status);
    EXPECT_EQ(host::argList("a; b", &status).length(), 0u);
    EXPECT_FALSE(status);
    EXPECT_EQ(host::argList("", &status).length(), 0u);
    EXPECT_TRUE(status);
}

TEST(ArgDatabase, ObjectsResolveOrComeFromTheSelection)
{
    // A fresh scene holds group1 and joint1 so names resolve; useSelectionAsDefault with a minimum
    // of 1 object makes the active selection the fallback.
    host::newScene();
    host::createTransform("group1");
    MObject joint = host::createJoint("joint1");
    MSyntax syntax;
    syntax.addFlag("-lv", "-lockVertex", MSyntax::kSelectionItem);
    syntax.setObjectType(MSyntax::kSelectionList, 1);
    syntax.useSelectionAsDefault(true);

    MStatus status;
    // joint1 right after -lv is that flag's item; group1 and joint1 after it are the objects.
    MArgDatabase given(syntax, line("-lv joint1 group1 joint1"), &status);
    ASSERT_TRUE(status);
    MSelectionList objects;
    given.getObjects(objects);
    EXPECT_EQ(objects.length(), 2u); // an item named twice is listed once
    MSelectionList item;
    EXPECT_TRUE(given.getFlagArgument("-lv", 0, item));
    EXPECT_TRUE(item.hasItem(joint));

    // A name that matches nothing fails the whole parse with one error.
    std::vector<std::string> errors = errorsDuring([&] {
        // An unresolvable object name fails the whole parse, so even -lv, whose own item resolves,
        // is not set.
        MArgDatabase missing(syntax, line("-lv joint1 group1 nowhere"), &status);
        EXPECT_FALSE(missing.isFlagSet("-lv"));
    });
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    EXPECT_EQ(errors, std::vector<std::string>{"no object matches name nowhere"});

    // A selection item argument is resolved only when asked for, so a bad one fails there.
    MArgDatabase badItem(syntax, line("-lv nowhere group1"), &status);
    ASSERT_TRUE(status);
    EXPECT_EQ(badItem.getFlagArgument("-lv", 0, item), MStatus::kInvalidParameter);

    // No names: the active selection, which must meet the minimum.
    host::setActiveSelection(MStringArray(1, "joint1"));
    // With no names on the line, the objects come from the active selection.
    MArgDatabase selected(syntax, line(""), &status);
    ASSERT_TRUE(status);
    selected.getObjects(objects);
    ASSERT_EQ(objects.length(), 1u);
    MObject node;
    objects.getDependNode(0, node);
    EXPECT_EQ(node, joint);

    host::setActiveSelection(MSelectionList());
    errors = errorsDuring([&] { MArgDatabase empty(syntax, line(""), &status); });
    // With nothing selected the minimum is not met, and the error counts both what was given and
    // what was selected.
    EXPECT_EQ(status, MStatus::kInvalidParameter);
    EXPECT_EQ(errors, std::vector<std::string>{
                          "needs at least 1 object (none given, 0 objects selected)"});
    // Reset so later tests start from an empty scene.
    host::newScene();
}
