/*
 * Tests orientation handling in three layers. exif_orientation reads the orientation tag from a
 * raw TIFF block, apply_orientation remaps pixels for each tag value, and decode_image_file
 * returns upright pixels from fixture files. TiffBuilder and tiff() write minimal TIFF blocks in
 * either byte order with a chosen directory offset, so malformed blocks are made by editing single
 * bytes. Any unreadable block or out-of-range value must read as 1.
 */
#include <gtest/gtest.h>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"
#include "imaging/exif.hpp"

namespace quorv {
namespace {

using namespace codec_test;

// ---- The TIFF parser --------------------------------------------------------------------------

struct TiffBuilder {
  // Chooses the byte order for every value the builder appends.
  bool big_endian;
  std::vector<uint8_t> bytes;

  // Writes the low 16 bits in the chosen order: 42 becomes 2A 00 in little-endian and 00 2A in
  // big-endian.
  void u16(uint32_t v) {
    if (big_endian) {
      bytes.insert(bytes.end(), {uint8_t(v >> 8), uint8_t(v)});
    } else {
      bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
    }
  }
  // Built from two u16 calls, high half first for big-endian: 0x00010006 becomes 00 01 00 06
  // big-endian and 06 00 01 00 little-endian.
  void u32(uint32_t v) {
    if (big_endian) {
      u16(v >> 16);
      u16(v & 0xffff);
    } else {
      u16(v & 0xffff);
      u16(v >> 16);
    }
  }
};

// The fields of one 12-byte directory entry: tag, type, count and a 4-byte value field.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;  // SHORT values are left-aligned in the 4-byte field
};

// Writes the byte-order mark, the 42 marker and the directory offset, then zero padding up to that
// offset. Next come the entry count, the entries and a zero 4-byte link that ends the directory
// list.
std::vector<uint8_t> tiff(bool big_endian, const std::vector<Entry>& entries,
                          uint32_t ifd_offset = 8) {
  TiffBuilder b{big_endian, {}};
  b.bytes = big_endian ? std::vector<uint8_t>{'M', 'M'} : std::vector<uint8_t>{'I', 'I'};
  b.u16(42);
  b.u32(ifd_offset);
  // Padding is added only for offsets below 4096, so far-off offsets do not allocate. An offset
  // under 8, such as 0, adds no padding: the directory still lands at byte 8 while the header
  // points inside itself.
  if (ifd_offset < 4096) b.bytes.resize(std::max<size_t>(b.bytes.size(), ifd_offset), 0);
  b.u16(static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    b.u16(e.tag);
    b.u16(e.type);
    b.u32(e.count);
    // Type 3 values are written as 16 bits followed by two zero bytes, matching the left
    // alignment. Other types write all 32 bits.
    if (e.type == 3) {
      b.u16(e.value);
      b.u16(0);
    } else {
      b.u32(e.value);
    }
  }
  b.u32(0);
  return b.bytes;
}

// Prepends the six-byte Exif marker, so each block can be tested both bare and prefixed.
std::vector<uint8_t> with_prefix(std::vector<uint8_t> t) {
  t.insert(t.begin(), {'E', 'x', 'i', 'f', 0, 0});
  return t;
}

TEST(ExifParser, ReadsEveryOrientationInBothByteOrders) {
  for (bool be : {false, true}) {
    for (uint32_t o = 1; o <= 8; ++o) {
      SCOPED_TRACE((be ? "MM " : "II ") + std::to_string(o));
      // The orientation entry sits between two other entries, so the parser must walk the
      // directory rather than read only its first entry.
      const auto block = tiff(be, {{0x010f, 2, 4, 0}, {0x0112, 3, 1, o}, {0x011a, 5, 1, 200}});
      EXPECT_EQ(exif_orientation(block), int(o));
      EXPECT_EQ(exif_orientation(with_prefix(block)), int(o));
    }
  }
  // Some writers store the tag as a LONG.
  EXPECT_EQ(exif_orientation(tiff(true, {{0x0112, 4, 1, 6}})), 6);
  // The directory may start anywhere in the block.
  EXPECT_EQ(exif_orientation(tiff(false, {{0x0112, 3, 1, 8}}, 40)), 8);
}

TEST(ExifParser, MalformedBlocksReadAsUpright) {
  auto valid = tiff(false, {{0x0112, 3, 1, 6}});
  auto truncated_entry = valid;
  // Keeps the 8-byte header, the 2-byte entry count and 7 of the 12 entry bytes.
  truncated_entry.resize(8 + 2 + 7);  // the entry is cut before its value
  auto huge_count = tiff(true, {});
  // Bytes 8 and 9 are the entry count that follows the 8-byte header.
  huge_count[8] = 0xff;  // 65535 entries in a block that holds none
  huge_count[9] = 0xff;
  auto bad_magic = valid;
  // Byte 2 is the low byte of the little-endian 42 marker.
  bad_magic[2] = 43;
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"prefix only", {'E', 'x', 'i', 'f', 0, 0}},
      {"shorter than a header", {'I', 'I', 42, 0, 8}},
      {"unknown byte order", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0}},
      {"wrong magic number", bad_magic},
      {"directory at offset 0, inside the header", tiff(false, {{0x0112, 3, 1, 6}}, 0)},
      {"directory offset far past the end", tiff(false, {}, 0x7ffffff0)},
      {"directory offset at 4 GiB - 1", tiff(true, {}, 0xffffffffu)},
      {"entry cut short", truncated_entry},
      {"entry count past the end", huge_count},
      {"value 0", tiff(false, {{0x0112, 3, 1, 0}})},
      {"value 9", tiff(false, {{0x0112, 3, 1, 9}})},
      {"LONG value with high bits", tiff(false, {{0x0112, 4, 1, 0x10006}})},
      {"text instead of a number", tiff(false, {{0x0112, 2, 1, 6}})},
      {"two values", tiff(false, {{0x0112, 3, 2, 6}})},
      {"no orientation tag", tiff(true, {{0x010f, 2, 4, 0}})},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(exif_orientation(bytes), 1);
  }
}

