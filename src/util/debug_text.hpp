// Texts in the debugging notation our console lines and error texts use (the page and the
// console tests read them):
// double-quoted strings with escapes, Some(...)/None for optional values, and durations
// with the largest fitting unit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quorv {

// "text" with \" \\ \t \r \n escaped and every other non-printable character (controls,
// format characters, separators but the space, private-use and unassigned code points) as
// \u{hex}. Invalid UTF-8 bytes are written as \x hex escapes.
std::string debug_quote(std::string_view text);

// None, or Some("text") with the text quoted as above.
std::string debug_optional(const std::optional<std::string>& text);

// 2.5s, 843.2106ms, 1s, 12µs, 7ns: the largest unit whose whole part is at least 1,
// the fraction down to the nanosecond without trailing zeros.
std::string debug_duration(std::chrono::nanoseconds d);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace quorv
