#include "models/mask_grid.hpp"

#include <algorithm>

#include "imaging/image.hpp"

namespace quorv {

FloatGrid bytes_to_unit_floats(const ByteGrid& bytes) {
  FloatGrid out{bytes.rows, bytes.cols, {}};
  // 48 MB for a 12-megapixel photo: huge pages make its first touch cheap, and a plain
  // transform is vectorised where a push_back loop is not.
  out.values.reserve(bytes.values.size());
  advise_huge_pages(out.values.data(), bytes.values.size() * sizeof(float));
  out.values.resize(bytes.values.size());
  std::transform(bytes.values.begin(), bytes.values.end(), out.values.begin(),
                 [](uint8_t b) { return static_cast<float>(b) / 255.0f; });
  return out;
}

ByteGrid unit_floats_to_bytes(const FloatGrid& floats) {
  ByteGrid out{floats.rows, floats.cols, {}};
  out.values.reserve(floats.values.size());
  for (float v : floats.values)
    out.values.push_back(quantise_unit(v));
  return out;
}

}  // namespace quorv
