/*
 * Tests the host's MString. Numbers are turned into text, either by set or by appending. Raw bytes
 * are kept with an explicit length. The tests also cover comparison, in-place case change,
 * splitting that drops empty parts, and integer and double parsing. Finally they check ^N-style
 * formatting, substrings and searches. The parts helper turns split output into std::string
 * vectors for comparison.
 */
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> parts(const char* text, char separator)
{
    MStringArray array;
    MString(text).split(separator, array);
    std::vector<std::string> out;
    for (unsigned int i = 0; i < array.length(); ++i)
        out.push_back(array[i].asChar());
    return out;
}

} // namespace

// Values print with up to 15 significant digits: 1/3 gives fifteen threes, 1e15 switches to
// exponent form, and -0.0 prints as "0".
TEST(MString, NumbersBecomePlainDigitsOrShortestText)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {10, "10"},       {8, "8"},         {-1, "-1"},      {0, "0"},
        {-0.0, "0"},      {0.25, "0.25"},   {0.1, "0.1"},    {1.0 / 3, "0.333333333333333"},
        {123456789012345, "123456789012345"}, {1e15, "1e+15"}, {2.5e-7, "2.5e-07"},
    };
    for (const Case& c : cases) {
        MString viaSet;
        viaSet.set(c.value);
        EXPECT_EQ(std::string(viaSet.asChar()), c.text) << c.value;
        MString appended;
        appended += c.value;
        EXPECT_EQ(std::string(appended.asChar()), c.text) << c.value;
    }
    MString fixed;
    // The second argument fixes the digits after the point, so 2.0 with 3 gives "2.000".
    fixed.set(2.0, 3);
    EXPECT_EQ(fixed, "2.000");
}

TEST(MString, ConcatenatesTextAndNumbers)
{
    MString id = MString("-id ") + 7;
    EXPECT_EQ(id, "-id 7");
    EXPECT_EQ("a" + MString("b") + "c", "abc");
    // Each number is appended as text in turn: "x" then "2.5", "3" and "0.5" give "x2.530.5".
    EXPECT_EQ(MString("x") + 2.5 + 3u + 0.5f, "x2.530.5");
    MString s;
    s += "n=";
    s += -4;
    s += MString("/");
    s += 4294967295u;
    EXPECT_EQ(s, "n=-4/4294967295");
    std::ostringstream out;
    out << s;
    EXPECT_EQ(out.str(), "n=-4/4294967295");
}

TEST(MString, KeepsRawBytesAndComparesExactly)
{
    const char bytes[] = "layer\x01\xff!";
    // The given length keeps all 7 bytes, including non-printing ones, instead of stopping at any
    // special byte.
    MString raw(bytes, 7);
    EXPECT_EQ(raw.length(), 7u);
    EXPECT_EQ(std::string(raw.asChar(), raw.length()), std::string(bytes, 7));
    // A zero or negative length, or a null pointer, yields an empty string.
    EXPECT_EQ(MString("abc", 0), "");
    EXPECT_EQ(MString("abc", -2), "");
    EXPECT_EQ(MString(nullptr), "");

    EXPECT_TRUE(MString("mask") == "mask");
    EXPECT_TRUE("mask" != MString("Mask"));
    EXPECT_TRUE(MString("ab") < MString("b"));
    EXPECT_EQ(MString("Y").toLowerCase(), "y");
    EXPECT_EQ(MString("MiXeD 1").toLowerCase(), "mixed 1");
    // As in Maya, the case changes in place and the string itself is returned.
    MString text("MiXeD 1");
    EXPECT_EQ(&text.toUpperCase(), &text);
    EXPECT_EQ(text, "MIXED 1");
    EXPECT_EQ(&text.toLowerCase(), &text);
    EXPECT_EQ(text, "mixed 1");
}

