#pragma once
// The host's way into an MArgList's entries: the interpreter and the structured caller build
// lists with kinds and roles, and the parser reads them.

#include <maya/MArgList.h>

#include <host/Tokenizer.h>

namespace host {

class ArgListAccess {
public:
    static std::vector<ArgEntry>& entries(MArgList& list) { return list.entries_; }
    static const std::vector<ArgEntry>& entries(const MArgList& list) { return list.entries_; }
};

ArgKind argKind(TokenKind kind);
// One entry per token, kinds kept, no roles.
MArgList argListFromTokens(const std::vector<Token>& tokens);
// The same, the texts moved out of the tokens, which are let go: a scene's largest values (a mesh,
// a plug-in value's chunks) are not copied on their way to the command.
MArgList argListFromTokens(std::vector<Token>&& tokens);

} // namespace host
