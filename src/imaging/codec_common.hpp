// Pieces every decoder and encoder shares: the decoding limit checked from a header before any
// pixel buffer exists, the final upright/ICC step of a decode, and allocation that reports
// instead of throwing.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <optional>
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

// The decoder's target image, samples unset: each decoder writes every sample or fails, so a
// 12-megapixel photo is not zeroed serially first. "out of memory" instead of std::bad_alloc.
Result<Image> allocate_decoded_image(uint32_t width, uint32_t height, Layout layout, uint8_t depth);

// Applies the EXIF orientation (if any) and attaches the ICC profile when it fits the layout.
Result<Image> finish_decode(Image image, std::span<const uint8_t> exif, std::vector<uint8_t> icc);

// Whether an ICC profile describes pixels of this layout: an RGB profile for colour, a GRAY one
// for grey. Anything else (a CMYK profile after CMYK was converted to RGB, a grey profile on
// pixels since made colour, a truncated header) would make viewers mis-colour the picture.
bool icc_fits(std::span<const uint8_t> icc, Layout layout);

// What the decoder says of a file from its first bytes alone, `head` being a strict prefix of
// the file: the text it fails the whole file with when those bytes settle it (not this format,
// a size over the decoding limit), nothing while the rest of the file could still decide.
std::optional<std::string> png_head_refusal(std::span<const uint8_t> head);
std::optional<std::string> jpeg_head_refusal(std::span<const uint8_t> head);
std::optional<std::string> webp_head_refusal(std::span<const uint8_t> head);

// Checks that an image handed to an encoder is complete and of a supported depth.
Result<void> check_encodable(const Image& image);

}  // namespace quorv
