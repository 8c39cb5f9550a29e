/*
 * Converts an argument's text into bool, int, unsigned or double using strict whole-text grammars,
 * and supplies the helpers that test and describe values against MSyntax types for messages. Whole
 * numbers are parsed by hand so that overflow is caught digit by digit; a double's text must first
 * match a decimal grammar or name a non-finite value before strtod reads it. A Bool-kind entry
 * converts by comparing its text with "true", bypassing the word lists. fitsType reaches these
 * through the convert templates, so a list entry fits no numeric type.
 */
#include "commands/ArgConvert.h"

#include "commands/ShownText.h"
#include "foundation/NumberText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>

namespace host {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits, returning the magnitude; nullopt on other text or above limit.
std::optional<unsigned long long> wholeNumber(const std::string& text, bool& negative,
                                              unsigned long long limit)
{
    size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // An empty text or a lone sign is not a number.
    if (i == text.size())
        return std::nullopt;
    unsigned long long value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long long>(text[i] - '0');
        // Testing after every digit keeps value far from wrapping: with the limits callers pass,
        // value is at most UINT_MAX before the next multiply by ten.
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

// [+-] (digits [. digits*] | . digits) [e [+-] digits]
bool isDecimalNumber(const std::string& text)
{
    size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < n && isDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i]))
            ++i, ++digits;
    }
    // Digits on either side of the point count, so "5." and ".5" pass while "." and "-" do not.
    if (digits == 0)
        return false;
    // An exponent needs at least one digit: "1e" and "1e+" are refused.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < n && isDigit(text[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    // Any leftover text such as "1.5x" or a trailing space fails, where strtod alone would have
    // accepted the prefix.
    return i == n;
}

bool isNonFinite(const std::string& text)
{
    const char* body = text.c_str();
    if (*body == '+' || *body == '-')
        ++body;
    // strcasecmp lets "NaN", "-INF" and "Infinity" all match.
    return strcasecmp(body, "nan") == 0 || strcasecmp(body, "inf") == 0 ||
           strcasecmp(body, "infinity") == 0;
}

} // namespace

std::optional<bool> toBool(ArgKind kind, const std::string& text)
{
    // For a Bool entry only the exact text "true" is true; any other text is false, never nullopt.
    if (kind == ArgKind::Bool)
        return text == "true";
    // Words compare without regard to case: "Yes" is true, "OFF" false, and "2" gives nullopt.
    static const char* const yes[] = {"true", "on", "yes", "1"};
    static const char* const no[] = {"false", "off", "no", "0"};
    for (const char* word : yes)
        if (strcasecmp(text.c_str(), word) == 0)
            return true;
    for (const char* word : no)
        if (strcasecmp(text.c_str(), word) == 0)
            return false;
    return std::nullopt;
}

std::optional<int> toInt(ArgKind kind, const std::string& text)
{
    if (kind == ArgKind::Bool)
        return text == "true" ? 1 : 0;
    bool negative = false;
    std::optional<unsigned long long> magnitude =
        wholeNumber(text, negative, static_cast<unsigned long long>(INT_MAX) + 1);
    if (!magnitude || (!negative && *magnitude > static_cast<unsigned long long>(INT_MAX)))
        return std::nullopt;
    // Negating through long long keeps INT_MAX + 1 from overflowing before it becomes INT_MIN.
    return negative ? static_cast<int>(-static_cast<long long>(*magnitude))
                    : static_cast<int>(*magnitude);
}

std::optional<unsigned int> toUnsigned(ArgKind kind, const std::string& text)
{
    if (kind == ArgKind::Bool)
        return text == "true" ? 1u : 0u;
    bool negative = false;
    std::optional<unsigned long long> magnitude = wholeNumber(text, negative, UINT_MAX);
    // The sign alone sets negative, so even "-0" is refused.
    if (!magnitude || negative)
        return std::nullopt;
    return static_cast<unsigned int>(*magnitude);
}

std::optional<double> toDouble(ArgKind kind, const std::string& text)
{
    if (kind == ArgKind::Bool)
        return text == "true" ? 1.0 : 0.0;
    // Hex text such as "0x10" fails the grammar here although strtod would read it.
    if (!isDecimalNumber(text) && !isNonFinite(text))
        return std::nullopt;
    return std::strtod(text.c_str(), nullptr);
}

bool fitsType(const ArgEntry& entry, MSyntax::MArgType type)
{
    switch (type) {
    case MSyntax::kBoolean: return convert<bool>(entry).has_value();
    case MSyntax::kLong: return convert<int>(entry).has_value();
    case MSyntax::kUnsigned: return convert<unsigned int>(entry).has_value();
    case MSyntax::kDouble:
    case MSyntax::kDistance:
    case MSyntax::kAngle:
    case MSyntax::kTime: return convert<double>(entry).has_value();
    case MSyntax::kString:
    // Strings and selection items take any single entry, Bool and Flag kinds included; only a list
    // fails.
    case MSyntax::kSelectionItem: return entry.kind != ArgKind::List;
    default: return false;
    }
}

const char* describeType(MSyntax::MArgType type)
{
    switch (type) {
    case MSyntax::kBoolean: return "a boolean";
    case MSyntax::kLong: return "an integer";
    case MSyntax::kUnsigned: return "an unsigned integer";
    case MSyntax::kDouble: return "a number";
    case MSyntax::kDistance: return "a distance";
    case MSyntax::kAngle: return "an angle";
    case MSyntax::kTime: return "a time";
    case MSyntax::kString: return "a string";
    case MSyntax::kSelectionItem: return "an object name";
    default: return "nothing";
    }
}

std::string showValue(const ArgEntry& entry)
{
    if (entry.kind == ArgKind::List)
        return "a list";
    return shownText(entry.text);
}

std::string doubleText(double value)
{
    char buffer[kDoubleTextBytes];
    // The string is built from the byte count writeDoubleText returns, so the buffer needs no
    // terminator.
    return std::string(buffer, writeDoubleText(value, buffer));
}

} // namespace host
