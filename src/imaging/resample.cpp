#include "imaging/resample.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/resample_kernels.hpp"
#include "imaging/resample_weights.hpp"
#include "imaging/size_math.hpp"
#include "util/parallel.hpp"

namespace quorv {
namespace {

// Each output row is filtered vertically into a row of floats, then horizontally into the
// result. Rows are independent, so any split over threads gives the same bytes, and the
// float row stays in cache instead of a whole intermediate image going through memory.
template <class T>
void resample(const T* src, uint32_t sw, unsigned channels, const AxisWeights& wx,
              const AxisWeights& wy, T* dst, unsigned max_threads) {
  const size_t in_row = size_t{sw} * channels;
  const size_t out_row = wx.count.size() * channels;
  const size_t rows = wy.count.size();
  // Enough rows per thread that starting a thread is small against the filtering.
  const size_t work_per_row = in_row * wy.stride + out_row * wx.stride + 1;
  const size_t rows_per_thread = std::clamp<size_t>((size_t{1} << 18) / work_per_row, 1, 64);

  parallel_rows(
      rows,
      [&](size_t y0, size_t y1) {
        std::vector<float> acc(in_row + horizontal_padding(wx, channels));
        std::vector<const T*> taps(wy.stride);
        for (size_t y = y0; y < y1; ++y) {
          const uint32_t n = wy.count[y];
          for (uint32_t k = 0; k < n; ++k)
            taps[k] = src + (size_t{wy.first[y]} + k) * in_row;
          vertical_pass(taps.data(), wy.of(static_cast<uint32_t>(y)), n, in_row, acc.data());
          horizontal_pass(acc.data(), wx, channels, dst + y * out_row);
        }
      },
      rows_per_thread, max_threads);
}

}  // namespace

Image resize_exact(Image&& src, uint32_t w, uint32_t h, unsigned max_threads) {
  if (w == src.width && h == src.height) return std::move(src);
  return resize_exact(std::as_const(src), w, h, max_threads);
}

Image resize_exact(const Image& src, uint32_t w, uint32_t h, unsigned max_threads) {
  if (w == src.width && h == src.height) return src;
  if (w == 0 || h == 0 || src.width == 0 || src.height == 0) {
    Image out = Image::blank(w, h, src.layout, src.depth);  // nothing to filter: zeros
    out.icc = src.icc;
    return out;
  }
  Image out = Image::for_overwrite(w, h, src.layout, src.depth);
  out.icc = src.icc;

  const AxisWeights wx = lanczos3_weights(src.width, w);
  const AxisWeights wy = lanczos3_weights(src.height, h);
  if (out.sixteen()) {
    resample(src.px16.data(), src.width, src.channels(), wx, wy, out.px16.data(), max_threads);
  } else {
    resample(src.px8.data(), src.width, src.channels(), wx, wy, out.px8.data(), max_threads);
  }
  return out;
}

FittedSize fitted_size(uint32_t w, uint32_t h, uint32_t bw, uint32_t bh) {
  if (bw == w && bh == h) return {w, h};
  const double ratio = min_not_nan(static_cast<double>(bw) / w, static_cast<double>(bh) / h);
  return {std::max<uint32_t>(1, round_half_away_u32(w * ratio)),
          std::max<uint32_t>(1, round_half_away_u32(h * ratio))};
}

Image resize_to_fit(const Image& src, uint32_t bw, uint32_t bh, unsigned max_threads) {
  if (bw == src.width && bh == src.height) return src;
  const FittedSize size = fitted_size(src.width, src.height, bw, bh);
  return resize_exact(src, size.width, size.height, max_threads);
}

}  // namespace quorv
