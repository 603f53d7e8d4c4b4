#include "models/network_input.hpp"

#include "util/parallel.hpp"

namespace quorv {

SampleVector<float> normalised_input(const Image& rgb, const std::array<float, 3>& mean,
                                     const std::array<float, 3>& std_dev) {
  const size_t width = rgb.width, pixels = width * rgb.height;
  // Allocated once at full size and written once: every row of every plane below.
  SampleVector<float> out(3 * pixels);
  parallel_rows(rgb.height, [&](size_t begin, size_t end) {
    for (size_t ch = 0; ch < 3; ++ch) {
      float* plane = out.data() + ch * pixels;
      for (size_t i = begin * width; i < end * width; ++i) {
        const float p = static_cast<float>(rgb.px8[i * 3 + ch]);
        plane[i] = (p / 255.0f - mean[ch]) / std_dev[ch];
      }
    }
  });
  return out;
}

}  // namespace quorv
