/*
 * Reads a picture's width and height from its first bytes without decoding it. picture_size picks
 * a parser by the leading signature (PNG, JPEG, GIF, BMP or WebP), and picture_size_of_file feeds
 * it the head of a regular file. A parser returns nullopt when its bytes run short, and the JPEG
 * and PNG parsers also return nullopt when the expected markers are missing.
 */
#include "imaging/picture_size.hpp"

#include <webp/decode.h>

#include <cstring>
#include <vector>

#include "util/fs.hpp"

namespace quorv {
namespace {

// A JPEG whose segments before the frame header run past this head gives nullopt.
constexpr size_t kHeadBytes = 64 * 1024;

uint32_t be16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}
uint32_t be32(const uint8_t* p) {
  // Bytes 00 00 01 00 give 0 << 16 | 256 = 256.
  return be16(p) << 16 | be16(p + 2);
}
uint32_t le16(const uint8_t* p) {
  return uint32_t{p[1]} << 8 | p[0];
}
uint32_t le32(const uint8_t* p) {
  return le16(p + 2) << 16 | le16(p);
}

bool starts_with(std::span<const uint8_t> b, const char* magic, size_t n) {
  return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

std::optional<PictureSize> png_size(std::span<const uint8_t> b) {
  // Signature, then IHDR: length, "IHDR", width, height.
  if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  // The width at 16 and the height at 20 follow the 8-byte signature, the 4-byte length and the
  // type.
  return PictureSize{be32(b.data() + 16), be32(b.data() + 20)};
}

std::optional<PictureSize> jpeg_size(std::span<const uint8_t> b) {
  // Starts past SOI, which picture_size has already matched.
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (b[i] != 0xff) return std::nullopt;
    const uint8_t marker = b[i + 1];
    if (marker == 0xff) {  // fill byte
      ++i;
      continue;
    }
    // SOI, RST0..RST7 and TEM carry no length field, so only their two bytes are skipped.
    if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
      i += 2;
      continue;
    }
    const size_t length = be16(b.data() + i + 2);
    // Frame headers: SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
      if (i + 9 > b.size()) return std::nullopt;
      // A frame header holds its length at +2, the precision at +4, the height at +5 and the width
      // at +7.
      return PictureSize{be16(b.data() + i + 7), be16(b.data() + i + 5)};
    }
    // Reaching a scan or the image end before any frame header ends the search.
    if (marker == 0xda || marker == 0xd9 || length < 2) return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<PictureSize> bmp_size(std::span<const uint8_t> b) {
  if (b.size() < 26) return std::nullopt;
  const uint32_t header = le32(b.data() + 14);
  // The 12-byte core header has 16-bit sides. The others have signed 32-bit sides, where a
  // negative height marks top-down rows.
  if (header == 12) return PictureSize{le16(b.data() + 18), le16(b.data() + 20)};
  const auto w = static_cast<int32_t>(le32(b.data() + 18));
  const auto h = static_cast<int32_t>(le32(b.data() + 22));
  auto magnitude = [](int32_t v) {
    // Widening first keeps INT32_MIN exact: -(-2147483648) gives 2147483648.
    return v < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
  };
  return PictureSize{magnitude(w), magnitude(h)};
}

}  // namespace

std::optional<PictureSize> picture_size(std::span<const uint8_t> b) {
  if (starts_with(b, "\x89PNG\r\n\x1a\n", 8)) return png_size(b);
  if (starts_with(b, "\xff\xd8", 2)) return jpeg_size(b);
  if (starts_with(b, "GIF87a", 6) || starts_with(b, "GIF89a", 6)) {
    if (b.size() < 10) return std::nullopt;
    return PictureSize{le16(b.data() + 6), le16(b.data() + 8)};
  }
  if (starts_with(b, "BM", 2)) return bmp_size(b);
  if (starts_with(b, "RIFF", 4) && b.size() >= 12 && std::memcmp(b.data() + 8, "WEBP", 4) == 0) {
    int w = 0, h = 0;
    if (WebPGetInfo(b.data(), b.size(), &w, &h) == 0) return std::nullopt;
    return PictureSize{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }
  return std::nullopt;
}

std::optional<PictureSize> picture_size_of_file(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return std::nullopt;
  const FileDescriptor file{*opened};
  std::vector<uint8_t> head(kHeadBytes);
  auto got = read_up_to(file.fd, head.data(), head.size());
  if (!got) return std::nullopt;
  // A shorter file leaves a shorter span, which the parsers' size checks reject.
  head.resize(*got);
  return picture_size(head);
}

}  // namespace quorv
