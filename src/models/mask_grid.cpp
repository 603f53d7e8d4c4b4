#include "models/mask_grid.hpp"

namespace quorv {

FloatGrid bytes_to_unit_floats(const ByteGrid& bytes) {
  FloatGrid out{bytes.rows, bytes.cols, {}};
  out.values.reserve(bytes.values.size());
  for (uint8_t b : bytes.values)
    out.values.push_back(static_cast<float>(b) / 255.0f);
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
