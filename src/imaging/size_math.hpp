// The size arithmetic of resizing, previews and thumbnails: converting a computed side back to
// a pixel count without undefined behaviour when it is not a number or out of range.
//
// Threads: any; pure functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace quorv {

// The smaller of a and b, taking the other one when either is not a number.
inline double min_not_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

// Rounded half away from zero and saturated to 0..UINT32_MAX; NaN gives 0.
inline uint32_t round_half_away_u32(double v) {
  if (!(v > 0.0)) return 0;
  const double r = std::round(v);
  return r >= 4294967295.0 ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(r);
}

// Truncated toward zero and saturated to 0..UINT32_MAX; NaN gives 0.
inline uint32_t trunc_u32(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 4294967296.0f ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(v);
}

}  // namespace quorv
