// Small readings of HTTP text: status lines for error texts, and the two response headers
// the download relies on (Content-Length and Content-Range), read strictly.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv {

// "416 Range Not Satisfiable"; "599 <unknown status code>" without a standard phrase.
std::string status_text(long status);

// A Content-Length value: visible ASCII (tab allowed) around an unsigned decimal with an
// optional "+". Anything else, or a value past 64 bits, is no length.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// "bytes <first>-<last>/<complete>"; complete is absent for "*".
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::optional<std::uint64_t> complete;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

// The complete length of a 416 answer's "bytes */<complete>"; none for any other form.
std::optional<std::uint64_t> parse_unsatisfied_range(std::string_view value);

}  // namespace quorv
