// Helpers for the codec tests: fixture paths, synthetic images and a PNG chunk walker that
// reads files without going through the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "imaging/image.hpp"
#include "pixel_fixtures.hpp"
#include "support/layout_name.hpp"
#include "support/temp_dir.hpp"

namespace quorv::codec_test {

inline std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(QUORV_FIXTURES_DIR) / "images" / name;
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Deterministic hash noise.
// Damaged inputs by name: each must be refused with a non-empty error, never decoded.
using DamagedCases = std::vector<std::pair<const char*, std::vector<uint8_t>>>;

template <class Decode>
void expect_all_refused(Decode decode, const DamagedCases& cases) {
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto im = decode(std::span<const uint8_t>(bytes));
    ASSERT_FALSE(im.ok());
    EXPECT_FALSE(im.error().empty());
  }
}

inline uint32_t noise(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h = x * 374761393u + y * 668265263u + c * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// A photo-like picture: smooth gradients plus a little noise, alpha varying across the image.
// `max` is 255 or 65535.
inline uint32_t photo_sample(uint32_t x, uint32_t y, unsigned c, uint32_t w, uint32_t h,
                             uint32_t max) {
  const double fx = double(x) / w, fy = double(y) / h;
  const double base = c == 0 ? fx : c == 1 ? fy : c == 2 ? (fx + fy) / 2 : 1.0 - fx * fy;
  const double v = base * max * 0.9 + (noise(x, y, c) % 17) * (max / 255.0);
  return v > max ? max : static_cast<uint32_t>(v);
}

inline Image photo(uint32_t w, uint32_t h, Layout layout, uint8_t depth = 8) {
  Image im = Image::blank(w, h, layout, depth);
  const unsigned ch = im.channels();
  const uint32_t max = depth == 16 ? 65535 : 255;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (unsigned c = 0; c < ch; ++c) {
        // Grey layouts take the first and (for alpha) the last colour plane.
        const unsigned plane = (ch <= 2 && c == 1) ? 3 : c;
        const size_t i = (size_t{y} * w + x) * ch + c;
        const uint32_t v = photo_sample(x, y, plane, w, h, max);
        if (depth == 16) {
          im.px16[i] = static_cast<uint16_t>(v);
        } else {
          im.px8[i] = static_cast<uint8_t>(v);
        }
      }
    }
  }
  return im;
}

// Every sample drawn from the full range, including the extremes, in every channel.
inline Image full_range(uint32_t w, uint32_t h, Layout layout, uint8_t depth) {
  Image im = Image::blank(w, h, layout, depth);
  for (size_t i = 0; i < im.sample_count(); ++i) {
    const uint32_t n = noise(static_cast<uint32_t>(i), 7, 3);
    if (depth == 16) {
      im.px16[i] = static_cast<uint16_t>(i % 5 == 0 ? (i % 2 ? 65535 : 0) : n);
    } else {
      im.px8[i] = static_cast<uint8_t>(i % 5 == 0 ? (i % 2 ? 255 : 0) : n);
    }
  }
  return im;
}

using test::same_pixels;
using test::sample;
inline double mean_abs_diff(const Image& a, const Image& b) {
  double sum = 0;
  for (size_t i = 0; i < a.px8.size(); ++i)
    sum += std::abs(int(a.px8[i]) - int(b.px8[i]));
  return a.px8.empty() ? 0 : sum / double(a.px8.size());
}

using quorv::layout_name;

// CRC-32 as PNG defines it, computed here rather than through zlib so that a test shares no
// quirk with the code it checks.
inline uint32_t png_crc(const std::string& type, const std::vector<uint8_t>& data) {
  uint32_t table[256];
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k)
      c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  uint32_t c = 0xffffffffu;
  for (char ch : type)
    c = table[(c ^ static_cast<uint8_t>(ch)) & 0xff] ^ (c >> 8);
  for (uint8_t b : data)
    c = table[(c ^ b) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

struct PngChunk {
  std::string type;
  std::vector<uint8_t> data;
  uint32_t stored_crc;
};

inline uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The chunks after the signature; stops at the first chunk that runs past the end.
inline std::vector<PngChunk> png_chunks(const std::vector<uint8_t>& png) {
  std::vector<PngChunk> out;
  size_t at = 8;
  while (png.size() >= at + 12) {
    const uint32_t len = be32(&png[at]);
    if (png.size() - at - 12 < len) break;
    PngChunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
               std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + len),
               be32(&png[at + 8 + len])};
    out.push_back(std::move(c));
    at += 12 + len;
  }
  return out;
}

}  // namespace quorv::codec_test
