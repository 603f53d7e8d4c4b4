#include "models/network_input.hpp"

namespace quorv {

std::vector<float> normalised_input(const Image& rgb, const std::array<float, 3>& mean,
                                    const std::array<float, 3>& std_dev) {
  const size_t pixels = size_t{rgb.width} * rgb.height;
  std::vector<float> out;
  out.reserve(3 * pixels);
  for (size_t ch = 0; ch < 3; ++ch) {
    for (size_t i = 0; i < pixels; ++i) {
      const float p = static_cast<float>(rgb.px8[i * 3 + ch]);
      out.push_back((p / 255.0f - mean[ch]) / std_dev[ch]);
    }
  }
  return out;
}

}  // namespace quorv
