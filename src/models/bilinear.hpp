// Bringing the network's square output plane back to the image's size: bilinear sampling
// in double precision without a half-pixel offset, each value quantised to a byte.
//
// Threads: any; splits rows over cores, with results identical for any split.
#pragma once

#include <cstddef>
#include <cstdint>

#include "models/mask_grid.hpp"

namespace quorv {

// A size x size plane inside a longer buffer: element (y, x) sits at y * stride + x. The
// caller guarantees (size - 1) * stride + size readable values.
struct PlaneView {
  const float* data = nullptr;
  uint32_t size = 0;
  size_t stride = 0;

  float at(uint32_t y, uint32_t x) const { return data[y * stride + x]; }
};

// The plane resampled to rows x cols and quantised.
ByteGrid resample_plane_to_bytes(const PlaneView& plane, uint32_t rows, uint32_t cols,
                                 unsigned max_threads = 0);

}  // namespace quorv
