/*
 * Turns arbitrary bytes into message text one character at a time. utf8Length separates a whole
 * multi-byte UTF-8 character, which is copied as it is, from a single byte, which is kept or
 * escaped. The walk stops after kShownTextBytes bytes of input.
 */
#include "commands/ShownText.h"

#include <cstdio>

namespace host {
namespace {

// The length of the well-formed UTF-8 character at the front of bytes (1 for ASCII), or 0.
size_t utf8Length(std::string_view bytes)
{
    // byte(k) has no bounds check. bytes is never empty here, and byte(1) is read only after the
    // size test has passed.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // Leads 0x80 to 0xC1 and those above 0xF4 return 0: these are continuation bytes, overlong
    // two-byte forms and code points past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut short returns 0: "\xE2\x82" needs 3 bytes but has only 2.
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(k) < 0x80 || byte(k) > 0xBF)
            return 0;
    return length;
}

} // namespace

std::string shownText(std::string_view text, bool quoted)
{
    std::string shown = quoted ? "\"" : "";
    size_t at = 0;
    // The limit counts input bytes, not shown ones: 80 control bytes show as 320 characters of
    // \xNN.
    while (at < text.size() && at < kShownTextBytes) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8Length(text.substr(at));
        if (length > 1) {
            if (at + length > kShownTextBytes)
                break; // a character is shown whole or not at all
            shown.append(text.substr(at, length));
            at += length;
            continue;
        }
        ++at;
        if (quoted && (c == '"' || c == '\\')) {
            shown += '\\';
            shown += char(c);
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (length == 1 && c >= 0x20 && c != 0x7F) {
            shown += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    // A text of exactly kShownTextBytes bytes is shown whole, with no "...".
    if (at == text.size())
        return quoted ? shown + "\"" : shown;
    return shown + (quoted ? "...\"" : "...") + " (" + std::to_string(text.size()) + " bytes)";
}

} // namespace host
