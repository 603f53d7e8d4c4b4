// Bringing the square output plane to the image's size: identity at the same size, the
// edge rows and columns that stay inside the plane, and results that do not depend on how
// rows are split over threads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "models/bilinear.hpp"

namespace quorv {
namespace {

// A plane of k/255 values (exact after quantisation) inside a buffer whose rows are longer
// than the plane; the gaps hold NaN, so reading one would show as a 0 in the result.
struct PlaneFixture {
  uint32_t size;
  size_t stride;
  std::vector<float> buffer;
  std::vector<uint8_t> bytes;  // the plane's values as bytes, row-major

  PlaneFixture(uint32_t s, size_t extra, unsigned seed) : size(s), stride(s + extra) {
    std::mt19937 rng(seed);
    buffer.assign((s - 1) * stride + s, std::nanf(""));
    for (uint32_t y = 0; y < s; ++y) {
      for (uint32_t x = 0; x < s; ++x) {
        const auto k = static_cast<uint8_t>(1 + rng() % 255);  // never 0: NaN reads show
        bytes.push_back(k);
        buffer[y * stride + x] = k / 255.0f;
      }
    }
  }
  PlaneView view() const { return {buffer.data(), size, stride}; }
  uint8_t at(uint32_t y, uint32_t x) const { return bytes[y * size + x]; }
};

TEST(ResamplePlane, SameSizeGivesTheGridItself) {
  PlaneFixture p(64, 5, 1);
  const ByteGrid out = resample_plane_to_bytes(p.view(), 64, 64);
  EXPECT_EQ(out.values, p.bytes);
}

TEST(ResamplePlane, OnePixelTakesTheFirstValue) {
  PlaneFixture p(1024, 3, 2);
  const ByteGrid out = resample_plane_to_bytes(p.view(), 1, 1);
  ASSERT_EQ(out.values.size(), 1u);
  EXPECT_EQ(out.values[0], p.at(0, 0));
}

TEST(ResamplePlane, DoubleSizeLastRowComesFromTheLastGridRowAlone) {
  PlaneFixture p(1024, 7, 3);
  const ByteGrid out = resample_plane_to_bytes(p.view(), 2048, 2048);
  for (uint32_t x = 0; x < 2048; ++x) {
    const uint32_t k = x / 2;
    const double expected =
        x % 2 == 0 || k == 1023 ? p.at(1023, k) : (p.at(1023, k) + p.at(1023, k + 1)) / 2.0;
    // Halfway values may round either way after the float steps.
    EXPECT_NEAR(out.at(2047, x), expected, 0.5 + 1e-9) << "column " << x;
    EXPECT_EQ(out.at(2047, x), out.at(2046, x)) << "column " << x;
  }
}

TEST(ResamplePlane, NonSquareTargetKeepsRowsAndColumnsApart) {
  // Left half 0.2, right half 0.8: columns follow the width's ratio, rows the height's.
  const uint32_t s = 16;
  std::vector<float> buf(s * s);
  for (uint32_t y = 0; y < s; ++y)
    for (uint32_t x = 0; x < s; ++x)
      buf[y * s + x] = x < s / 2 ? 0.2f : 0.8f;
  const ByteGrid out = resample_plane_to_bytes({buf.data(), s, s}, 20, 30);
  ASSERT_EQ(out.rows, 20u);
  ASSERT_EQ(out.cols, 30u);
  for (uint32_t y = 0; y < 20; ++y) {
    EXPECT_EQ(out.at(y, 0), 51);
    EXPECT_EQ(out.at(y, 29), 204);
  }
}

TEST(ResamplePlane, ResultDoesNotDependOnTheThreadCount) {
  PlaneFixture p(256, 0, 4);
  const ByteGrid one = resample_plane_to_bytes(p.view(), 997, 613, 1);
  for (unsigned threads : {2u, 3u, 8u, 0u})
    EXPECT_EQ(resample_plane_to_bytes(p.view(), 997, 613, threads).values, one.values) << threads;
}

}  // namespace
}  // namespace quorv
