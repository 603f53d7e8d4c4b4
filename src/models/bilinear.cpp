/*
 * Resamples a square float plane to rows x cols bytes by bilinear sampling, mapping destination
 * index i to source position i * (size / target) with no half-pixel offset. Column taps are
 * computed once, before the parallel loop, and shared by every row; each row computes its own row
 * tap. Each output blends four neighbouring samples, and quantise_unit turns the sum into a byte.
 * An empty plane answers a zero-filled grid of the requested size.
 */
#include "models/bilinear.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "util/parallel.hpp"

namespace quorv {
namespace {

// The two source indices and the weight of the second for one destination index.
struct Tap {
  uint32_t i0;
  uint32_t i1;
  double d;
};

// Example: size 1024 resampled to 700 gives a ratio of about 1.463, so index 3 maps to t of about
// 4.389, giving i0 = 4, i1 = 5 and d of about 0.389. When i0 is the last index, i1 equals it, so
// both taps read the same sample.
Tap tap_of(uint32_t index, double ratio, uint32_t source_len) {
  const double t = index * ratio;
  const uint32_t last = source_len - 1;
  const uint32_t i0 = std::min(static_cast<uint32_t>(std::floor(t)), last);
  const uint32_t i1 = std::min(i0 + 1, last);
  return {i0, i1, t - i0};
}

}  // namespace

ByteGrid resample_plane_to_bytes(const PlaneView& plane, uint32_t rows, uint32_t cols,
                                 unsigned max_threads) {
  ByteGrid out{rows, cols, {}};
  if (plane.size == 0) {
    out.values.assign(size_t{rows} * cols, 0);
    return out;
  }
  out.values.resize(size_t{rows} * cols);  // every byte is written below
  // This return also keeps sx and sy from dividing by zero.
  if (rows == 0 || cols == 0) return out;
  const uint32_t m = plane.size;
  const double sy = static_cast<double>(m) / rows;
  const double sx = static_cast<double>(m) / cols;
  std::vector<Tap> col_taps(cols);
  for (uint32_t x = 0; x < cols; ++x)
    col_taps[x] = tap_of(x, sx, m);

  parallel_rows(
      rows,
      [&](size_t begin, size_t end) {
        for (size_t y = begin; y < end; ++y) {
          const Tap ty = tap_of(static_cast<uint32_t>(y), sy, m);
          uint8_t* dst = out.values.data() + y * cols;
          // Each byte depends only on its own taps, so how rows are split over threads cannot
          // change the result.
          for (uint32_t x = 0; x < cols; ++x) {
            const Tap& tx = col_taps[x];
            const double tl = plane.at(ty.i0, tx.i0), tr = plane.at(ty.i0, tx.i1);
            const double bl = plane.at(ty.i1, tx.i0), br = plane.at(ty.i1, tx.i1);
            const double dx = tx.d, dy = ty.d;
            const double wa = ((1.0 - dx) * tl) * (1.0 - dy);
            const double wb = (dx * tr) * (1.0 - dy);
            const double wc = ((1.0 - dx) * bl) * dy;
            const double wd = (dx * br) * dy;
            dst[x] = quantise_unit(static_cast<float>(((wa + wb) + wc) + wd));
          }
        }
      },
      16, max_threads);
  return out;
}

}  // namespace quorv