TEST(MString, SplitDropsEmptyParts)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(parts("1,2,3", ','), (V{"1", "2", "3"}));
    EXPECT_EQ(parts("1,,2", ','), (V{"1", "2"}));
    EXPECT_EQ(parts(",a,", ','), (V{"a"}));
    EXPECT_EQ(parts("", ','), V{});
    EXPECT_EQ(parts(",,", ','), V{});
    EXPECT_EQ(parts("root/child", '/'), (V{"root", "child"}));
    EXPECT_EQ(parts("no separator", ','), (V{"no separator"}));

    MStringArray reused(2, MString("old"));
    // Split replaces the array's old contents rather than appending to them.
    MString("x").split(',', reused);
    ASSERT_EQ(reused.length(), 1u);
    EXPECT_EQ(reused[0], "x");
}

TEST(MString, IsIntAcceptsBlanksAndOneSignOnly)
{
    struct Case {
        const char* text;
        bool isInt;
        int asInt;
    } cases[] = {
        {"12", true, 12},        {" -2 ", true, -2},      {"+7", true, 7},
        {"\t5\n", true, 5},      {"", false, 0},          {"  ", false, 0},
        {"-", false, 0},         {"+-1", false, 0},       {"1.5", false, 1},
        {"3x", false, 3},        {"x3", false, 0},        {"- 1", false, 0},
        {"1 2", false, 1},       {"2147483647", true, 2147483647},
        {"2147483648", false, 2147483647},  {"-2147483649", false, -2147483647 - 1},
    };
    // isInt allows surrounding blanks and one sign only. asInt still reads a leading number and
    // clamps overflow, so "2147483648" gives 2147483647 with isInt false.
    for (const Case& c : cases) {
        EXPECT_EQ(MString(c.text).isInt(), c.isInt) << '"' << c.text << '"';
        EXPECT_EQ(MString(c.text).asInt(), c.asInt) << '"' << c.text << '"';
    }
}

TEST(MString, AsDoubleReadsTheLongestNumericPrefix)
{
    struct Case {
        const char* text;
        double value;
        bool isDouble;
    } cases[] = {
        {"0.5", 0.5, true}, {" -2.5e1 ", -25, true}, {"3", 3, true},   {"1.5abc", 1.5, false},
        {"abc", 0, false},  {"", 0, false},          {".5", 0.5, true}, {"1e", 1, false},
    };
    for (const Case& c : cases) {
        // "1e" reads as 1 because an exponent without digits is not part of the prefix; isDouble
        // is true only when the whole text, blanks aside, is a number.
        EXPECT_DOUBLE_EQ(MString(c.text).asDouble(), c.value) << '"' << c.text << '"';
        EXPECT_EQ(MString(c.text).isDouble(), c.isDouble) << '"' << c.text << '"';
    }
    EXPECT_FLOAT_EQ(MString("0.1").asFloat(), 0.1f);
    // A negative text converts to 0 as unsigned.
    EXPECT_EQ(MString("-3").asUnsigned(), 0u);
    EXPECT_EQ(MString("42").asUnsigned(), 42u);
}

TEST(MString, FormatReplacesNumberedArguments)
{
    MString text;
    text.format("layer ^1s has ^2s, again ^1s", "A", "B");
    EXPECT_EQ(text, "layer A has B, again A");

    // "^10s" is read as argument ten, not as argument one followed by "0s", giving "ten-9-3".
    text.format("^10s-^9s-^3s", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten");
    EXPECT_EQ(text, "ten-9-3");

    // ^0, a non-digit, a number without "s", and a lone "^" are all left as written.
    text.format("^0s ^x ^1 ^", "a");
    EXPECT_EQ(text, "^0s ^x ^1 ^");

    MString self("<^1s>");
    // Formatting with the string itself as the template still works.
    self.format(self, "in");
    EXPECT_EQ(self, "<in>");
}

TEST(MString, SubstringAndSearch)
{
    MString s("abcdef");
    EXPECT_EQ(s.substring(1, 3), "bcd");
    EXPECT_EQ(s.substring(4, 99), "ef");
    // A start past the end index gives an empty string.
    EXPECT_EQ(s.substring(3, 2), "");
    EXPECT_EQ(s.indexW('d'), 3);
    EXPECT_EQ(s.indexW('z'), -1);
    EXPECT_EQ(s.indexW(MString("cd")), 2);
    // numChars counts 5 for these 6 bytes, so the multi-byte sequence counts as one character.
    EXPECT_EQ(MString("h\xc3\xa9llo").numChars(), 5u);
}
