// Loading an ASCII scene: its statements, read one at a time, run through the script tokenizer and
// the built-in createNode, setAttr and connectAttr commands. Each bad statement is logged and skipped; nothing
// here can stop the rest from loading.

#include "scene/SceneReader.h"

#include <host/Tokenizer.h>

#include "commands/ArgListAccess.h"
#include "commands/ShownText.h"
#include "graph/Graph.h"

#include <cstddef>
#include <iterator>
#include <streambuf>
#include <string>
#include <vector>

namespace host {
namespace {

bool isFlag(const Token& token) { return token.kind == TokenKind::Flag; }

// The text of a scene's statements, one at a time, read from a stream buffer in blocks: a
// statement ends at a ';' outside strings and comments, as the tokenizer ends it, so that only the
// statement being run is held, never the whole file.
class StatementTexts {
public:
    StatementTexts(const std::string& head, std::streambuf& source) : source_(source), block_(head) {}

    // The next statement's text up to its ';' (the rest of the file when it has none), and the
    // line and column of its first byte; false at the end.
    bool next(std::string& text, int& line, int& column)
    {
        text.clear();
        line = line_;
        column = column_;
        while (true) {
            if (at_ == block_.size() && !refill())
                return !text.empty();
            const size_t from = at_;
            bool ended = false;
            for (; at_ < block_.size() && !ended; ++at_)
                ended = step(block_[at_]);
            text.append(block_, from, at_ - from);
            if (ended)
                return true;
        }
    }

private:
    bool refill()
    {
        block_.resize(kBlockBytes);
        const std::streamsize got = source_.sgetn(&block_[0], std::streamsize(kBlockBytes));
        block_.resize(got > 0 ? size_t(got) : 0);
        at_ = 0;
        return !block_.empty();
    }

    // Takes one byte; true when it is the ';' that ends the statement.
    bool step(char c)
    {
        const char before = previous_;
        previous_ = c;
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        switch (state_) {
        case State::String:
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"' || c == '\n') // a line end inside a string is the tokenizer's error
                state_ = State::Code;
            return false;
        case State::LineComment:
            if (c == '\n')
                state_ = State::Code;
            return false;
        case State::BlockComment:
            if (before == '*' && c == '/') {
                state_ = State::Code;
                previous_ = '\0'; // "*/*" does not open another
            }
            return false;
        case State::Code:
            break;
        }
        if (c == '"') {
            state_ = State::String;
        } else if (before == '/' && (c == '/' || c == '*')) {
            state_ = c == '/' ? State::LineComment : State::BlockComment;
            previous_ = '\0'; // "/*/" does not close it
        }
        return c == ';';
    }

    static constexpr size_t kBlockBytes = size_t(1) << 20;
    enum class State { Code, String, LineComment, BlockComment };
    std::streambuf& source_;
    std::string block_;
    size_t at_ = 0;
    State state_ = State::Code;
    bool escaped_ = false;
    char previous_ = '\0';
    int line_ = 1;
    int column_ = 1;
};

class AsciiLoader : public Loader {
public:
    using Loader::Loader;

    // Each statement is tokenized on its own, its text put where it lies in the file (after as
    // many blanks as it stands from its line's start) so that positions are the file's. The text
    // of a large statement is let go once it is tokenized.
    void run(StatementTexts& texts)
    {
        std::string text;
        int line = 1, column = 1;
        while (texts.next(text, line, column)) {
            text.insert(0, size_t(column - 1), ' ');
            std::vector<Statement> statements = tokenize(text, StatementEnds::AtSemicolon);
            if (text.capacity() > kKeptTextBytes)
                std::string().swap(text);
            for (Statement& statement : statements) {
                statement.line += line - 1;
                if (statement.error)
                    statement.error->line += line - 1;
                if (!runOne(statement))
                    failed();
            }
        }
    }

private:
    static constexpr size_t kKeptTextBytes = size_t(1) << 20;

    // The statement's tokens are taken: they go on into the command's arguments.
    bool runOne(Statement& statement)
    {
        if (statement.error) {
            MGlobal::displayError(MString(("file: " + source_ + ": " + describe(*statement.error)).c_str()));
            return false;
        }
        where_ = "line " + std::to_string(statement.line);
        std::vector<Token>& rest = statement.tokens;
        const Token first = std::move(rest.front());
        rest.erase(rest.begin());
        if (first.kind == TokenKind::Word && first.text == "requires")
            return requirement(rest);
        if (first.kind == TokenKind::Word && first.text == "createNode") {
            CommandOutcome outcome;
            bool ok = command("createNode", argListFromTokens(std::move(rest)), &outcome);
            return created(ok, outcome);
        }
        if (first.kind == TokenKind::Word && first.text == "setAttr")
            return setAttr(rest);
        if (first.kind == TokenKind::Word && first.text == "connectAttr")
            return command("connectAttr", argListFromTokens(std::move(rest)));
        error(where_, (first.kind == TokenKind::Word ? shownText(first.text) : std::string("this")) +
                          " is not a scene statement (requires, createNode, setAttr, connectAttr); it is skipped");
        return false;
    }

