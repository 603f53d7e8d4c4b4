/*
 * Builds the per-axis Lanczos3 tables the resampler reads: for each output index, a trimmed run of
 * input indices and weights normalised to sum to 1, laid out in rows as long as the longest run.
 * Weights are computed and normalised in double and converted to float only when the table is
 * filled.
 */
#include "imaging/resample_weights.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace quorv {
namespace {

constexpr double kRadius = 3.0;

}  // namespace

double lanczos3(double x) {
  x = std::fabs(x);
  if (x == 0.0) return 1.0;
  if (x >= kRadius || x == std::floor(x)) return 0.0;
  const double px = std::numbers::pi * x;
  return kRadius * std::sin(px) * std::sin(px / kRadius) / (px * px);
}

AxisWeights lanczos3_weights(uint32_t in, uint32_t out) {
  const double scale = static_cast<double>(in) / out;
  const double widen = std::max(scale, 1.0);
  const double support = kRadius * widen;

  AxisWeights t;
  t.first.resize(out);
  t.count.resize(out);
  std::vector<std::vector<double>> runs(out);
  for (uint32_t i = 0; i < out; ++i) {
    // Shrinking 4 to 2 gives scale 2, widen 2 and support 6; output 0 is centred at 1.0, so its
    // window floor(-5)..ceil(7) is clamped to inputs 0..3.
    const double center = (i + 0.5) * scale;
    const int64_t lo = std::max<int64_t>(0, static_cast<int64_t>(std::floor(center - support)));
    const int64_t hi =
        std::min<int64_t>(int64_t{in} - 1, static_cast<int64_t>(std::ceil(center + support)));
    std::vector<double> w;
    for (int64_t j = lo; j <= hi; ++j)
      w.push_back(lanczos3((static_cast<double>(j) + 0.5 - center) / widen));

    // For an axis of unchanged size, output i's window is i-3..i+3 at whole-number distances, so
    // every tap but the middle trims away and count is 1.
    size_t b = 0, e = w.size();
    while (b < e && w[b] == 0.0)
      ++b;
    while (e > b && w[e - 1] == 0.0)
      --e;
    double sum = 0.0;
    for (size_t k = b; k < e; ++k)
      sum += w[k];
    if (sum == 0.0) {
      // Cannot happen for a window holding the nearest input; kept as a safe fallback.
      const int64_t nearest = std::clamp<int64_t>(static_cast<int64_t>(center), 0, in - 1);
      t.first[i] = static_cast<uint32_t>(nearest);
      runs[i] = {1.0};
    } else {
      t.first[i] = static_cast<uint32_t>(lo + static_cast<int64_t>(b));
      runs[i].assign(w.begin() + static_cast<ptrdiff_t>(b), w.begin() + static_cast<ptrdiff_t>(e));
      for (double& v : runs[i])
        v /= sum;
    }
    t.count[i] = static_cast<uint32_t>(runs[i].size());
    t.stride = std::max(t.stride, t.count[i]);
  }

  // The padding past count[i] stays 0, so the horizontal group loop can run all four pixels to the
  // longest run without changing their sums.
  t.weights.assign(size_t{out} * t.stride, 0.0f);
  for (uint32_t i = 0; i < out; ++i)
    std::transform(runs[i].begin(), runs[i].end(), t.weights.begin() + size_t{i} * t.stride,
                   [](double v) { return static_cast<float>(v); });
  return t;
}

}  // namespace quorv
