// Masks as plain 2-D grids (row-major, one value per pixel), and the two conversions between
// the 8-bit mask of inference and the 0..1 floats of an AlphaMask.
//
// Threads: any; no shared state.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/image.hpp"

namespace quorv {

template <class T>
struct Grid {
  uint32_t rows = 0;
  uint32_t cols = 0;
  SampleVector<T> values;  // rows * cols, row-major

  T at(uint32_t row, uint32_t col) const { return values[size_t{row} * cols + col]; }
};

using ByteGrid = Grid<uint8_t>;
using FloatGrid = Grid<float>;

// v * 255 in single precision, clamped to 0..255, halves rounded away from zero; NaN is 0.
inline uint8_t quantise_unit(float v) {
  const float scaled = v * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  if (scaled >= 255.0f) return 255;
  return static_cast<uint8_t>(std::round(scaled));
}

// Each byte x as x / 255 in single precision.
FloatGrid bytes_to_unit_floats(const ByteGrid& bytes);

// Each value quantised with quantise_unit.
ByteGrid unit_floats_to_bytes(const FloatGrid& floats);

}  // namespace quorv
