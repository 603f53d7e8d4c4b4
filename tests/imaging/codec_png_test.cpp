/*
 * Tests the PNG codec and its parallel writer. It covers round trips over every layout, depth and
 * compression preset, the chunk sequence and CRCs of written files, and byte-identical output
 * across thread counts. It also checks that segmented deflate streams inflate to the filtered rows
 * and that the filter choice is right. Further cases decode fixtures in other PNG forms and check
 * the decoding limit, damaged input and ICC profiles. Written files are inspected through zlib and
 * the helper's own chunk walker and CRC rather than the decoder. Some inputs are assembled byte by
 * byte with chunk_bytes and png_claiming.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "codec_test_util.hpp"
#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/png_writer.hpp"

namespace quorv {
namespace {

using namespace codec_test;

// ---- Round trips --------------------------------------------------------------------------

TEST(PngCodec, EveryLayoutAndDepthRoundTripsExactly) {
  for (Layout layout : {Layout::Gray, Layout::GrayAlpha, Layout::Rgb, Layout::Rgba}) {
    for (uint8_t depth : {uint8_t{8}, uint8_t{16}}) {
      for (PngCompression c : {PngCompression::Fast, PngCompression::Best}) {
        SCOPED_TRACE(std::string(layout_name(layout)) + " depth " + std::to_string(depth) +
                     (c == PngCompression::Best ? " best" : " fast"));
        // Odd sizes so that no row length is a multiple of the filter's pixel step.
        const Image src = full_range(37, 23, layout, depth);
        auto png = encode_png(src, c);
        ASSERT_TRUE(png.ok()) << png.error();
        auto back = decode_png(*png);
        ASSERT_TRUE(back.ok()) << back.error();
        // PNG is lossless, so every sample must match exactly, including the 0 and maximum
        // extremes full_range plants.
        EXPECT_TRUE(same_pixels(src, *back));
      }
    }
  }
}

TEST(PngCodec, SixteenBitSamplesAreStoredBigEndian) {
  Image src = Image::blank(2, 1, Layout::Gray, 16);
  src.px16 = {0x1234, 0xabcd};
  auto png = encode_png(src, PngCompression::Fast);
  ASSERT_TRUE(png.ok());
  const auto chunks = png_chunks(*png);
  std::vector<uint8_t> idat;
  for (const auto& c : chunks) {
    if (c.type == "IDAT") idat.insert(idat.end(), c.data.begin(), c.data.end());
  }
  // The buffer is larger than the 5 expected bytes (1 filter byte plus two 2-byte samples), so
  // excess output shows up in the length check instead of a zlib error.
  std::vector<uint8_t> raw(16);
  uLongf raw_len = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_len, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(raw_len, 5u);
  // Unfilter by hand: the first byte names the filter of the only row.
  std::vector<uint8_t> row(raw.begin() + 1, raw.begin() + 5);
  if (raw[0] == 1) {
    // Sub adds the byte one pixel earlier, which for 16-bit grey is 2 bytes back, so bytes 2 and 3
    // are restored from bytes 0 and 1. The uint8_t cast gives the mod-256 wrap that PNG filters
    // use.
    for (size_t i = 2; i < 4; ++i)
      row[i] = static_cast<uint8_t>(row[i] + row[i - 2]);
  } else {
    ASSERT_TRUE(raw[0] == 0 || raw[0] == 2) << int(raw[0]);  // None, or Up on a zero prior row
  }
  // Big-endian means the high byte comes first in each sample.
  EXPECT_EQ(row, (std::vector<uint8_t>{0x12, 0x34, 0xab, 0xcd}));
}

// ---- File structure -------------------------------------------------------------------------

TEST(PngCodec, WritesAStandardChunkSequenceWithValidCrcs) {
  Image src = photo(64, 48, Layout::Rgba);
  // Giving the image a profile makes the writer emit iCCP, which must come right after IHDR.
  src.icc = read_bytes(fixture("srgb.icc"));
  auto png = encode_png(src, PngCompression::Best);
  ASSERT_TRUE(png.ok());
  ASSERT_GE(png->size(), 8u);
  EXPECT_EQ(std::memcmp(png->data(), "\x89PNG\r\n\x1a\n", 8), 0);
  const auto chunks = png_chunks(*png);
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  EXPECT_EQ(chunks[1].type, "iCCP");
  EXPECT_EQ(chunks.back().type, "IEND");
  size_t total = 8;
  for (const auto& c : chunks) {
    EXPECT_EQ(c.stored_crc, png_crc(c.type, c.data)) << c.type;
    // Each chunk costs 4 length, 4 type and 4 CRC bytes plus its data, on top of the 8-byte
    // signature counted at the start.
    total += 12 + c.data.size();
  }
  EXPECT_EQ(total, png->size()) << "bytes after IEND or a chunk cut short";
  // Every PNG ends with the same twelve bytes: an empty IEND and its CRC.
  const std::vector<uint8_t> iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};
  EXPECT_TRUE(std::equal(iend.begin(), iend.end(), png->end() - 12));
  const auto& ihdr = chunks.front().data;
  // IHDR is width and height (4 bytes each), then depth, colour type, compression, filter and
  // interlace (1 byte each).
  ASSERT_EQ(ihdr.size(), 13u);
  EXPECT_EQ(be32(&ihdr[0]), 64u);
  EXPECT_EQ(be32(&ihdr[4]), 48u);
  EXPECT_EQ(ihdr[8], 8);   // depth
  EXPECT_EQ(ihdr[9], 6);   // RGBA
  EXPECT_EQ(ihdr[12], 0);  // not interlaced
}

// ---- The parallel writer ----------------------------------------------------------------------

// Large enough for several deflate segments, so the dictionary priming and the joined Adler-32
// are exercised; an image with a transparent half makes the segments unequal in cost.
Image cutout_like(uint32_t w, uint32_t h) {
  Image im = photo(w, h, Layout::Rgba);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = w / 2; x < w; ++x) {
      uint8_t* p = &im.px8[(size_t{y} * w + x) * 4];
      p[0] = p[1] = p[2] = p[3] = 0;
    }
  }
  return im;
}

TEST(PngWriter, OutputDoesNotDependOnTheThreadCount) {
  // About 4.3 and 4.2 MB of filtered rows: several segments and several filter threads, with
  // 16-bit rows converted at every thread's first row.
  for (const Image& src : {cutout_like(1200, 900), photo(700, 500, Layout::Rgb, 16)}) {
    SCOPED_TRACE(src.depth);
    // The same level with 1, 3 and 16 threads must give identical bytes, so segment borders and
    // filter work cannot depend on how the rows are divided.
    auto one = write_png(src, {.level = 9, .threads = 1});
    auto three = write_png(src, {.level = 9, .threads = 3});
    auto many = write_png(src, {.level = 9, .threads = 16});
    ASSERT_TRUE(one.ok() && three.ok() && many.ok());
    EXPECT_EQ(*one, *three);
    EXPECT_EQ(*one, *many);
    size_t idats = 0;
    for (const auto& c : png_chunks(*one))
      idats += c.type == "IDAT";
    // At least four IDAT chunks show that the stream was split into several segments.
    EXPECT_GE(idats, 4u) << "the image should span several segments";
    auto back = decode_png(*many);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(same_pixels(src, *back));
  }
}

TEST(PngWriter, SegmentedStreamInflatesToTheFilteredRows) {
  // libdeflate's segments are complete streams made open afterwards: small segments give many
  // joins, with the final-block bit and the spare bits of the last byte in every position.
  const std::vector<PngWriteOptions> cases = {
      {.level = 1},
      {.level = 9},
      {.level = 9, .deflater = Deflater::ZlibFiltered, .max_chain = 128},
      {.level = 9, .deflater = Deflater::Libdeflate, .segment_bytes = size_t{1} << 16},
      {.level = 10, .deflater = Deflater::Libdeflate},
      {.level = 12, .deflater = Deflater::Libdeflate, .segment_bytes = size_t{3} << 15},
  };
  const Image src = photo(900, 700, Layout::Rgb, 16);  // 3.8 MB of filtered rows
  // The reference filtered rows that the concatenated IDAT pieces must inflate to.
  const auto filtered = png_filter_image(src, 0);
  for (const PngWriteOptions& options : cases) {
    SCOPED_TRACE(::testing::Message() << "deflater " << static_cast<int>(options.deflater)
                                      << " level " << options.level);
    auto pieces = png_deflate_idat(filtered, options);
    ASSERT_TRUE(pieces.ok()) << pieces.error();
    // More than one piece is required, or no join would be tested.
    ASSERT_GT(pieces->size(), 1u);
    std::vector<uint8_t> stream;
    for (const auto& p : *pieces) {
      // Each piece carries its own CRC over "IDAT" and its data.
      EXPECT_EQ(p.crc, png_crc("IDAT", p.data));
      stream.insert(stream.end(), p.data.begin(), p.data.end());
    }
    // zlib checks the header and the Adler-32 trailer; the stream must end exactly.
    std::vector<uint8_t> out(filtered.size() + 1);
    z_stream zs{};
    ASSERT_EQ(inflateInit(&zs), Z_OK);
    zs.next_in = stream.data();
    zs.avail_in = static_cast<uInt>(stream.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // A single Z_FINISH call returns Z_STREAM_END only after the Adler-32 trailer checks out.
    // avail_in of 0 then shows that no bytes follow the trailer.
    const int rc = inflate(&zs, Z_FINISH);
    const size_t produced = zs.total_out;
    const uInt left = zs.avail_in;
    inflateEnd(&zs);
    EXPECT_EQ(rc, Z_STREAM_END);
    EXPECT_EQ(left, 0u);
    // Trims to what was produced before comparing, so a short stream also fails.
    out.resize(produced);
    EXPECT_TRUE(out == filtered);
  }
}

// The written cut-out keeps the strongest compression: on photographs no larger than zlib's
// level 9 on the same rows, and the same pixels.
TEST(PngWriter, BestIsNoLargerThanZlibLevelNine) {
  for (const Image& src : {cutout_like(1200, 900), photo(700, 500, Layout::Rgb, 16)}) {
    SCOPED_TRACE(::testing::Message() << src.width << "x" << src.height);
    auto best = encode_png(src, PngCompression::Best);
    auto zlib9 = write_png(src, {.level = 9, .deflater = Deflater::Zlib});
    ASSERT_TRUE(best.ok() && zlib9.ok());
    // The Best preset may not be larger than plain zlib at level 9 on the same image.
    EXPECT_LE(best->size(), zlib9->size());
    auto back = decode_png(*best);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(same_pixels(src, *back));
  }
}

TEST(PngWriter, BestIsSmallerThanFastOnPhotos) {
  const Image src = photo(800, 600, Layout::Rgba);
  auto fast = encode_png(src, PngCompression::Fast);
  auto best = encode_png(src, PngCompression::Best);
  ASSERT_TRUE(fast.ok() && best.ok());
  EXPECT_LT(best->size(), fast->size());
}

// The filter byte of each row of `image`'s filtered data.
std::vector<uint8_t> filter_types(const Image& image) {
  const auto f = png_filter_image(image, 1);
  // One filtered row is the sample bytes plus a leading filter byte. For example, 64 pixels of
  // 8-bit grey give 65, so filter bytes sit at 0, 65 and 130.
  const size_t stride = size_t{image.width} * image.channels() * (image.sixteen() ? 2 : 1) + 1;
  std::vector<uint8_t> types;
  for (size_t at = 0; at < f.size(); at += stride)
    types.push_back(f[at]);
  return types;
}

TEST(PngWriter, ChoosesTheFilterWithTheSmallestSignedSum) {
  // Row 0: all zero (every filter ties; the cheapest, None, wins). Row 1: a ramp (Sub gives a
  // constant small step). Row 2: the same ramp again (Up gives zeros).
  Image im = Image::blank(64, 3, Layout::Gray, 8);
  for (uint32_t x = 0; x < 64; ++x) {
    // Rows 1 and 2 get the same ramp 100, 102, 104 and so on. Row 0 is left as Image::blank made
    // it.
    im.px8[64 + x] = static_cast<uint8_t>(100 + x * 2);
    im.px8[128 + x] = static_cast<uint8_t>(100 + x * 2);
  }
  const auto types = filter_types(im);
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0], 0);
  EXPECT_EQ(types[1], 1);
  EXPECT_EQ(types[2], 2);
}

// ---- Decoding the forms PNG allows ------------------------------------------------------------

struct FormCase {
  const char* file;
  Layout layout;
  uint8_t depth;
  uint32_t w, h;
  // Returns the samples expected at (x, y), one per channel, at the decoded depth.
  std::function<std::vector<uint32_t>(uint32_t x, uint32_t y)> expected;
};

// The formulas of tools/gen_image_fixtures.py.
uint32_t g16(uint32_t x, uint32_t y) {
  return (x * 4099 + y * 257) % 65536;
}

TEST(PngCodec, DecodesLowDepthPaletteTransparencyInterlacedAndAnimatedFiles) {
  // 1-, 2- and 4-bit grey expand to 8 bits by multiplying by 255, 85 and 17. Palette and RGB files
  // with tRNS become RGBA, and 16-bit grey with tRNS becomes GrayAlpha. In that grey case only the
  // value g16(2, 1) = 8455 gets alpha 0.
  const std::vector<FormCase> cases = {
      {"gray1.png", Layout::Gray, 8, 13, 5,
       [](uint32_t x, uint32_t y) { return std::vector<uint32_t>{(x + y) % 2 * 255}; }},
      {"gray2.png", Layout::Gray, 8, 13, 5,
       [](uint32_t x, uint32_t y) { return std::vector<uint32_t>{(x + y) % 4 * 85}; }},
      {"gray4.png", Layout::Gray, 8, 13, 5,
       [](uint32_t x, uint32_t y) { return std::vector<uint32_t>{(3 * x + y) % 16 * 17}; }},
      {"palette_trns.png", Layout::Rgba, 8, 13, 5,
       [](uint32_t x, uint32_t y) {
         switch ((x + y) % 3) {
           case 0:
             return std::vector<uint32_t>{255, 0, 0, 0};
           case 1:
             return std::vector<uint32_t>{0, 255, 0, 128};
           default:
             return std::vector<uint32_t>{0, 0, 255, 255};
         }
       }},
      {"gray16_trns.png", Layout::GrayAlpha, 16, 13, 5,
       [](uint32_t x, uint32_t y) {
         const uint32_t v = g16(x, y);
         return std::vector<uint32_t>{v, v == g16(2, 1) ? 0u : 65535u};
       }},
      {"rgb_trns.png", Layout::Rgba, 8, 13, 5,
       [](uint32_t x, uint32_t y) {
         const uint32_t r = x * 20 % 256, g = y * 50 % 256, b = (x + y) % 4 == 0 ? 0 : 7;
         return std::vector<uint32_t>{r, g, b, r == 0 && g == 0 && b == 0 ? 0u : 255u};
       }},
      {"adam7_rgb.png", Layout::Rgb, 8, 11, 9,
       [](uint32_t x, uint32_t y) {
         return std::vector<uint32_t>{x * 20, y * 25, x * y % 256};
       }},
      {"anim.apng", Layout::Rgb, 8, 4, 3,
       [](uint32_t, uint32_t) {
         return std::vector<uint32_t>{255, 0, 0};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto im = decode_png(read_bytes(fixture(c.file)));
    ASSERT_TRUE(im.ok()) << im.error();
    ASSERT_EQ(im->layout, c.layout);
    ASSERT_EQ(im->depth, c.depth);
    ASSERT_EQ(im->width, c.w);
    ASSERT_EQ(im->height, c.h);
    for (uint32_t y = 0; y < c.h; ++y) {
      for (uint32_t x = 0; x < c.w; ++x) {
        const auto want = c.expected(x, y);
        for (unsigned ch = 0; ch < want.size(); ++ch) {
          // ASSERT stops at the first wrong sample, so one bad pixel does not flood the output.
          ASSERT_EQ(sample(*im, x, y, ch), want[ch]) << "x " << x << " y " << y << " c " << ch;
        }
      }
    }
  }
}

// ---- Damaged data and the decoding limit -----------------------------------------------------

std::vector<uint8_t> chunk_bytes(const char* type, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  const auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
      out.push_back(static_cast<uint8_t>(v >> s));
  };
  // A chunk is a big-endian length, the 4-byte type, the data, then a CRC over type and data
  // computed here with zlib's crc32.
  put32(static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  put32(static_cast<uint32_t>(crc));
  return out;
}

// A PNG of a few hundred bytes whose header claims the given size.
std::vector<uint8_t> png_claiming(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour_type) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  for (uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8)
      ihdr.push_back(static_cast<uint8_t>(v >> s));
  }
  ihdr.insert(ihdr.end(), {depth, colour_type, 0, 0, 0});
  // The image data is always 1000 compressed zeros whatever size the header claims, so the file
  // stays small and only the header can trigger the limit.
  std::vector<uint8_t> zeros(1000, 0), packed(compressBound(1000));
  uLongf packed_len = packed.size();
  compress(packed.data(), &packed_len, zeros.data(), zeros.size());
  packed.resize(packed_len);
  const std::vector<uint8_t> palette(9, 0x80);
  // Colour type 3 needs a PLTE before IDAT. Nine 0x80 bytes make three palette entries. For other
  // types an empty vector is inserted, which adds nothing.
  for (const auto& c : {chunk_bytes("IHDR", ihdr),
                        colour_type == 3 ? chunk_bytes("PLTE", palette) : std::vector<uint8_t>{},
                        chunk_bytes("IDAT", packed), chunk_bytes("IEND", {})}) {
    png.insert(png.end(), c.begin(), c.end());
  }
  return png;
}

TEST(PngCodec, RefusesAnImageOverTheLimitFromItsHeader) {
  // 20000 × 20000 pixels × 4 channels × 2 bytes = 3.2e9 bytes.
  auto im = decode_png(png_claiming(20000, 20000, 16, 6));  // 3.2 GB of pixels
  ASSERT_FALSE(im.ok());
  EXPECT_NE(im.error().find("decoding limit"), std::string::npos) << im.error();
  // A palette file is measured by what it expands to (RGB, 3 bytes a pixel), not its indices.
  auto palette = decode_png(png_claiming(14000, 14000, 8, 3));
  ASSERT_FALSE(palette.ok());
  EXPECT_NE(palette.error().find("decoding limit"), std::string::npos) << palette.error();
}

TEST(DecodeLimit, AllowsExactlyTheLimitAndNothingMore) {
  // 16384 x 8192 RGBA 8-bit is exactly 512 MiB.
  EXPECT_TRUE(check_decode_limit(16384, 8192, 4, 1).ok());
  EXPECT_FALSE(check_decode_limit(16384, 8193, 4, 1).ok());
  EXPECT_FALSE(check_decode_limit(16385, 8192, 4, 1).ok());
  // 8192 × 8192 × 4 × 2 reaches the same byte total with 16-bit samples.
  EXPECT_TRUE(check_decode_limit(8192, 8192, 4, 2).ok());
  EXPECT_FALSE(check_decode_limit(8192, 8193, 4, 2).ok());
  // Products that overflow 64 bits must not wrap into "small".
  EXPECT_FALSE(check_decode_limit(0xffffffffu, 0xffffffffu, 4, 2).ok());
  // A zero dimension is refused as well, not treated as a tiny image.
  EXPECT_FALSE(check_decode_limit(0, 10, 4, 1).ok());
}

TEST(PngCodec, DamagedDataFailsWithADescription) {
  const auto good = read_bytes(fixture("adam7_rgb.png"));
  const auto idat_at = [&] {
    for (size_t i = 0; i + 4 < good.size(); ++i) {
      // Returns the offset of the type field. The chunk data starts 4 bytes later.
      if (std::memcmp(&good[i], "IDAT", 4) == 0) return i;
    }
    return size_t{0};
  }();
  ASSERT_GT(idat_at, 0u);
  std::vector<uint8_t> flipped = good;
  // Offset +10 lies inside the first IDAT's data, so the chunk's stored CRC no longer matches.
  flipped[idat_at + 10] ^= 0x55;  // IDAT data no longer matches its CRC
  // Keeps the signature, the early chunks and the start of the first IDAT, cutting that chunk
  // short.
  std::vector<uint8_t> mid_idat(good.begin(), good.begin() + static_cast<long>(idat_at + 20));
  const std::vector<uint8_t> not_png = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3, 4, 5, 6};
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
      {"cut inside the image data", mid_idat},
      {"corrupted image data", flipped},
      {"another format", not_png},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    auto im = decode_png(bytes);
    ASSERT_FALSE(im.ok());
    EXPECT_FALSE(im.error().empty());
  }
}

TEST(PngCodec, MissingEndChunkStillGivesTheCompletePixels) {
  const Image src = photo(40, 30, Layout::Rgb);
  auto png = encode_png(src, PngCompression::Fast);
  ASSERT_TRUE(png.ok());
  // The last 12 bytes of a written PNG are always the empty IEND chunk, as the structure test
  // checks.
  std::vector<uint8_t> cut(png->begin(), png->end() - 12);  // drop IEND
  auto back = decode_png(cut);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_TRUE(same_pixels(src, *back));
}

// ---- ICC --------------------------------------------------------------------------------------

TEST(PngCodec, CarriesTheIccProfileThroughDecodeAndEncode) {
  const auto profile = read_bytes(fixture("srgb.icc"));
  ASSERT_FALSE(profile.empty());
  auto im = decode_png(read_bytes(fixture("icc.png")));
  ASSERT_TRUE(im.ok()) << im.error();
  EXPECT_EQ(im->icc, profile);
  for (PngCompression c : {PngCompression::Fast, PngCompression::Best}) {
    auto png = encode_png(*im, c);
    ASSERT_TRUE(png.ok());
    auto again = decode_png(*png);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->icc, profile);
  }
  // A file without iCCP must decode with an empty profile.
  auto plain = decode_png(read_bytes(fixture("adam7_rgb.png")));
  ASSERT_TRUE(plain.ok());
  EXPECT_TRUE(plain->icc.empty());
}

// ---- Encoder input checks ----------------------------------------------------------------------

TEST(PngCodec, RefusesInconsistentImagesInsteadOfReadingPastThem) {
  Image short_buffer = Image::blank(10, 10, Layout::Rgba);
  // 10 × 10 RGBA 8-bit needs 400 bytes, so 399 is one short.
  short_buffer.px8.resize(399);
  Image wrong_depth = Image::blank(4, 4, Layout::Gray);
  // 12 is neither of the two depths the tests use, 8 and 16.
  wrong_depth.depth = 12;
  Image empty = Image::blank(0, 5, Layout::Rgb);
  for (const Image* im : {&short_buffer, &wrong_depth, &empty}) {
    auto png = encode_png(*im, PngCompression::Best);
    ASSERT_FALSE(png.ok());
    EXPECT_FALSE(png.error().empty());
  }
}

}  // namespace
}  // namespace quorv
