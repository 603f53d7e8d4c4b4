// The two paths of encode_jpeg. A picture of more than kJpegStripRows rows is encoded as
// strips of that many rows on all cores, joined by restart markers; the sequential path is
// one pass of the library, kept for comparison in tests and benchmarks. Both give the same
// coefficients, so their decoded pixels are identical.
//
// Threads: any; the strip path starts and joins its own short-lived worker threads.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/image.hpp"
#include "util/result.hpp"

namespace quorv {

// A whole number of MCU rows for grey (8) and 4:2:0 colour (16).
inline constexpr uint32_t kJpegStripRows = 256;

Result<std::vector<uint8_t>> encode_jpeg_sequential(const Image& image, int quality);

}  // namespace quorv
