#include "models/mask_grid.hpp"

#include "util/parallel.hpp"

namespace quorv {
namespace {

// A 12-megapixel mask is 48 MB of floats: the conversion runs row-parallel into unset
// storage, so the pages are first touched by the threads that fill them.
template <class To, class From, class Convert>
Grid<To> convert_rows(const Grid<From>& in, Convert convert) {
  Grid<To> out{in.rows, in.cols, {}};
  out.values.resize(in.values.size());
  const size_t cols = in.cols;
  if (cols == 0 || in.values.size() != size_t{in.rows} * cols) {
    for (size_t i = 0; i < in.values.size(); ++i)
      out.values[i] = convert(in.values[i]);
    return out;
  }
  parallel_rows(in.rows, [&](size_t begin, size_t end) {
    const From* src = in.values.data() + begin * cols;
    To* dst = out.values.data() + begin * cols;
    for (size_t i = 0, n = (end - begin) * cols; i < n; ++i)
      dst[i] = convert(src[i]);
  });
  return out;
}

}  // namespace

FloatGrid bytes_to_unit_floats(const ByteGrid& bytes) {
  return convert_rows<float>(bytes, [](uint8_t b) { return static_cast<float>(b) / 255.0f; });
}

ByteGrid unit_floats_to_bytes(const FloatGrid& floats) {
  return convert_rows<uint8_t>(floats, [](float v) { return quantise_unit(v); });
}

}  // namespace quorv
