/*
 * Tests resize_exact, resize_to_fit and lanczos3_weights. The central check builds busy images
 * with make_image and holds resize_exact, sample by sample, against ref_resize, a direct
 * double-precision Lanczos3 that sums every input pixel with normalised weights. The other tests
 * check properties that need no reference: centring on a ramp, rounding of halves, mirror
 * symmetry, constant images, same-size copies, axes kept apart and channels filtered alone. They
 * also cover 16-bit precision, independence from the thread count, degenerate sizes, fit boxes and
 * the bounds of the weight tables.
 */
#include "imaging/resample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/resample_weights.hpp"
#include "pixel_fixtures.hpp"

namespace quorv {
namespace {

using test::busy;
using test::layout_name;
using test::make_image;
using test::same_pixels;
using test::sample;

// Tests that loop over these two tables cover all four layouts at both sample depths.
constexpr Layout kLayouts[] = {Layout::Gray, Layout::GrayAlpha, Layout::Rgb, Layout::Rgba};
constexpr uint8_t kDepths[] = {8, 16};

// Largest sample value of a depth; any depth other than 16 is treated as 8-bit.
uint32_t max_of(uint8_t depth) {
  return depth == 16 ? 65535 : 255;
}

// --- A direct two-dimensional Lanczos3 in double precision, written independently of the
// separable single-precision implementation, to hold it against.

double ref_kernel(double x) {
  // sinc(0) would be 0/0, so its limit 1 is returned directly.
  if (x == 0.0) return 1.0;
  // The kernel is zero outside the three-lobe window.
  if (std::fabs(x) >= 3.0) return 0.0;
  const double a = std::numbers::pi * x;
  return (std::sin(a) / a) * (std::sin(a / 3.0) / (a / 3.0));
}

// Normalised weights of every input index for output index i.
std::vector<double> ref_weights(uint32_t in, uint32_t out, uint32_t i) {
  // scale is input pixels per output pixel; for example, 24 -> 12 gives scale 2.
  const double scale = static_cast<double>(in) / out;
  // When shrinking, the kernel is stretched by scale, so every input an output covers contributes;
  // when enlarging, widen stays 1 and the radius stays 3 input pixels.
  const double widen = std::max(1.0, scale);
  // Output and input positions are taken at pixel centres: for 24 -> 12, output 0 is centred at
  // 1.0, halfway between inputs 0 and 1 (centres 0.5 and 1.5).
  const double centre = (i + 0.5) * scale;
  std::vector<double> w(in);
  double sum = 0.0;
  // Every input gets a weight, zero outside the window, which keeps the reference simple at the
  // cost of O(in) work per output.
  for (uint32_t j = 0; j < in; ++j) {
    w[j] = ref_kernel((j + 0.5 - centre) / widen);
    sum += w[j];
  }
  // Dividing by the sum makes the weights add to 1, which also renormalises near borders, where
  // part of the window falls outside the image.
  for (double& v : w)
    v /= sum;
  return w;
}

Image ref_resize(const Image& src, uint32_t w, uint32_t h) {
  Image out = Image::blank(w, h, src.layout, src.depth);
  const double maxv = max_of(src.depth);
  for (uint32_t y = 0; y < h; ++y) {
    // Row weights depend only on y, so they are computed once per output row; column weights are
    // recomputed for each x.
    const std::vector<double> wy = ref_weights(src.height, h, y);
    for (uint32_t x = 0; x < w; ++x) {
      const std::vector<double> wx = ref_weights(src.width, w, x);
      for (unsigned c = 0; c < src.channels(); ++c) {
        double v = 0.0;
        // A full two-dimensional sum with no intermediate rounding between passes, so rounding or
        // ordering errors in a separable implementation show up as differences.
        for (uint32_t j = 0; j < src.height; ++j)
          for (uint32_t i = 0; i < src.width; ++i)
            v += wy[j] * wx[i] * sample(src, i, j, c);
        // Clamp before rounding, because Lanczos lobes overshoot past 0 and maxv at hard edges;
        // std::round sends halves away from zero.
        v = std::round(std::clamp(v, 0.0, maxv));
        const size_t k = (size_t{y} * w + x) * src.channels() + c;
        if (src.sixteen()) {
          out.px16[k] = static_cast<uint16_t>(v);
        } else {
          out.px8[k] = static_cast<uint8_t>(v);
        }
      }
    }
  }
  return out;
}

struct SizeCase {
  uint32_t sw, sh, dw, dh;
};

std::string size_name(const SizeCase& s) {
  return std::to_string(s.sw) + "x" + std::to_string(s.sh) + "_to_" + std::to_string(s.dw) + "x" +
         std::to_string(s.dh);
}

const SizeCase kSizes[] = {
    {24, 18, 12, 9},  // exact halving
    {37, 29, 10, 7},  // uneven shrink: the kernel is widened by 3.7 and 4.1
    {7, 5, 23, 16},   // enlargement: the kernel keeps radius 3
    {31, 8, 9, 27},   // shrink along x, enlarge along y
    {5, 40, 5, 13},   // width unchanged
    {1, 9, 4, 3},     // one input column: every tap of the row is the same pixel
    {40, 30, 1, 1},   // everything into one pixel
};

// Single-precision rounding may move a value that sits on a half by one step; anything more,
// or more than a few such steps, is a real difference.
TEST(ResampleTest, MatchesDoublePrecisionReference) {
  for (const SizeCase& s : kSizes)
    for (Layout layout : kLayouts)
      for (uint8_t depth : kDepths) {
        SCOPED_TRACE(size_name(s) + " " + layout_name(layout) + " " + std::to_string(depth));
        const uint32_t maxv = max_of(depth);
        const Image src =
            make_image(s.sw, s.sh, layout, depth,
                       [&](uint32_t x, uint32_t y, unsigned c) { return busy(x, y, c, maxv); });
        const Image got = resize_exact(src, s.dw, s.dh);
        const Image want = ref_resize(src, s.dw, s.dh);
        ASSERT_EQ(got.width, s.dw);
        ASSERT_EQ(got.height, s.dh);
        ASSERT_EQ(got.layout, layout);
        ASSERT_EQ(got.depth, depth);
        size_t off_by_one = 0;
        for (uint32_t y = 0; y < s.dh; ++y)
          for (uint32_t x = 0; x < s.dw; ++x)
            for (unsigned c = 0; c < src.channels(); ++c) {
              // The difference is taken in int64_t because samples are unsigned.
              const int64_t d = int64_t{sample(got, x, y, c)} - sample(want, x, y, c);
              ASSERT_LE(std::abs(d), 1) << "at " << x << "," << y << " channel " << c;
              off_by_one += d != 0;
            }
        // Allows at most 1% off-by-one samples: off_by_one * 100 must not exceed sample_count.
        EXPECT_LE(off_by_one * 100, got.sample_count()) << "more than 1% of samples differ";
      }
}

// A linear ramp shrunk 2:1 gives the mean of each pair away from the borders; a filter centred
// half a pixel off would shift every value by one ramp step.
TEST(ResampleTest, HalvingARampKeepsItCentred) {
  const Image src =
      make_image(128, 1, Layout::Gray, 8, [](uint32_t x, uint32_t, unsigned) { return 2 * x; });
  const Image out = resize_exact(src, 64, 1);
  // Output i averages inputs 2i and 2i+1, valued 4i and 4i+2, so it should be 4i+1; the first and
  // last four outputs are skipped because their windows are cut at the border and renormalised
  // unevenly.
  for (uint32_t i = 4; i < 60; ++i)
    EXPECT_EQ(sample(out, i, 0, 0), 4 * i + 1) << "at " << i;
}

// Two pixels into one weigh 0.5 each, so odd sums land exactly on a half.
TEST(ResampleTest, HalvesRoundAwayFromZero) {
  // Each pair sums to an odd number, so their mean sits exactly on a half and must round up to b;
  // for example, 254 and 255 give 254.5, which becomes 255.
  const struct {
    uint8_t depth;
    uint32_t a, b, want;
  } cases[] = {
      {8, 0, 1, 1}, {8, 2, 3, 3}, {8, 254, 255, 255}, {16, 0, 1, 1}, {16, 40000, 40001, 40001}};
  for (const auto& c : cases) {
    const Image src = make_image(2, 1, Layout::Gray, c.depth, [&](uint32_t x, uint32_t, unsigned) {
      return x == 0 ? c.a : c.b;
    });
    // Going 2 -> 1 puts the centre at 1.0, symmetric between the two inputs, so they get equal
    // weights.
    EXPECT_EQ(sample(resize_exact(src, 1, 1), 0, 0, 0), c.want) << c.a << "+" << c.b;
  }
}

TEST(ResampleTest, MirroredInputGivesMirroredOutput) {
  const Image src = make_image(53, 11, Layout::Rgb, 8, [](uint32_t x, uint32_t y, unsigned c) {
    return busy(x, y, c, 255);
  });
  // flipped(x) = src(52 - x), a horizontal mirror of the 53-wide image.
  const Image flipped = make_image(53, 11, Layout::Rgb, 8, [&](uint32_t x, uint32_t y, unsigned c) {
    return sample(src, 52 - x, y, c);
  });
  const Image a = resize_exact(src, 17, 11);
  const Image b = resize_exact(flipped, 17, 11);
  // Output x of the mirrored input must match output 16 - x of the original, within 1 to allow for
  // single-precision rounding.
  for (uint32_t y = 0; y < 11; ++y)
    for (uint32_t x = 0; x < 17; ++x)
      for (unsigned c = 0; c < 3; ++c)
        ASSERT_NEAR(sample(a, x, y, c), sample(b, 16 - x, y, c), 1) << x << "," << y;
}

TEST(ResampleTest, ConstantImageStaysConstantAtEverySize) {
  const SizeCase sizes[] = {{13, 9, 13, 9}, {13, 9, 4, 3},      {13, 9, 40, 31},
                            {13, 9, 1, 50}, {300, 200, 97, 61}, {3, 2, 1000, 1}};
  for (const SizeCase& s : sizes)
    for (Layout layout : kLayouts)
      for (uint8_t depth : kDepths) {
        SCOPED_TRACE(size_name(s) + " " + layout_name(layout) + " " + std::to_string(depth));
        const uint32_t maxv = max_of(depth);
        // Extremes per channel: overshoot at the range ends must be clamped back exactly.
        const uint32_t levels[] = {0, maxv, maxv / 2 + 1, 1};
        const Image src = make_image(s.sw, s.sh, layout, depth,
                                     [&](uint32_t, uint32_t, unsigned c) { return levels[c]; });
        const Image out = resize_exact(src, s.dw, s.dh);
        ASSERT_EQ(out.sample_count(), size_t{s.dw} * s.dh * src.channels());
        for (uint32_t y = 0; y < s.dh; ++y)
          for (uint32_t x = 0; x < s.dw; ++x)
            for (unsigned c = 0; c < src.channels(); ++c)
              ASSERT_EQ(sample(out, x, y, c), levels[c]) << x << "," << y << " c" << c;
      }
}

TEST(ResampleTest, SameSizeIsAnIdenticalCopy) {
  for (Layout layout : kLayouts)
    for (uint8_t depth : kDepths) {
      SCOPED_TRACE(std::string(layout_name(layout)) + " " + std::to_string(depth));
      Image src = make_image(19, 7, layout, depth, [&](uint32_t x, uint32_t y, unsigned c) {
        return busy(x, y, c, max_of(depth));
      });
      // A non-empty profile shows that the same-size result carries icc along.
      src.icc = {1, 2, 3};
      const Image out = resize_exact(src, 19, 7);
      EXPECT_TRUE(same_pixels(out, src));
      EXPECT_EQ(out.icc, src.icc);
      // A box equal to the image size fits it exactly, so resize_to_fit must also return an
      // unchanged copy.
      EXPECT_TRUE(same_pixels(resize_to_fit(src, 19, 7), src));
    }
}

// With the height unchanged, the vertical pass must not mix rows: each output row is the
// resize of its own input row.
TEST(ResampleTest, UnchangedAxisDoesNotMixRowsOrColumns) {
  const Image src = make_image(20, 7, Layout::Rgba, 8, [](uint32_t x, uint32_t y, unsigned c) {
    return busy(x, y, c, 255);
  });
  // Going 20x7 -> 13x7 keeps the height, so output row y must equal the 20 -> 13 resize of input
  // row y alone.
  const Image wide = resize_exact(src, 13, 7);
  for (uint32_t y = 0; y < 7; ++y) {
    const Image row = make_image(20, 1, Layout::Rgba, 8, [&](uint32_t x, uint32_t, unsigned c) {
      return sample(src, x, y, c);
    });
    const Image want = resize_exact(row, 13, 1);
    for (uint32_t x = 0; x < 13; ++x)
      for (unsigned c = 0; c < 4; ++c)
        ASSERT_EQ(sample(wide, x, y, c), sample(want, x, 0, c)) << x << "," << y;
  }
  // Likewise, 20x7 -> 20x3 keeps the width and is compared column by column.
  const Image tall = resize_exact(src, 20, 3);
  for (uint32_t x = 0; x < 20; ++x) {
    const Image col = make_image(1, 7, Layout::Rgba, 8, [&](uint32_t, uint32_t y, unsigned c) {
      return sample(src, x, y, c);
    });
    const Image want = resize_exact(col, 1, 3);
    for (uint32_t y = 0; y < 3; ++y)
      for (unsigned c = 0; c < 4; ++c)
        ASSERT_EQ(sample(tall, x, y, c), sample(want, 0, y, c)) << x << "," << y;
  }
}

// Every channel, alpha included, is filtered on its own: the interleaved result equals the
// grey resize of each channel taken apart, and colour under alpha 0 survives (nothing is
// premultiplied).
TEST(ResampleTest, ChannelsAreFilteredIndependently) {
  for (Layout layout : {Layout::GrayAlpha, Layout::Rgb, Layout::Rgba})
    for (uint8_t depth : kDepths) {
      SCOPED_TRACE(std::string(layout_name(layout)) + " " + std::to_string(depth));
      const bool alpha = has_alpha(layout);
      const unsigned ch = channel_count(layout);
      const Image src = make_image(29, 23, layout, depth, [&](uint32_t x, uint32_t y, unsigned c) {
        // Colour under alpha 0 would be wiped out by a premultiplied filter, so matching the
        // per-channel grey resize shows the colour is left as it is.
        if (alpha && c == ch - 1) return 0u;  // fully transparent everywhere
        return busy(x, y, c, max_of(depth));
      });
      const Image out = resize_exact(src, 11, 31);
      for (unsigned c = 0; c < ch; ++c) {
        const Image plane =
            make_image(29, 23, Layout::Gray, depth,
                       [&](uint32_t x, uint32_t y, unsigned) { return sample(src, x, y, c); });
        const Image want = resize_exact(plane, 11, 31);
        for (uint32_t y = 0; y < 31; ++y)
          for (uint32_t x = 0; x < 11; ++x)
            ASSERT_EQ(sample(out, x, y, c), sample(want, x, y, 0)) << x << "," << y << " c" << c;
      }
    }
}

TEST(ResampleTest, SixteenBitKeepsItsPrecision) {
  const Image src = make_image(64, 64, Layout::Rgb, 16, [](uint32_t x, uint32_t y, unsigned c) {
    // Values step by 1021 per x and wrap at 65536, so the input is not confined to multiples of
    // 257.
    return (x * 1021 + y * 17 + c * 5) % 65536;
  });
  const Image out = resize_exact(src, 20, 20);
  ASSERT_EQ(out.depth, 16);
  ASSERT_TRUE(out.px8.empty());
  ASSERT_EQ(out.px16.size(), size_t{20} * 20 * 3);
  const size_t not_multiples_of_257 =
      std::count_if(out.px16.begin(), out.px16.end(), [](uint16_t v) { return v % 257 != 0; });
  // If the resize passed through 8 bits, every output would be a multiple of 257; more than half
  // of the outputs must not be.
  EXPECT_GT(not_multiples_of_257, out.px16.size() / 2) << "values look reduced to 8 bits";
}

TEST(ResampleTest, ResultDoesNotDependOnThreadCount) {
  for (uint8_t depth : kDepths) {
    const Image src = make_image(
        301, 517, Layout::Rgba, depth,
        [&](uint32_t x, uint32_t y, unsigned c) { return busy(x, y, c, max_of(depth)); });
    // Each thread count must reproduce the single-thread result exactly, including counts such as
    // 3 and 7 that do not divide 211 evenly.
    for (const SizeCase& s : {SizeCase{301, 517, 97, 211}, SizeCase{301, 517, 640, 700}}) {
      SCOPED_TRACE(size_name(s) + " " + std::to_string(depth));
      const Image one = resize_exact(src, s.dw, s.dh, 1);
      for (unsigned threads : {2u, 3u, 7u, 16u})
        EXPECT_TRUE(same_pixels(resize_exact(src, s.dw, s.dh, threads), one)) << threads;
    }
  }
}

TEST(ResampleTest, DegenerateSizesDoNotReadOutsideTheImage) {
  // A 0x0 source has nothing to sample, yet the 3x2 RGBA result must come back with all 24 samples
  // zero.
  const Image empty = Image::blank(0, 0, Layout::Rgba, 8);
  const Image from_empty = resize_exact(empty, 3, 2);
  EXPECT_EQ(from_empty.width, 3u);
  EXPECT_EQ(from_empty.height, 2u);
  EXPECT_EQ(from_empty.px8, std::vector<uint8_t>(24, 0));

  const Image src =
      make_image(5, 4, Layout::Rgb, 8, [](uint32_t, uint32_t, unsigned) { return 9; });
  // A zero output width gives an empty image with no samples.
  const Image none = resize_exact(src, 0, 4);
  EXPECT_EQ(none.width, 0u);
  EXPECT_TRUE(none.px8.empty());
}

struct FitCase {
  uint32_t w, h, bw, bh, want_w, want_h;
};

TEST(ResampleTest, ResizeToFitKeepsTheAspectRatio) {
  // In the expected sizes, the tighter axis takes the box's size and the other is scaled and
  // rounded half away from zero, with a minimum of 1. For example, 1000x1200 into 666x800 uses
  // 0.666, so the height becomes 799.2, rounded to 799.
  const FitCase cases[] = {
      {1000, 1200, 666, 800, 666, 799},  // the box is narrower than the image's aspect
      {1920, 1080, 120, 67, 119, 67},
      {100, 50, 400, 400, 400, 200},  // enlarging
      {1000, 1, 10, 10, 10, 1},       // 0.01 rounds to 0: at least one pixel
      {30, 20, 0, 0, 1, 1},
      {30, 20, 15, 1000, 15, 10},  // round half away: 10 exactly
      {3, 1, 5, 5, 5, 2},          // 1.667 -> 2
      {7, 2, 3, 100, 3, 1},        // 0.857 -> 1
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " into " + std::to_string(c.bw) +
                 "x" + std::to_string(c.bh));
    // A blank 16-bit grey-alpha source is enough, since only the size, layout and depth of the
    // result are checked.
    const Image src = Image::blank(c.w, c.h, Layout::GrayAlpha, 16);
    const Image out = resize_to_fit(src, c.bw, c.bh);
    EXPECT_EQ(out.width, c.want_w);
    EXPECT_EQ(out.height, c.want_h);
    EXPECT_EQ(out.layout, Layout::GrayAlpha);
    EXPECT_EQ(out.depth, 16);
  }
}

// Every output reads a run inside the input with weights that sum to one.
TEST(ResampleWeightsTest, RunsStayInsideAndAreNormalised) {
  const std::pair<uint32_t, uint32_t> axes[] = {
      {1, 1}, {1, 1000}, {1000, 1}, {7, 3}, {3, 7}, {4000, 1024}, {1024, 4000}, {10, 10}, {2, 3}};
  for (auto [in, out] : axes) {
    SCOPED_TRACE(std::to_string(in) + " -> " + std::to_string(out));
    // For output i, first[i] and count[i] give the run of inputs it reads and of(i) gives its
    // weights; stride bounds the length of every run.
    const AxisWeights t = lanczos3_weights(in, out);
    ASSERT_EQ(t.count.size(), out);
    for (uint32_t i = 0; i < out; ++i) {
      ASSERT_GE(t.count[i], 1u);
      ASSERT_LE(t.count[i], t.stride);
      // The sum is taken in 64 bits so first + count cannot wrap before the comparison with in.
      ASSERT_LE(uint64_t{t.first[i]} + t.count[i], in);
      double sum = 0.0;
      for (uint32_t k = 0; k < t.count[i]; ++k)
        sum += t.of(i)[k];
      // A tolerance of 1e-5 allows for rounding in the stored weights.
      ASSERT_NEAR(sum, 1.0, 1e-5) << i;
    }
    if (in == out) {
      // With in == out, the scale is 1 and each output centre lies on an input centre, where
      // Lanczos3 is 1 at 0 and 0 at every other integer, so one tap is enough.
      EXPECT_EQ(t.stride, 1u) << "an unchanged axis reads exactly one input";
    }
  }
}

}  // namespace
}  // namespace quorv
