#pragma once
// The tokenizer of the script language: a pure function from script text to statements.
// As in MEL, a statement ends at ';' and a line end is a blank, so one statement may span lines.
// A malformed statement carries the first error with its position; tokenizing goes on after the
// next ';', so one bad statement costs only itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class TokenKind {
    Flag,   // '-' then a letter: "-name"
    Number, // "3", "-2", "0.5", "1e-3", as written
    String, // double-quoted; text holds the unescaped bytes (MEL's \" \\ \n \t \r)
    Word,   // bare names: nodes, plugs, paths, components ("pPlaneShape1.vtx[0:10]")
    List,   // { item, item, ... } of numbers, strings or words
};

struct Token {
    TokenKind kind = TokenKind::Word;
    std::string text;         // empty for a list
    std::vector<Token> items; // the items of a list
    int line = 0;             // 1-based position of the token's first byte
    int column = 0;
};

struct TokenError {
    int line = 0;
    int column = 0;
    std::string message;
    // The text ended inside a string, a list or a /* */ comment: typed text that goes on.
    bool open = false;
};

struct Statement {
    std::vector<Token> tokens;       // never empty when there is no error
    int line = 0;                    // where the statement starts
    std::optional<TokenError> error; // set when the statement is malformed
    // The bytes of the text from the first token's start to the last token's end.
    size_t begin = 0;
    size_t end = 0;
};

// Script and scene files: a last statement that the text ends before its ';' is malformed (a
// cut-off file). Typed text (a line at the terminal, MGlobal::executeCommand): the end of the text
// also ends a statement, and a string goes on over a line end, which it keeps.
enum class StatementEnds { AtSemicolon, AtSemicolonOrEnd };

std::vector<Statement> tokenize(std::string_view text,
                                StatementEnds ends = StatementEnds::AtSemicolonOrEnd);

// Whether typed text stops inside a string, a list or a /* */ comment, so that the next line
// belongs to the same statement.
bool continuesOnNextLine(std::string_view typed);

// "line 3, column 7: unterminated string".
std::string describe(const TokenError& error);

} // namespace host
