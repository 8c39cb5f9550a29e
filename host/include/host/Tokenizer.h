#pragma once
// The tokenizer of the script language: a pure function from script text to statements.
// A statement is one command line, ended by ';' or a line end (a /* */ comment does not end it).
// A malformed statement carries the first error with its position; tokenizing goes on at the next
// line, so one bad line costs only that statement.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class TokenKind {
    Flag,   // '-' then a letter: "-name"
    Number, // "3", "-2", "0.5", "1e-3", as written
    String, // double-quoted; text holds the unescaped bytes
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
};

struct Statement {
    std::vector<Token> tokens;       // never empty when there is no error
    int line = 0;                    // where the statement starts
    std::optional<TokenError> error; // set when the statement is malformed
};

// Scripts end a statement at ';' or a line end. Scene files end statements at ';' only: line ends
// are blanks there (lists may span lines), a malformed statement costs the text up to the next
// ';', and a last statement that the text ends before its ';' is malformed (a cut-off file).
enum class StatementEnds { AtLineEnd, AtSemicolon };

std::vector<Statement> tokenize(std::string_view text, StatementEnds ends = StatementEnds::AtLineEnd);

// "line 3, column 7: unterminated string".
std::string describe(const TokenError& error);

} // namespace host
