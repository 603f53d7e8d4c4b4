// Percent-decoding of URL paths, as the two URL schemes of the shell need it.
//
// Threads: any (pure functions).
#pragma once

#include <string>
#include <string_view>

namespace quorv::config {

// Every "%XY" with two hex digits becomes its byte; a '%' not followed by two hex digits stays
// as it is. The result is raw bytes: file paths need them exactly.
std::string percent_decode(std::string_view text);

// As percent_decode, then invalid UTF-8 is replaced by U+FFFD instead of being refused.
std::string percent_decode_lossy(std::string_view text);

}  // namespace quorv::config
