// Pieces every decoder and encoder shares: the decoding limit checked from a header before any
// pixel buffer exists, the final upright/ICC step of a decode, and allocation that reports
// instead of throwing.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "util/result.hpp"

namespace quorv {

// Fails with the limit text when width * height * channels * bytes_per_sample exceeds
// kDecodeLimitBytes; also refuses a zero-sized image.
Result<void> check_decode_limit(uint64_t width, uint64_t height, unsigned channels,
                                unsigned bytes_per_sample);

// A zero-filled image, or "out of memory" instead of std::bad_alloc.
Result<Image> allocate_image(uint32_t width, uint32_t height, Layout layout, uint8_t depth);

// Applies the EXIF orientation (if any) and attaches the ICC profile.
Result<Image> finish_decode(Image image, std::span<const uint8_t> exif, std::vector<uint8_t> icc);

// Checks that an image handed to an encoder is complete and of a supported depth.
Result<void> check_encodable(const Image& image);

}  // namespace quorv
