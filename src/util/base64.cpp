/*
 * Converts bytes to standard padded base64 and back. base64_encode packs each three input bytes
 * into a 24-bit number and emits four 6-bit symbols, padding a final one or two bytes with "=";
 * data_url prefixes that text. base64_decode maps symbols through kTable and decodes every
 * complete quad but the last on a fast path. It then checks the final group's padding and unused
 * low bits, answering an error text that names the offending byte and offset.
 */
#include "util/base64.hpp"

#include <array>

namespace quorv {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kInvalid = 0xFF;
constexpr uint8_t kPad = '=';

// Every byte maps to kInvalid except the 64 alphabet bytes, which map to their 6-bit value; "="
// stays invalid here, so the decoder tests for padding before the lookup.
constexpr std::array<uint8_t, 256> make_table() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t)
    v = kInvalid;
  for (uint8_t i = 0; i < 64; ++i)
    t[static_cast<uint8_t>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

Error invalid_symbol(size_t offset, uint8_t b) {
  return fail("Invalid symbol " + std::to_string(b) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> in) {
  std::string out;
  // Four symbols per started group of three bytes: 4 input bytes give (4+2)/3*4 = 8 characters.
  out.resize((in.size() + 2) / 3 * 4);
  size_t o = 0, i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const uint32_t n = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kAlphabet[(n >> 18) & 63];
    out[o++] = kAlphabet[(n >> 12) & 63];
    out[o++] = kAlphabet[(n >> 6) & 63];
    out[o++] = kAlphabet[n & 63];
  }
  const size_t rest = in.size() - i;
  if (rest > 0) {
    uint32_t n = uint32_t{in[i]} << 16;
    if (rest == 2) n |= uint32_t{in[i + 1]} << 8;
    out[o++] = kAlphabet[(n >> 18) & 63];
    out[o++] = kAlphabet[(n >> 12) & 63];
    // One leftover byte yields two symbols and "==", two leftover bytes yield three symbols and
    // "=".
    out[o++] = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  const size_t len = text.size();
  const size_t rem = len % 4;
  // A lone trailing byte outside the alphabet (a newline, typically) is reported first.
  if (rem == 1 && in[len - 1] != kPad && kTable[in[len - 1]] == kInvalid) {
    return invalid_symbol(len - 1, in[len - 1]);
  }
  // Every quad but the last goes through the fast path; the last may carry padding.
  size_t body = len - rem;
  // With no remainder the last quad is held back from the fast path, since it may end in padding.
  if (rem == 0 && body >= 4) body -= 4;

  std::vector<uint8_t> out;
  out.reserve(len / 4 * 3 + 3);
  for (size_t i = 0; i < body; i += 4) {
    uint32_t n = 0;
    for (size_t k = 0; k < 4; ++k) {
      const uint8_t m = kTable[in[i + k]];
      if (m == kInvalid) return invalid_symbol(i + k, in[i + k]);
      n = (n << 6) | m;
    }
    out.push_back(static_cast<uint8_t>(n >> 16));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(n));
  }

  // The final 0..4 bytes.
  uint8_t morsels[4] = {0, 0, 0, 0};
  size_t count = 0, padding = 0, first_pad = 0;
  uint8_t last_symbol = 0;
  for (size_t k = 0; body + k < len; ++k) {
    const uint8_t b = in[body + k];
    if (b == kPad) {
      if (k < 2) return invalid_symbol(body + k, b);
      if (padding == 0) first_pad = k;
      ++padding;
      continue;
    }
    if (padding > 0) return invalid_symbol(body + first_pad, kPad);
    const uint8_t m = kTable[b];
    if (m == kInvalid) return invalid_symbol(body + k, b);
    last_symbol = b;
    morsels[count++] = m;
  }
  // Fewer than two symbols in a nonempty tail cannot hold a byte; a tail without padding such as
  // "QQ" passes here but fails the next check, so unpadded input is rejected.
  if (len > 0 && count < 2) return fail("Invalid input length: " + std::to_string(body + count));
  if ((padding + count) % 4 != 0) return fail("Invalid padding");
  if (count == 0) return out;

  const size_t bytes = count * 6 / 8;
  const uint32_t n = (uint32_t{morsels[0]} << 26) | (uint32_t{morsels[1]} << 20) |
                     (uint32_t{morsels[2]} << 14) | (uint32_t{morsels[3]} << 8);
  // Bits the output does not use must be zero: for "QQ==" bytes is 1, n is 0x41000000 and the mask
  // 0x00FFFFFF leaves 0, while "QR==" sets bit 20 and fails.
  const uint32_t unused = ~uint32_t{0} >> (bytes * 8);
  if ((n & unused) != 0) {
    return fail("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                std::to_string(body + count - 1) + ".");
  }
  for (size_t k = 0; k < bytes; ++k)
    out.push_back(static_cast<uint8_t>(n >> (24 - 8 * k)));
  return out;
}

std::string data_url(std::string_view mime, std::span<const uint8_t> bytes) {
  std::string out = "data:";
  out.append(mime).append(";base64,");
  out += base64_encode(bytes);
  return out;
}

}  // namespace quorv