// ---- Turning pixels upright --------------------------------------------------------------------

TEST(ApplyOrientation, MapsPixelsAsViewersDo) {
  // Stored 3 x 2 picture with pixel ids 1..6 (row-major); what a viewer shows for each tag.
  const std::vector<std::pair<int, std::vector<std::vector<uint16_t>>>> cases = {
      {1, {{1, 2, 3}, {4, 5, 6}}},   {2, {{3, 2, 1}, {6, 5, 4}}},   {3, {{6, 5, 4}, {3, 2, 1}}},
      {4, {{4, 5, 6}, {1, 2, 3}}},   {5, {{1, 4}, {2, 5}, {3, 6}}}, {6, {{4, 1}, {5, 2}, {6, 3}}},
      {7, {{6, 3}, {5, 2}, {4, 1}}}, {8, {{3, 6}, {2, 5}, {1, 4}}}, {0, {{1, 2, 3}, {4, 5, 6}}},
      {9, {{1, 2, 3}, {4, 5, 6}}},
  };
  // Ids 1 to 6 fill the 3 x 2 picture row by row. Tag 6, for example, must give a 2 x 3 result
  // whose first row is {4, 1}. Values 0 and 9 must leave the stored layout unchanged.
  for (const auto& [orientation, rows] : cases) {
    SCOPED_TRACE(orientation);
    // Two channels at 16 bits, so a wrong pixel stride or sample width shows.
    Image im = Image::blank(3, 2, Layout::GrayAlpha, 16);
    // The colour profile must pass through the remap unchanged.
    im.icc = {1, 2, 3};
    for (uint16_t id = 1; id <= 6; ++id) {
      // Channel 0 holds the pixel id and channel 1 holds 1000 plus the id, so a swapped channel or
      // a misplaced pixel fails the comparison.
      im.px16[(id - 1) * 2] = id;
      im.px16[(id - 1) * 2 + 1] = static_cast<uint16_t>(1000 + id);
    }
    const Image out = apply_orientation(im, orientation);
    // Tags 5 to 8 swap width and height, so the expected shape comes from the case table.
    ASSERT_EQ(out.height, rows.size());
    ASSERT_EQ(out.width, rows[0].size());
    EXPECT_EQ(out.icc, im.icc);
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        EXPECT_EQ(sample(out, x, y, 0), rows[y][x]) << x << "," << y;
        EXPECT_EQ(sample(out, x, y, 1), 1000u + rows[y][x]) << x << "," << y;
      }
    }
  }
}

// ---- Files from a camera-like writer -----------------------------------------------------------

// The fixtures' upright picture is 48 x 32: red, green / blue, white quadrants.
void expect_upright(const Image& im, int tolerance) {
  // Probes one point inside each quadrant and compares all three channels within the given
  // tolerance.
  ASSERT_EQ(im.width, 48u);
  ASSERT_EQ(im.height, 32u);
  struct Probe {
    uint32_t x, y, r, g, b;
  };
  for (const Probe& p : {Probe{8, 6, 255, 0, 0}, Probe{40, 6, 0, 255, 0}, Probe{8, 26, 0, 0, 255},
                         Probe{40, 26, 255, 255, 255}}) {
    EXPECT_NEAR(sample(im, p.x, p.y, 0), p.r, tolerance) << p.x << "," << p.y;
    EXPECT_NEAR(sample(im, p.x, p.y, 1), p.g, tolerance) << p.x << "," << p.y;
    EXPECT_NEAR(sample(im, p.x, p.y, 2), p.b, tolerance) << p.x << "," << p.y;
  }
}

TEST(ExifOrientation, EveryFormatDecodesUpright) {
  for (const char* ext : {"jpg", "png", "webp"}) {
    for (int o = 1; o <= 8; ++o) {
      const std::string name = "orient_" + std::to_string(o) + "." + ext;
      SCOPED_TRACE(name);
      auto im = decode_image_file(fixture(name));
      ASSERT_TRUE(im.ok()) << im.error();
      // JPEG is lossy, so each channel may differ by up to 6; PNG and WebP must match exactly.
      expect_upright(*im, std::string(ext) == "jpg" ? 6 : 0);
    }
  }
}

// A big-endian Exif block in a JPEG, and an Exif chunk placed after the image data in a PNG, must
// both still be applied.
TEST(ExifOrientation, BigEndianBlocksAndLateExifChunksCount) {
  for (const char* name : {"orient_6_big_endian.jpg", "orient_6_exif_after_idat.png"}) {
    SCOPED_TRACE(name);
    auto im = decode_image_file(fixture(name));
    ASSERT_TRUE(im.ok()) << im.error();
    expect_upright(*im, 6);
  }
}

TEST(ExifOrientation, MalformedExifIsIgnored) {
  for (const char* name : {"exif_malformed.jpg", "exif_malformed.png", "exif_malformed.webp"}) {
    SCOPED_TRACE(name);
    auto im = decode_image_file(fixture(name));
    ASSERT_TRUE(im.ok()) << im.error();
    expect_upright(*im, 6);  // these files store the picture upright
  }
}

}  // namespace
}  // namespace quorv
