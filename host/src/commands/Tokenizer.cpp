/*
 * Splits script text into statements of tokens, keeping each position as a line and column. Reader
 * walks the text once: between tokens it skips blanks and comments, a ';' closes a statement, and
 * readToken chooses string, list, flag, number or word from the bytes at hand. The first error in
 * a statement replaces its tokens, and reading resumes at the next ';', so one broken statement
 * leaves the others intact. For typed text the last statement may end without a ';' and strings
 * may span lines. continuesOnNextLine uses the open mark on an error to tell that input is still
 * unfinished.
 */
#include <host/Tokenizer.h>

#include "commands/ShownText.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace host {
namespace {

// std::isalpha gets the byte as unsigned char, as it requires; which bytes count as letters
// follows the C locale.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// '|', ':' and '.' can start a word, so "|grp|obj", "ns:obj" and ".x" each read as one word. ".5"
// is still a number, since readToken tries numbers before words.
bool isWordStart(char c) { return isLetter(c) || c == '_' || c == '|' || c == ':' || c == '.'; }
// Digits and brackets may follow the start, so "obj.vtx[3]" reads as one word.
bool isWordChar(char c) { return isWordStart(c) || isDigit(c) || c == '[' || c == ']'; }
bool isFlagChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// A printable ASCII byte shows quoted, as 'x'; any other byte shows as \xNN.
std::string showChar(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f)
        return std::string("'") + c + "'";
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", u);
    return buffer;
}

// The bytes a string takes as they are: all but its quote, the backslash, the line end and NUL.
struct PlainInString {
    // Indexed by the byte as unsigned char; kPlainInString fills it once.
    bool in[256];
    PlainInString()
    {
        for (int c = 0; c < 256; ++c)
            in[c] = c != '"' && c != '\\' && c != '\n' && c != '\0';
    }
};
const PlainInString kPlainInString;

// Reads one script text; every position is kept as line and column for the error messages.
class Reader {
public:
    Reader(std::string_view text, StatementEnds ends)
        : text_(text), typed_(ends == StatementEnds::AtSemicolonOrEnd)
    {
    }

