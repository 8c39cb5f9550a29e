/*
 * Implements MArgList over a vector of ArgEntry values, each holding a kind, its text and, for a
 * list, its items. The scalar getters convert one entry in place. The array getters take the index
 * by reference and move it past a list entry only on success. addArg appends entries as text of
 * the matching kind. argListFromTokens fills the entries through ArgListAccess; the copying
 * overload leaves the tokens intact, while the moving one empties them.
 */
#include <maya/MArgList.h>
#include <maya/MDoubleArray.h>
#include <maya/MIntArray.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include "commands/ArgConvert.h"
#include "commands/ArgListAccess.h"
#include "graph/Records.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

// flagIndex returns this value when no entry matches.
const unsigned int MArgList::kInvalidArgIndex = 0xffffffffu;

using host::report;

namespace {

template <typename Value>
Value entryAs(const std::vector<host::ArgEntry>& entries, unsigned int index, MStatus* status)
{
    // An index past the end leaves value empty, giving kInvalidParameter and a default-constructed
    // Value, such as 0 for int or an empty string.
    std::optional<Value> value;
    if (index < entries.size())
        value = host::convert<Value>(entries[index]);
    report(status, value ? MStatus::kSuccess : MStatus::kInvalidParameter);
    return value.value_or(Value());
}

// Converts every item of the list at index, or fails with nothing moved.
template <typename Value, typename Array>
Array listAs(const std::vector<host::ArgEntry>& entries, unsigned int& index, MStatus* status,
             std::optional<Value> (*convert)(host::ArgKind, const std::string&))
{
    Array result;
    // Only a List entry qualifies; a lone number is not taken as a one-item array.
    if (index >= entries.size() || entries[index].kind != host::ArgKind::List) {
        report(status, MStatus::kInvalidParameter);
        return result;
    }
    for (const host::ArgItem& item : entries[index].items) {
        std::optional<Value> value = convert(item.kind, item.text);
        if (!value) {
            report(status, MStatus::kInvalidParameter);
            // A bad item returns an empty array and leaves index where it was.
            return Array();
        }
        result.append(*value);
    }
    // index moves past the list only when every item converted.
    ++index;
    report(status, MStatus::kSuccess);
    return result;
}

// The item's text up to its first NUL (an MString holds no NUL), made once in its slot of the array.
MStringArray stringItems(const std::vector<host::ArgItem>& items)
{
    MStringArray result;
    result.setLength(static_cast<unsigned int>(items.size()));
    for (size_t k = 0; k < items.size(); ++k) {
        const std::string& text = items[k].text;
        // find returns npos when there is no NUL, so std::min keeps the whole text.
        const size_t length = std::min(text.find('\0'), text.size());
        // The MString length is an int. Longer text falls back to the C-string constructor, which
        // also stops at the first NUL.
        if (length <= size_t(std::numeric_limits<int>::max()))
            result[unsigned(k)] = MString(text.data(), int(length));
        else
            result[unsigned(k)] = MString(text.c_str());
    }
    return result;
}

host::ArgEntry valueEntry(host::ArgKind kind, std::string text)
{
    host::ArgEntry entry;
    entry.kind = kind;
    entry.text = std::move(text);
    return entry;
}

} // namespace

unsigned int MArgList::length(MStatus* status) const
{
    report(status, MStatus::kSuccess);
    return static_cast<unsigned int>(entries_.size());
}

int MArgList::asInt(unsigned int index, MStatus* status) const
{
    return entryAs<int>(entries_, index, status);
}

double MArgList::asDouble(unsigned int index, MStatus* status) const
{
    return entryAs<double>(entries_, index, status);
}

bool MArgList::asBool(unsigned int index, MStatus* status) const
{
    return entryAs<bool>(entries_, index, status);
}

MString MArgList::asString(unsigned int index, MStatus* status) const
{
    return MString(entryAs<std::string>(entries_, index, status).c_str());
}

