// The script tokenizer on any text, with statements ending at line ends (scripts) and at ';' only
// (scene files). Every statement either has tokens or carries an error with a position inside the
// text, and every error can be described.
#include <host/Tokenizer.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const host::Token& token)
{
    if (token.line < 1 || token.column < 1)
        std::abort();
    if (token.kind == host::TokenKind::List) {
        for (const host::Token& item : token.items)
            if (item.kind == host::TokenKind::List || item.kind == host::TokenKind::Flag)
                std::abort();
            else
                check(item);
    } else if (!token.items.empty()) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (host::StatementEnds ends : {host::StatementEnds::AtSemicolon, host::StatementEnds::AtSemicolonOrEnd}) {
        for (const host::Statement& statement : host::tokenize(text, ends)) {
            if (statement.line < 1)
                std::abort();
            if (statement.error) {
                if (statement.error->line < 1 || statement.error->column < 1 ||
                    host::describe(*statement.error).empty())
                    std::abort();
                continue;
            }
            if (statement.tokens.empty())
                std::abort();
            for (const host::Token& token : statement.tokens)
                check(token);
        }
    }
    return 0;
}