    std::vector<Statement> statements()
    {
        std::vector<Statement> result;
        Statement current;
        // A statement with an error is kept with the error alone; reading goes on after its ';'.
        auto keepError = [&] {
            // A statement whose error came before its first token, as with an unterminated
            // comment, takes the error's line.
            if (current.line == 0)
                current.line = current.error->line;
            current.tokens.clear();
            result.push_back(std::move(current));
            current = Statement();
            // The ';' is left in place; the next turn of the loop reaches it and steps past it
            // like any other statement end.
            skipRestOfStatement();
        };
        while (true) {
            skipBlanksAndComments(current);
            if (current.error) {
                keepError();
                continue;
            }
            // In whole-file mode, text that ends with tokens but no ';' is an error; typed text
            // simply ends its last statement there.
            if (atEnd() && !current.tokens.empty() && !typed_)
                fail(current, line_, column_, "the text ends before this statement's ';' (cut off?)");
            if (current.error) {
                current.tokens.clear();
                result.push_back(std::move(current));
                break;
            }
            // Empty statements, as in ";;" or after a final ';', produce nothing.
            if (atEnd() || peek() == ';') {
                if (!current.tokens.empty())
                    result.push_back(std::move(current));
                current = Statement();
                if (atEnd())
                    break;
                advance();
                continue;
            }
            if (current.tokens.empty()) {
                // begin is set at the first token, after any blanks and comments, and end is set
                // after the last token. The range therefore holds no leading or trailing blanks or
                // comments.
                current.line = line_;
                current.begin = pos_;
            }
            std::optional<Token> token = readToken(current, false);
            if (current.error) {
                keepError();
                continue;
            }
            current.tokens.push_back(std::move(*token));
            current.end = pos_;
        }
        return result;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(size_t ahead = 0) const
    {
        // Past the end, peek returns '\0', which matches none of the tests that start a token. The
        // string reader checks atEnd first, so a real NUL byte is told apart from the end.
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    // Must not be called at the end, since text_[pos_] is read unchecked. Columns count bytes, not
    // characters.
    void advance()
    {
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }

    // open: the text ended inside the string, list or comment at (line, column).
    void fail(Statement& statement, int line, int column, std::string message, bool open = false)
    {
        // Only the first error of a statement is kept; later calls to fail are ignored.
        if (!statement.error)
            statement.error = TokenError{line, column, std::move(message), open};
    }

    void skipRestOfLine()
    {
        while (!atEnd() && peek() != '\n')
            advance();
    }

    // After an error the text up to the next ';' belongs to the broken statement.
    void skipRestOfStatement()
    {
        while (!atEnd() && peek() != ';')
            advance();
    }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    bool atCommentStart() const { return peek() == '/' && (peek(1) == '/' || peek(1) == '*'); }

    // Blanks, '//' comments up to (not including) the line end, and '/* */' comments.
    void skipBlanksAndComments(Statement& statement)
    {
        while (!atEnd()) {
            char c = peek();
            if (isBlank(c)) {
                advance();
            } else if (c == '/' && peek(1) == '/') {
                // The line end is left for the blank branch, so line_ moves only in advance.
                skipRestOfLine();
            } else if (c == '/' && peek(1) == '*') {
                int line = line_, column = column_;
                advance();
                advance();
                while (!atEnd() && !(peek() == '*' && peek(1) == '/'))
                    advance();
                if (atEnd()) {
                    fail(statement, line, column, "unterminated comment", true);
                    return;
                }
                advance();
                advance();
            } else {
                return;
            }
        }
    }

    // True when the byte at the current position may follow a token.
    bool atDelimiter(bool inList) const
    {
        if (atEnd())
            return true;
        char c = peek();
        // A comment right after a token ends that token: "a//x" is the word a followed by a
        // comment.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';' || atCommentStart())
            return true;
        return inList && (c == ',' || c == '}');
    }

    // The bytes from the current position up to the next delimiter, for error messages.
    std::string restOfToken(size_t start, bool inList) const
    {
        // probe is a copy, so scanning ahead moves only the copy, not this reader.
        Reader probe(*this);
        while (!probe.atDelimiter(inList))
            probe.advance();
        size_t end = probe.pos_;
        return std::string(text_.substr(start, end - start));
    }

    // A token must end at a delimiter: "1.5abc" and "\"a\"b" are malformed.
    bool requireDelimiter(Statement& statement, bool inList, size_t start, int line, int column,
                          const char* what)
    {
        if (atDelimiter(inList))
            return true;
        // Example: for "1.5abc", readNumber stops after "1.5", and 'a' is no delimiter.
        // restOfToken, counting from the token's start, then gives the message: malformed number
        // "1.5abc".
        fail(statement, line, column,
             std::string("malformed ") + what + " " + shownText(restOfToken(start, inList)));
        return false;
    }

    std::optional<Token> readToken(Statement& statement, bool inList)
    {
        Token token;
        token.line = line_;
        token.column = column_;
        size_t start = pos_;
        char c = peek();
        // Order matters here: '-' before a letter is a flag, "-1" and "-.5" are numbers, and a
        // lone "-" is an unexpected character.
        if (c == '"')
            return readString(statement, token, inList);
        if (c == '{') {
            if (inList) {
                fail(statement, line_, column_, "lists inside lists are not supported");
                return std::nullopt;
            }
            return readList(statement, token);
        }
        if (c == '-' && isLetter(peek(1))) {
            token.kind = TokenKind::Flag;
            advance();
            while (!atEnd() && isFlagChar(peek()))
                advance();
            token.text = std::string(text_.substr(start, pos_ - start));
            if (!requireDelimiter(statement, inList, start, token.line, token.column, "flag"))
                return std::nullopt;
            return token;
        }
        if (isDigit(c) || ((c == '-' || c == '+' || c == '.') && (isDigit(peek(1)) ||
                                                                   (peek(1) == '.' && isDigit(peek(2))))))
            return readNumber(statement, token, inList);
        if (isWordStart(c)) {
            token.kind = TokenKind::Word;
            while (!atEnd() && isWordChar(peek()))
                advance();
            token.text = std::string(text_.substr(start, pos_ - start));
            if (!requireDelimiter(statement, inList, start, token.line, token.column, "name"))
                return std::nullopt;
            return token;
        }
        fail(statement, line_, column_, "unexpected character " + showChar(c));
        return std::nullopt;
    }

    // [+-] digits [. digits] [e [+-] digits], or [+-] . digits [e ...]
    std::optional<Token> readNumber(Statement& statement, Token& token, bool inList)
    {
        size_t start = pos_;
        token.kind = TokenKind::Number;
        // "5." and "+.5e-3" each read whole. An 'e' without digits after it is left unread, so
        // "1e" fails as a malformed number.
        if (peek() == '-' || peek() == '+')
            advance();
        while (isDigit(peek()))
            advance();
        if (peek() == '.') {
            advance();
            while (isDigit(peek()))
                advance();
        }
        if ((peek() == 'e' || peek() == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '-' || peek(1) == '+') && isDigit(peek(2))))) {
            advance();
            if (peek() == '-' || peek() == '+')
                advance();
            while (isDigit(peek()))
                advance();
        }
        token.text = std::string(text_.substr(start, pos_ - start));
        if (!requireDelimiter(statement, inList, start, token.line, token.column, "number"))
            return std::nullopt;
        // token is a reference parameter, so it is moved out explicitly rather than copied.
        return std::move(token);
    }

