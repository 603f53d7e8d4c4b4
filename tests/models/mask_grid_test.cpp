// Quantising mask values to bytes and back: the clamps, the rounding of halves and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/mask_grid.hpp"

namespace quorv {
namespace {

// One input value and the byte it must quantise to.
struct QuantCase {
  float value;
  uint8_t byte;
};

TEST(UnitFloatsToBytes, ClampsRoundsHalvesUpAndMapsNanToZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 0.5 scales to 127.5, which rounds up to 128. The value 0.5 / 255 becomes 1, while 0.4 / 255
  // falls to 0. 254.5 / 255 rounds up to 255, and 253.49 / 255 rounds down to 253. Infinity clamps
  // to 255, and NaN, -inf and -0 all give 0.
  const QuantCase cases[] = {{0.0f, 0},
                             {1.0f, 255},
                             {0.5f, 128},
                             {1.5f, 255},
                             {-0.25f, 0},
                             {nan, 0},
                             {inf, 255},
                             {-inf, 0},
                             {-0.0f, 0},
                             {0.5f / 255.0f, 1},
                             {0.4f / 255.0f, 0},
                             {254.5f / 255.0f, 255},
                             {253.49f / 255.0f, 253}};
  // All the cases sit in a single row of a 1 x N grid, so one call converts them all.
  FloatGrid grid{1, static_cast<uint32_t>(std::size(cases)), {}};
  for (const auto& c : cases)
    grid.values.push_back(c.value);
  const ByteGrid bytes = unit_floats_to_bytes(grid);
  ASSERT_EQ(bytes.values.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(bytes.values[i], cases[i].byte) << "value " << cases[i].value;
}

TEST(BytesToUnitFloats, EveryByteRoundTripsThroughItsUnitValue) {
  // The 256 bytes fill a 16 x 16 grid exactly, so at(8, 0) is index 128.
  ByteGrid bytes{16, 16, {}};
  for (int k = 0; k < 256; ++k)
    bytes.values.push_back(static_cast<uint8_t>(k));
  const FloatGrid unit = bytes_to_unit_floats(bytes);
  EXPECT_EQ(unit.rows, 16u);
  EXPECT_EQ(unit.cols, 16u);
  EXPECT_EQ(unit.values.front(), 0.0f);
  EXPECT_EQ(unit.values.back(), 1.0f);
  EXPECT_EQ(unit.at(8, 0), 128.0f / 255.0f);
  // Each k / 255 quantises back to k, so every byte value survives the round trip.
  EXPECT_EQ(unit_floats_to_bytes(unit).values, bytes.values);
}

// Large enough to be split over threads: every value lands at its own index.
TEST(BytesToUnitFloats, TallGridsConvertEveryRowInPlace) {
  ByteGrid bytes{203, 37, {}};
  // 203 x 37 = 7511 values. Multiplying by 31 mod 251 scatters neighbouring values, so a row
  // written to the wrong place would show.
  for (size_t i = 0; i < size_t{203} * 37; ++i)
    bytes.values.push_back(static_cast<uint8_t>(i * 31 % 251));
  const FloatGrid unit = bytes_to_unit_floats(bytes);
  ASSERT_EQ(unit.values.size(), bytes.values.size());
  for (size_t i = 0; i < bytes.values.size(); ++i)
    ASSERT_EQ(unit.values[i], static_cast<float>(bytes.values[i]) / 255.0f) << i;
  EXPECT_EQ(unit_floats_to_bytes(unit).values, bytes.values);
}

TEST(UnitFloatsToBytes, KeepsTheShapeOfANonSquareGrid) {
  // 0.2 * 255 = 51 and so on. With 2 rows of 3, swapped rows and columns would change the shape
  // checks.
  const ByteGrid out = unit_floats_to_bytes(FloatGrid{2, 3, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1}});
  EXPECT_EQ(out.rows, 2u);
  EXPECT_EQ(out.cols, 3u);
  EXPECT_EQ(out.values, (std::vector<uint8_t>{0, 51, 102, 153, 204, 255}));
}

}  // namespace
}  // namespace quorv
