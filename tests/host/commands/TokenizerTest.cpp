/*
 * Tests of three host functions: tokenize splits text into statements, each holding typed tokens
 * or one error. shownText quotes outside text for messages, and continuesOnNextLine tells whether
 * typed text needs another line. picture renders a statement's tokens compactly; pictures maps
 * each statement to that picture or to "ERROR " plus host::describe of its error, so each case is
 * a text and its expected lines. pictures defaults to AtSemicolonOrEnd, where the last statement
 * may end at the text's end. AtSemicolon, used for scripts and scene files, treats a text ending
 * before a ';' as cut off.
 */
#include <host/Tokenizer.h>

#include "commands/ShownText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using host::Statement;
using host::Token;
using host::TokenKind;
using host::tokenize;

namespace {

// "F:-n W:pCube1 N:3 S:a b L[S:x,N:1]" — a compact picture of one statement's tokens.
std::string picture(const std::vector<Token>& tokens)
{
    // Tokens are joined by single spaces, each shown as its kind letter and its text.
    std::string out;
    for (const Token& token : tokens) {
        if (!out.empty())
            out += ' ';
        switch (token.kind) {
        case TokenKind::Flag: out += "F:" + token.text; break;
        case TokenKind::Number: out += "N:" + token.text; break;
        case TokenKind::String: out += "S:" + token.text; break;
        case TokenKind::Word: out += "W:" + token.text; break;
        // List items are pictured by a recursive call whose spaces become commas. The tokenizer
        // refuses lists inside lists, so one level of nesting is enough.
        case TokenKind::List: {
            out += "L[";
            std::string items = picture(token.items);
            for (char& c : items)
                if (c == ' ')
                    c = ',';
            out += items + "]";
            break;
        }
        }
    }
    return out;
}

std::vector<std::string> pictures(const std::string& text,
                                  host::StatementEnds ends = host::StatementEnds::AtSemicolonOrEnd)
{
    std::vector<std::string> out;
    // A statement carries either an error or tokens; when the error is set its tokens are not
    // pictured.
    for (const Statement& statement : tokenize(text, ends))
        out.push_back(statement.error ? "ERROR " + host::describe(*statement.error)
                                      : picture(statement.tokens));
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(Tokenizer, TokenKindsAndStatementEnds)
{
    struct Case {
        const char* text;
        Lines expected;
    };
    // Here ";;" and blank lines make no statements, and a line end inside a statement is a blank,
    // so b and c join. Numbers take signs, leading dots and exponents. Dotted, bracketed, piped
    // and colon names stay one Word; "-2" after a flag is a Number, "nan" a Word. Comments vanish,
    // even across a ';'.
    const Case cases[] = {
        {"createNode transform -n foo;", {"W:createNode W:transform F:-n W:foo"}},
        {"a; b\nc", {"W:a", "W:b W:c"}},
        {";;\n\n  ;", {}},
        {"setAttr pCube1.tx -2.5 1e-3 .5 +4 -.25", {"W:setAttr W:pCube1.tx N:-2.5 N:1e-3 N:.5 N:+4 N:-.25"}},
        {"select pPlaneShape1.vtx[0:10] |group1|pCube1 ns:obj", {"W:select W:pPlaneShape1.vtx[0:10] W:|group1|pCube1 W:ns:obj"}},
        {"setAttr \".w\" -type \"a;b\"", {"W:setAttr S:.w F:-type S:a;b"}},
        {"x \"q\\\"uote\\\\back\\nline\"", {"W:x S:q\"uote\\back\nline"}},
        {"x \"tab\\there\\rreturn\"", {"W:x S:tab\there\rreturn"}},
        {"x {\"a\", \"b\"} {} { 1 , -2.5,w }", {"W:x L[S:a,S:b] L[] L[N:1,N:-2.5,W:w]"}},
        {"x // comment ; not a statement\ny", {"W:x W:y"}},
        {"x /* a ; b\n c */ y; z", {"W:x W:y", "W:z"}},
        {"x 1//c\ny/*c*/", {"W:x N:1 W:y"}},
        {"x\r\ny;\r\nz\r\n", {"W:x W:y", "W:z"}},
        {"vxSkinLayer -q -id -2 nan", {"W:vxSkinLayer F:-q F:-id N:-2 W:nan"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictures(c.text), c.expected) << c.text;
}

TEST(Tokenizer, MalformedTokensGiveOneErrorWithPositionAndSpareTheNextStatement)
{
    // A statement yields at most one error, the first found: "a 1.2.3 b" shows only the malformed
    // number though it also lacks its ';'.
    const auto script = host::StatementEnds::AtSemicolon;
    struct Case {
        const char* text;
        Lines expected;
    };
    // Lines and columns start at 1, and columns count bytes from the line start. In a "x\q" the
    // string starts at column 3, but the error points at the backslash, column 5. In "a {1 2}" the
    // stray 2 is at column 6.
    const Case cases[] = {
        {"a \"open\nb; c;", {"ERROR line 1, column 3: unterminated string", "W:c"}},
        {"a; b \"cut", {"W:a", "ERROR line 1, column 6: unterminated string: the text ends inside it (cut off?)"}},
        {"a \"x\\q\"; b;", {"ERROR line 1, column 5: unknown escape \"\\q\" in string", "W:b"}},
        {"a \"x\\", {"ERROR line 1, column 5: unknown escape \"\\\" in string"}},
        {"a 1.2.3 b", {"ERROR line 1, column 3: malformed number \"1.2.3\""}},
        {"a 12abc", {"ERROR line 1, column 3: malformed number \"12abc\""}},
        {"a foo-bar", {"ERROR line 1, column 3: malformed name \"foo-bar\""}},
        {"a \"s\"t", {"ERROR line 1, column 3: malformed string \"\\\"s\\\"t\""}},
        {"a foo\x01\xff" "bar", {"ERROR line 1, column 3: malformed name \"foo\\x01\\xffbar\""}},
        {"a -n= 3", {"ERROR line 1, column 3: malformed flag \"-n=\""}},
        {"ok;\nset $x = 3;", {"W:ok", "ERROR line 2, column 5: unexpected character '$'"}},
        {"a - b", {"ERROR line 1, column 3: unexpected character '-'"}},
        {"a {\"x\", \"y\"; b;", {"ERROR line 1, column 3: unterminated list", "W:b"}},
        // The ';' ends the statement, list or not.
        {"a {1; 2}", {"ERROR line 1, column 3: unterminated list", "ERROR line 1, column 7: malformed number \"2}\""}},
        {"a {1 2}", {"ERROR line 1, column 6: expected ',' or '}' in list, found '2'"}},
        {"a {1,}", {"ERROR line 1, column 6: unexpected character '}'"}},
        {"a {{1}}", {"ERROR line 1, column 4: lists inside lists are not supported"}},
        {"a {-n}", {"ERROR line 1, column 4: flag \"-n\" inside a list"}},
        {"a {1}x", {"ERROR line 1, column 6: unexpected character 'x' after list"}},
        {"a /* never closed\nb", {"ERROR line 1, column 3: unterminated comment"}},
        {"a \x01", {"ERROR line 1, column 3: unexpected character \\x01"}},
        {"a \xc3\xa9", {"ERROR line 1, column 3: unexpected character \\xc3"}},
        {"a , b", {"ERROR line 1, column 3: unexpected character ','"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictures(c.text, script), c.expected) << c.text;
}

TEST(Tokenizer, AHugeMalformedTokenIsShownClipped)
{
    // There are 100000 x's and then "-y"; the '-' makes the name malformed. The message keeps the
    // first kShownTextBytes bytes, then "..." and the full length of 100002 bytes.
    const std::string token = std::string(100000, 'x') + "-y";
    const std::vector<std::string> lines = pictures("a " + token);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR line 1, column 3: malformed name \"" + token.substr(0, host::kShownTextBytes) +
                            "...\" (100002 bytes)");
}

TEST(Tokenizer, KeepsPositionsAndStatementLines)
{
    std::vector<Statement> statements = tokenize("\n  a /* x\n */ -b \"c\";  d");
    ASSERT_EQ(statements.size(), 2u);
    const std::vector<Token>& first = statements[0].tokens;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(statements[0].line, 2);
    EXPECT_EQ(first[0].line, 2);
    EXPECT_EQ(first[0].column, 3);
    EXPECT_EQ(first[1].line, 3);
    EXPECT_EQ(first[1].column, 5);
    EXPECT_EQ(first[2].column, 8);
    EXPECT_EQ(statements[1].line, 3);
    EXPECT_EQ(statements[1].tokens[0].column, 14);
    // The statement's bytes, from its first token to its last.
    const std::string text = "\n  a /* x\n */ -b \"c\";  d";
    // begin and end are byte offsets into the text with end just past the last token. The span
    // therefore holds the inner comment and the closing quote, but not the ';'.
    EXPECT_EQ(text.substr(statements[0].begin, statements[0].end - statements[0].begin),
              "a /* x\n */ -b \"c\"");
    EXPECT_EQ(text.substr(statements[1].begin, statements[1].end - statements[1].begin), "d");
}

TEST(Tokenizer, StringsKeepEveryByteButNul)
{
    // Inside quotes, bytes above 0x7f, a tab, braces, ';' and "//" are all kept as string content.
    std::string text = "a \"\xc3\xa9\t{};//\"";
    std::vector<Statement> statements = tokenize(text);
    ASSERT_EQ(statements.size(), 1u);
    ASSERT_FALSE(statements[0].error);
    EXPECT_EQ(statements[0].tokens[1].text, "\xc3\xa9\t{};//");

    // Names and values end at a NUL, so a NUL inside a string would silently cut it.
    std::string withNul("a \"x\0y\"; b", 10);
    // The explicit length of 10 keeps the NUL in withNul. The error points at column 5, where the
    // NUL is, and b after the ';' still parses.
    EXPECT_EQ(pictures(withNul), (Lines{"ERROR line 1, column 5: NUL byte in string", "W:b"}));
}

TEST(Tokenizer, ScriptsAndSceneFilesEndStatementsAtSemicolonsOnly)
{
    // In this mode line ends never end a statement, and a text whose last statement lacks its ';'
    // is reported as cut off.
    const auto scene = host::StatementEnds::AtSemicolon;
    struct Case {
        const char* text;
        Lines expected;
    };
    const Case cases[] = {
        // One statement over three lines: the line ends are blanks.
        {"vxSkinLayer -removeLayer\n    -id 1\n    strip;\nnext;",
         {"W:vxSkinLayer F:-removeLayer F:-id N:1 W:strip", "W:next"}},
        {"setAttr \".a\"\n\t1 2; // note\nnext {\"x\",\n \"y\"};", {"W:setAttr S:.a N:1 N:2", "W:next L[S:x,S:y]"}},
        // A malformed statement costs the text up to its ';', not the next statement.
        {"a 1x\n 2; b 3;", {"ERROR line 1, column 3: malformed number \"1x\"", "W:b N:3"}},
        // A text that ends before the ';' was cut off.
        {"a 1;\nb 2", {"W:a N:1", "ERROR line 2, column 4: the text ends before this statement's ';' (cut off?)"}},
        {"a 1;\n// the end\n", {"W:a N:1"}},
        // Cut inside a string of a list that spans lines: the error names the string's line.
        {"a 1;\nb {\"x\",\n \"cu", {"W:a N:1", "ERROR line 3, column 2: unterminated string: the text ends inside it (cut off?)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictures(c.text, scene), c.expected) << c.text;
}

// Text from outside as messages quote it: escaped bytes, and a long text clipped to its front.
TEST(ShownText, EscapesWhatALineCannotCarryAndClipsALongText)
{
    // front is exactly kShownTextBytes long, the longest text shown whole; one more byte gets it
    // clipped with "..." and the total count.
    const std::string front(host::kShownTextBytes, 'a');
    struct Case {
        std::string text;
        bool quoted;
        std::string shown;
    };
    // The quoted form escapes the quote and the backslash while the unquoted form keeps them. Tab
    // and newline become \t and \n, other control bytes and 0x7f become \x plus two hex digits. In
    // the last case the text is kShownTextBytes + 2 bytes. A two-byte character would cross the
    // clip point, so it is dropped and only front.substr(1) is shown.
    const Case cases[] = {
        {"plain", true, "\"plain\""},
        {"plain", false, "plain"},
        {"", true, "\"\""},
        {"a\"b\\c", true, "\"a\\\"b\\\\c\""},
        {"a\"b\\c", false, "a\"b\\c"},
        {"tab\tline\nend", true, "\"tab\\tline\\nend\""},
        {std::string("nul\0bell\a del\x7f", sizeof "nul\0bell\a del\x7f" - 1), true, "\"nul\\x00bell\\x07 del\\x7f\""},
        // Well-formed UTF-8 stays; a stray continuation, a cut character, an overlong form and
        // a surrogate are bytes.
        {"caf\xc3\xa9", true, "\"caf\xc3\xa9\""},
        {"\x80x\xc3", true, "\"\\x80x\\xc3\""},
        {"\xc0\xaf \xed\xa0\x80", true, "\"\\xc0\\xaf \\xed\\xa0\\x80\""},
        {front, true, "\"" + front + "\""},
        {front + "b", true, "\"" + front + "...\" (" + std::to_string(front.size() + 1) + " bytes)"},
        {std::string(100000, '1'), false, std::string(host::kShownTextBytes, '1') + "... (100000 bytes)"},
        // A character that would straddle the clip is left out whole.
        {front.substr(1) + "\xc3\xa9z", true, "\"" + front.substr(1) + "...\" (" +
                                                  std::to_string(front.size() + 2) + " bytes)"},
    };
    // Clipping the text to 40 bytes keeps the failure message short for the 100000-byte case.
    for (const Case& c : cases)
        EXPECT_EQ(host::shownText(c.text, c.quoted), c.shown) << c.text.substr(0, 40);
}

TEST(Tokenizer, TypedTextEndsItsLastStatementAtItsEnd)
{
    struct Case {
        const char* text;
        Lines expected;
    };
    // With the text's end as a statement end, a final statement needs no ';', and a string or a
    // list may span a line end.
    const Case cases[] = {
        {"a -n x", {"W:a F:-n W:x"}},
        {"a; b 1", {"W:a", "W:b N:1"}},
        // A typed line that stopped inside a string, went on, and closed it.
        {"a \"two\nlines\"", {"W:a S:two\nlines"}},
        {"a {1,\n 2}", {"W:a L[N:1,N:2]"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictures(c.text), c.expected) << c.text;
}

TEST(Tokenizer, TypedTextGoesOnOnTheNextLineOnlyInsideAStringAListOrAComment)
{
    struct Case {
        const char* text;
        bool goesOn;
    };
    // Only text ending inside an open string, list or block comment goes on. A // comment ends at
    // the line, so a quote inside it opens nothing. In "a {1; b" the ';' makes an error before the
    // end, so the line runs. "a {1; b \"x" ends inside a string of the next statement, so it goes
    // on.
    const Case cases[] = {
        {"a \"open", true},
        {"a \"two\nlines", true},
        {"a {1,", true},
        {"a {", true},
        {"a /* note", true},
        {"a", false},
        {"a \"closed\"", false},
        {"", false},
        {"a // note \"", false},
        // Malformed before the end: the line runs and shows its error.
        {"a {1; b", false},
        {"a {1; b \"x", true},
        {"a 1x \"open", false},
        {"a \"x\\q", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::continuesOnNextLine(c.text), c.goesOn) << c.text;
}
