/*
 * Decodes percent-escapes byte by byte into a new string; the lossy form then repairs invalid
 * UTF-8.
 */
#include "config/percent.hpp"

#include "util/ascii.hpp"
#include "util/debug_text.hpp"

namespace quorv::config {
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must exist: a trailing "%4" or "%zz" is copied unchanged, and decoded output is
    // never rescanned.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = ascii::hex_digit(text[i + 1]);
      const int lo = ascii::hex_digit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  return lossy_utf8(percent_decode(text));
}

}  // namespace quorv::config