    // requires [-nodeType T] [-dataType T] PLUGIN [VERSION]
    bool requirement(const std::vector<Token>& tokens)
    {
        std::vector<std::string> words;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (isFlag(tokens[i])) {
                ++i; // every flag of requires takes one argument
                continue;
            }
            if (tokens[i].kind != TokenKind::List)
                words.push_back(tokens[i].text);
        }
        if (words.empty()) {
            error(where_, "requires names no plug-in");
            return false;
        }
        return require(words[0], where_);
    }

    // The plug name is the first entry that is neither a flag nor a flag's argument. Relative
    // names go to the last node made; "name[a:b]" sets elements a to b, the values split evenly.
    bool setAttr(std::vector<Token>& tokens)
    {
        size_t plug = tokens.size();
        for (size_t i = 0; i < tokens.size() && plug == tokens.size(); ++i) {
            if (isFlag(tokens[i]))
                ++i;
            else
                plug = i;
        }
        if (plug == tokens.size())
            return command("setAttr", argListFromTokens(std::move(tokens)));
        const std::string name = absolute(tokens[plug].text);
        if (name.empty()) {
            error(where_, "setAttr " + shownText(tokens[plug].text, false) + ": no node was made for this relative name");
            return false;
        }
        tokens[plug].text = name;
        unsigned int from = 0, to = 0;
        std::string array;
        if (!range(name, array, from, to))
            return command("setAttr", argListFromTokens(std::move(tokens)));

        std::vector<Token> flags, values;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (i == plug)
                continue;
            if (isFlag(tokens[i])) {
                const bool size = tokens[i].text == "-s" || tokens[i].text == "-size";
                if (!size)
                    flags.push_back(tokens[i]);
                if (i + 1 < tokens.size() && !size)
                    flags.push_back(tokens[i + 1]);
                ++i;
                continue;
            }
            values.push_back(std::move(tokens[i]));
        }
        const size_t count = size_t(to) - from + 1;
        if (values.empty() || values.size() % count != 0) {
            error(where_, "setAttr " + name + " names " + std::to_string(count) + " elements but " +
                              std::to_string(values.size()) + " values follow");
            return false;
        }
        const size_t each = values.size() / count;
        // Each element's values are moved on into its command.
        for (size_t k = 0; k < count; ++k) {
            std::vector<Token> one;
            one.reserve(flags.size() + 1 + each);
            one = flags;
            Token element = tokens[plug];
            element.text = array + "[" + std::to_string(from + k) + "]";
            one.push_back(std::move(element));
            one.insert(one.end(), std::make_move_iterator(values.begin() + std::ptrdiff_t(k * each)),
                       std::make_move_iterator(values.begin() + std::ptrdiff_t((k + 1) * each)));
            if (!command("setAttr", argListFromTokens(std::move(one))))
                return false;
        }
        return true;
    }

    // "name[a:b]" at the end of a plug name, with a <= b.
    bool range(const std::string& name, std::string& array, unsigned int& from, unsigned int& to)
    {
        if (name.empty() || name.back() != ']')
            return false;
        const size_t open = name.rfind('[');
        const size_t colon = name.find(':', open == std::string::npos ? 0 : open);
        if (open == std::string::npos || colon == std::string::npos || colon > name.size() - 2)
            return false;
        auto number = [](const std::string& digits, unsigned int& out) {
            if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos)
                return false;
            const unsigned long long value = std::stoull(digits);
            if (value >= kNoIndex) // every logical index an array can have
                return false;
            out = unsigned(value);
            return true;
        };
        if (!number(name.substr(open + 1, colon - open - 1), from) ||
            !number(name.substr(colon + 1, name.size() - colon - 2), to) || from > to)
            return false;
        array = name.substr(0, open);
        return true;
    }

    std::string where_;
};

} // namespace

int loadAsciiScene(const std::string& head, std::streambuf& in, const std::string& source)
{
    AsciiLoader loader(source);
    StatementTexts texts(head, in);
    loader.run(texts);
    return loader.failures();
}

} // namespace host