    std::optional<Token> readString(Statement& statement, Token& token, bool inList)
    {
        size_t start = pos_;
        token.kind = TokenKind::String;
        advance();
        while (true) {
            // In whole-file mode, a raw line end stops the string with an error; typed text takes
            // the line end into the string. Only reaching the end of the text marks the error
            // open.
            if (atEnd() || (peek() == '\n' && !typed_)) {
                fail(statement, token.line, token.column,
                     atEnd() ? "unterminated string: the text ends inside it (cut off?)" : "unterminated string",
                     atEnd());
                return std::nullopt;
            }
            // A run of plain bytes is taken whole: it holds no line end, so only the column moves.
            size_t plain = pos_;
            while (plain < text_.size() && kPlainInString.in[static_cast<unsigned char>(text_[plain])])
                ++plain;
            if (plain > pos_) {
                token.text.append(text_.data() + pos_, plain - pos_);
                column_ += int(plain - pos_);
                pos_ = plain;
                continue;
            }
            char c = peek();
            if (c == '"') {
                advance();
                break;
            }
            // atEnd was tested first, so this '\0' is a NUL byte in the text itself.
            if (c == '\0') {
                fail(statement, line_, column_, "NUL byte in string");
                return std::nullopt;
            }
            if (c == '\\') {
                // The backslash's position is kept for an unknown-escape error.
                int line = line_, column = column_;
                advance();
                char escaped = peek();
                if (escaped == '"' || escaped == '\\') {
                    token.text += escaped;
                } else if (escaped == 'n') {
                    token.text += '\n';
                } else if (escaped == 't') {
                    token.text += '\t';
                } else if (escaped == 'r') {
                    token.text += '\r';
                } else {
                    // Before a line end, or at the end of the text where peek gives '\0', only the
                    // backslash is shown, so neither byte goes into the message.
                    std::string shown = atEnd() || escaped == '\n' ? std::string("\\")
                                                                   : std::string("\\") + escaped;
                    fail(statement, line, column, "unknown escape \"" + shown + "\" in string");
                    return std::nullopt;
                }
                advance();
                continue;
            }
            // Only a raw line end in typed text gets here; advance counts the new line.
            token.text += c;
            advance();
        }
        if (!requireDelimiter(statement, inList, start, token.line, token.column, "string"))
            return std::nullopt;
        return std::move(token);
    }

    // { } or { item (, item)* }; line ends inside are blanks.
    std::optional<Token> readList(Statement& statement, Token& token)
    {
        token.kind = TokenKind::List;
        advance();
        auto skipBlanks = [&] {
            while (!atEnd() && isBlank(peek()))
                advance();
        };
        auto unterminated = [&] {
            fail(statement, token.line, token.column, "unterminated list", atEnd());
        };
        skipBlanks();
        if (peek() == '}') {
            advance();
        } else {
            while (true) {
                skipBlanks();
                // A ';' inside a list makes it unterminated, but the error is open only when the
                // text has ended.
                if (atEnd() || peek() == ';') {
                    unterminated();
                    return std::nullopt;
                }
                std::optional<Token> item = readToken(statement, true);
                if (!item)
                    return std::nullopt;
                if (item->kind == TokenKind::Flag) {
                    fail(statement, item->line, item->column,
                         "flag " + shownText(item->text) + " inside a list");
                    return std::nullopt;
                }
                token.items.push_back(std::move(*item));
                skipBlanks();
                // A ',' must be followed by another item: in "{1,}" the '}' reaches readToken and
                // is an unexpected character.
                if (peek() == ',') {
                    advance();
                    continue;
                }
                if (peek() == '}') {
                    advance();
                    break;
                }
                if (atEnd() || peek() == ';')
                    unterminated();
                else
                    fail(statement, line_, column_, "expected ',' or '}' in list, found " +
                                                        showChar(peek()));
                return std::nullopt;
            }
        }
        // The list itself is a token of the statement, so it must end at a delimiter under the
        // rules outside a list.
        if (!atDelimiter(false)) {
            fail(statement, line_, column_, "unexpected character " + showChar(peek()) +
                                                " after list");
            return std::nullopt;
        }
        return std::move(token);
    }

    // text_ only views the caller's text, which must outlive the Reader; tokens copy their bytes
    // out.
    std::string_view text_;
    bool typed_;
    size_t pos_ = 0;
    // line_ and column_ both count from 1.
    int line_ = 1;
    int column_ = 1;
};

} // namespace

std::vector<Statement> tokenize(std::string_view text, StatementEnds ends)
{
    return Reader(text, ends).statements();
}

// Only the last statement is looked at. Example: the typed line print "abc ends inside a string,
// so its error is open and the input goes on.
bool continuesOnNextLine(std::string_view typed)
{
    const std::vector<Statement> statements = tokenize(typed, StatementEnds::AtSemicolonOrEnd);
    return !statements.empty() && statements.back().error && statements.back().error->open;
}

std::string describe(const TokenError& error)
{
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " +
           error.message;
}

} // namespace host
