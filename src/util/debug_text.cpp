/*
 * Checks, repairs and quotes UTF-8 text and formats durations for debug output. utf8_sequence is
 * the one validator: is_valid_utf8 walks text with it, and lossy_utf8 copies valid sequences and
 * replaces each failing run, measured by invalid_run, with U+FFFD. debug_quote decodes each valid
 * sequence with code_point, escapes a few characters by name and others through the range table
 * that printable searches. debug_optional and debug_duration build on that notation.
 */
#include "util/debug_text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace quorv {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t utf8_sequence(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms are rejected (C0 80 decodes to 0 in two bytes), as are surrogates and values
  // above 0x10FFFF.
  const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Length of the longest start of a valid UTF-8 sequence at s[i], at least 1: the bytes one
// replacement character stands for, so a path cut inside a character gets one, not several.
size_t invalid_run(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // The second-byte bounds below exclude the same overlong, surrogate and out-of-range starts that
  // utf8_sequence rejects, so those starts end a run after one byte.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  }
  size_t len = 1;
  // A lead outside C2..F4 or a bad second byte stands alone; for E2 82 followed by 'A' the run is
  // 2, giving one U+FFFD and then 'A'.
  if (n == 0 || i + 1 >= s.size() || b(i + 1) < lo || b(i + 1) > hi) return len;
  for (len = 2; len < n && i + len < s.size(); ++len) {
    if ((b(i + len) & 0xC0) != 0x80) break;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8_sequence(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = utf8_sequence(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += invalid_run(bytes, i);
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

constexpr CodeRange kNonPrintable[] = {
#include "util/nonprintable_ranges.inc"
};

// upper_bound finds the first range starting above cp; cp is non-printable only when it falls
// inside the range before that, which needs the table sorted by first and without overlaps.
bool printable(char32_t cp) {
  const auto* it = std::upper_bound(std::begin(kNonPrintable), std::end(kNonPrintable), cp,
                                    [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it == std::begin(kNonPrintable) || cp > std::prev(it)->last;
}

// The code point of the valid UTF-8 sequence of `n` bytes at `i`.
char32_t code_point(std::string_view text, size_t i, size_t n) {
  static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = static_cast<unsigned char>(text[i]) & kLeadMask[n];
  for (size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return cp;
}

}  // namespace

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  char buf[16];
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const size_t n = utf8_sequence(text, i);
    if (n == 0) {
      // Unlike lossy_utf8, each invalid byte gets its own escape, so E2 82 becomes \xe2\x82.
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      ++i;
      continue;
    }
    const char32_t cp = code_point(text, i, n);
    switch (cp) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      default:
        if (printable(cp)) {
          out.append(text.substr(i, n));
        } else {
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string debug_optional(const std::optional<std::string>& text) {
  return text ? "Some(" + debug_quote(*text) + ")" : "None";
}

std::string debug_duration(std::chrono::nanoseconds d) {
  // Negative durations are clamped to zero.
  const uint64_t ns = static_cast<uint64_t>(d.count() < 0 ? 0 : d.count());
  struct Unit {
    uint64_t scale;
    int digits;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {
      {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "\xC2\xB5s"}, {1, 0, "ns"}};
  for (const Unit& u : kUnits) {
    // Takes the first unit whose scale fits, with nanoseconds as the last resort, so 0 gives
    // "0ns".
    if (ns < u.scale && u.scale != 1) continue;
    std::string out = std::to_string(ns / u.scale);
    uint64_t frac = ns % u.scale;
    if (frac != 0) {
      std::string f = std::to_string(frac);
      // The fraction is left-padded to the unit's digits before trailing zeros go: 1005000000 ns
      // gives frac 5000000, padded to 005000000, trimmed to 005, so "1.005s".
      f.insert(0, static_cast<size_t>(u.digits) - f.size(), '0');
      while (!f.empty() && f.back() == '0')
        f.pop_back();
      out += '.' + f;
    }
    return out + u.suffix;
  }
  return "0ns";
}

}  // namespace quorv