MStringArray MArgList::asStringArray(unsigned int& index, MStatus* status) const
{
    if (index >= entries_.size() || entries_[index].kind != host::ArgKind::List) {
        report(status, MStatus::kInvalidParameter);
        return MStringArray();
    }
    report(status, MStatus::kSuccess);
    // Unlike listAs, string items never fail to convert, so a List entry is always consumed here.
    return stringItems(entries_[index++].items);
}

MIntArray MArgList::asIntArray(unsigned int& index, MStatus* status) const
{
    return listAs<int, MIntArray>(entries_, index, status, host::toInt);
}

MDoubleArray MArgList::asDoubleArray(unsigned int& index, MStatus* status) const
{
    return listAs<double, MDoubleArray>(entries_, index, status, host::toDouble);
}

unsigned int MArgList::flagIndex(const char* shortFlag, const char* longFlag) const
{
    // The first match wins. String and List entries are skipped, so a quoted argument with a
    // flag's text is not taken for the flag.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const host::ArgEntry& entry = entries_[i];
        if (entry.kind == host::ArgKind::List || entry.kind == host::ArgKind::String)
            continue;
        // Either name may be null; a null name matches nothing.
        if ((shortFlag && entry.text == shortFlag) || (longFlag && entry.text == longFlag))
            return static_cast<unsigned int>(i);
    }
    return kInvalidArgIndex;
}

MStatus MArgList::addArg(int value)
{
    entries_.push_back(valueEntry(host::ArgKind::Number, std::to_string(value)));
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(double value)
{
    entries_.push_back(valueEntry(host::ArgKind::Number, host::doubleText(value)));
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(bool value)
{
    // A bool is stored as the word true or false, with kind Bool.
    entries_.push_back(valueEntry(host::ArgKind::Bool, value ? "true" : "false"));
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(const MString& value)
{
    entries_.push_back(valueEntry(host::ArgKind::String, value.asChar()));
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(const char* value)
{
    // A null pointer adds an empty string.
    return addArg(MString(value ? value : ""));
}

namespace host {

ArgKind argKind(TokenKind kind)
{
    switch (kind) {
    case TokenKind::Flag: return ArgKind::Flag;
    case TokenKind::Number: return ArgKind::Number;
    case TokenKind::String: return ArgKind::String;
    case TokenKind::Word: return ArgKind::Word;
    case TokenKind::List: return ArgKind::List;
    }
    // This is reached only for a value outside the listed kinds, which is then read as a Word.
    return ArgKind::Word;
}

MArgList argListFromTokens(const std::vector<Token>& tokens)
{
    MArgList list;
    std::vector<ArgEntry>& entries = ArgListAccess::entries(list);
    for (const Token& token : tokens) {
        ArgEntry entry;
        entry.kind = argKind(token.kind);
        entry.text = token.text;
        // Each list item keeps only its kind and text; items nested inside an item are not copied.
        for (const Token& item : token.items)
            entry.items.push_back(ArgItem{argKind(item.kind), item.text});
        entries.push_back(std::move(entry));
    }
    return list;
}

MArgList argListFromTokens(std::vector<Token>&& tokens)
{
    MArgList list;
    std::vector<ArgEntry>& entries = ArgListAccess::entries(list);
    // The entries are sized once and filled in place, with each text moved out of its token.
    entries.resize(tokens.size());
    for (size_t k = 0; k < tokens.size(); ++k) {
        ArgEntry& entry = entries[k];
        entry.kind = argKind(tokens[k].kind);
        entry.text = std::move(tokens[k].text);
        entry.items.reserve(tokens[k].items.size());
        for (Token& item : tokens[k].items)
            entry.items.push_back(ArgItem{argKind(item.kind), std::move(item.text)});
        // Each token's item vector is swapped with an empty one, freeing its storage as soon as it
        // is consumed rather than when tokens is destroyed. The token vector itself is freed the
        // same way after the loop.
        std::vector<Token>().swap(tokens[k].items);
    }
    std::vector<Token>().swap(tokens);
    return list;
}

} // namespace host
