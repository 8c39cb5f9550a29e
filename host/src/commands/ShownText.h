#pragma once
// Text from outside (a script token, a command argument, a name read from a scene) as a message
// shows it: escaped, so that an error line never carries raw control or invalid bytes, and
// clipped, so that a huge token costs one line.

#include <string>
#include <string_view>

namespace host {

// The most bytes of the text a message shows.
constexpr size_t kShownTextBytes = 80;

// In double quotes (quoted) or bare. A quote and a backslash are escaped (quoted only), a tab and
// a line end show as \t and \n, any other control byte and every byte that is not part of a
// well-formed UTF-8 character as \xNN. Text longer than kShownTextBytes shows its front, then
// "..." and its whole length: "1,0,1,0..." (100000 bytes).
std::string shownText(std::string_view text, bool quoted = true);

} // namespace host
