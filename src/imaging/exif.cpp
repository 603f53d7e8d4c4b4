/*
 * Reads the EXIF orientation and turns stored pixels upright. exif_orientation strips an optional
 * prefix and lets read_orientation walk the TIFF header and IFD0 through TiffReader, whose reads
 * return nothing past the block. Any failure there becomes orientation 1. apply_orientation builds
 * a SourceMap from the stored size and swaps width and height for 5..8. reorient then fills each
 * shown pixel from its stored position, with rows split over the cores.
 */
#include "imaging/exif.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "util/parallel.hpp"

namespace quorv {
namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

// Bounds-checked reads in the block's own byte order.
class TiffReader {
 public:
  TiffReader(std::span<const uint8_t> bytes, bool big_endian)
      : bytes_(bytes), big_endian_(big_endian) {}

  std::optional<uint16_t> u16(size_t at) const {
    // Testing at > size first keeps size - at from wrapping. With size 10 and at 9, 1 < 2 gives no
    // value.
    if (at > bytes_.size() || bytes_.size() - at < 2) return std::nullopt;
    const uint16_t a = bytes_[at], b = bytes_[at + 1];
    return static_cast<uint16_t>(big_endian_ ? (a << 8) | b : (b << 8) | a);
  }

  std::optional<uint32_t> u32(size_t at) const {
    // In little-endian order the bytes 08 00 00 00 at offset 4 give lo = 8 and hi = 0, so the
    // result is 8.
    const auto hi = u16(big_endian_ ? at : at + 2);
    const auto lo = u16(big_endian_ ? at + 2 : at);
    if (!hi || !lo) return std::nullopt;
    return (uint32_t{*hi} << 16) | *lo;
  }

 private:
  std::span<const uint8_t> bytes_;
  bool big_endian_;
};

std::span<const uint8_t> strip_exif_prefix(std::span<const uint8_t> exif) {
  static constexpr uint8_t kPrefix[] = {'E', 'x', 'i', 'f', 0, 0};
  // Without the prefix, the block is read as starting at the TIFF header.
  if (exif.size() >= sizeof kPrefix && std::memcmp(exif.data(), kPrefix, sizeof kPrefix) == 0) {
    return exif.subspan(sizeof kPrefix);
  }
  return exif;
}

std::optional<int> read_orientation(std::span<const uint8_t> tiff) {
  // Eight bytes hold the byte-order mark, the 42 and the IFD0 offset.
  if (tiff.size() < 8) return std::nullopt;
  bool big_endian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    big_endian = true;
  } else if (!(tiff[0] == 'I' && tiff[1] == 'I')) {
    return std::nullopt;
  }
  const TiffReader r(tiff, big_endian);
  // A missing value compares unequal to 42, so a too-short block also returns here.
  if (r.u16(2) != 42) return std::nullopt;
  const auto ifd = r.u32(4);
  if (!ifd) return std::nullopt;
  const auto count = r.u16(*ifd);
  if (!count) return std::nullopt;
  for (uint32_t i = 0; i < *count; ++i) {
    // Entries of 12 bytes follow the 2-byte count, and size_t keeps the sum from wrapping. With
    // ifd 8, entry 1 starts at 22.
    const size_t entry = size_t{*ifd} + 2 + size_t{i} * 12;
    const auto tag = r.u16(entry);
    if (!tag) return std::nullopt;  // the directory runs past the block
    if (*tag != kOrientationTag) continue;
    const auto type = r.u16(entry + 2);
    const auto n = r.u32(entry + 4);
    // A missing count also differs from 1, so it fails here too.
    if (!type || n != 1u) return std::nullopt;
    // A single value sits left-aligned in the 4-byte value field.
    if (*type == kTypeShort) return r.u16(entry + 8);
    if (*type == kTypeLong) {
      const auto v = r.u32(entry + 8);
      if (v && *v <= 8) return static_cast<int>(*v);
    }
    // Any other value type means no orientation.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

int exif_orientation(std::span<const uint8_t> exif) {
  const auto o = read_orientation(strip_exif_prefix(exif));
  // 0, out-of-range values and unreadable blocks all become 1.
  return o && *o >= 1 && *o <= 8 ? *o : 1;
}

namespace {

// Where the pixel shown at (x, y) is stored, for an upright image of size w x h whose stored
// form is sw x sh.
struct SourceMap {
  int orientation;
  // sw and sh are the stored width and height, not the shown ones.
  uint32_t sw, sh;

  // For orientation 6 the shown (0, 0) comes from stored (0, sh - 1), so the stored bottom-left
  // pixel becomes the top-left.
  void operator()(uint32_t x, uint32_t y, uint32_t& sx, uint32_t& sy) const {
    switch (orientation) {
      case 2:
        sx = sw - 1 - x;
        sy = y;
        return;
      case 3:
        sx = sw - 1 - x;
        sy = sh - 1 - y;
        return;
      case 4:
        sx = x;
        sy = sh - 1 - y;
        return;
      case 5:
        sx = y;
        sy = x;
        return;
      case 6:
        sx = y;
        sy = sh - 1 - x;
        return;
      case 7:
        sx = sw - 1 - y;
        sy = sh - 1 - x;
        return;
      case 8:
        sx = sw - 1 - y;
        sy = x;
        return;
      default:
        sx = x;
        sy = y;
        return;
    }
  }
};

template <class T>
SampleVector<T> reorient(const SampleVector<T>& src, const SourceMap& map, uint32_t w, uint32_t h,
                         unsigned channels) {
  // A swap keeps w x h, so the sample count matches the source.
  SampleVector<T> dst(src.size());  // every sample is copied below
  parallel_rows(h, [&](size_t y0, size_t y1) {
    for (size_t y = y0; y < y1; ++y) {
      T* out = dst.data() + y * w * channels;
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t sx = 0, sy = 0;
        map(x, static_cast<uint32_t>(y), sx, sy);
        // Stored rows are sw pixels wide, which differs from the shown w when sides are swapped.
        const T* in = src.data() + (size_t{sy} * map.sw + sx) * channels;
        out = std::copy_n(in, channels, out);
      }
    }
  });
  return dst;
}

}  // namespace

Image apply_orientation(Image image, int orientation) {
  // Orientation 1, values out of range and empty images return unchanged.
  if (orientation < 2 || orientation > 8 || image.width == 0 || image.height == 0) return image;
  // The map takes the stored size before the swap below changes it.
  const SourceMap map{orientation, image.width, image.height};
  // From here on, width and height are the shown size that reorient fills.
  if (orientation >= 5) std::swap(image.width, image.height);
  if (image.sixteen()) {
    image.px16 = reorient(image.px16, map, image.width, image.height, image.channels());
  } else {
    image.px8 = reorient(image.px8, map, image.width, image.height, image.channels());
  }
  return image;
}

}  // namespace quorv
