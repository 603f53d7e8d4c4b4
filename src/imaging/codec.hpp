// Reading and writing image files. The decoder is chosen by the file name's extension alone
// (ASCII case ignored): png/apng, jpg/jpeg/jfif, webp; anything else is refused as
// unsupported. Decoded images are upright (EXIF orientation applied) and carry their ICC
// profile when it describes their pixels. Decoding refuses images whose pixels would need more
// than 512 MiB, before any pixel buffer is allocated.
//
// Threads: any; no shared state. encode_png splits its work over the shared compute pool
// (util/parallel), taking jobs itself while it waits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "util/result.hpp"

namespace quorv {

inline constexpr uint64_t kDecodeLimitBytes = 512ull * 1024 * 1024;

// "Failed to open image: {}" or "Failed to decode image: {}". The file is read whole only once
// its first bytes are accepted by the decoder, so a large file that is not an image, or one whose
// header declares a size over the decoding limit, costs a read of its head; a file larger than
// the decoding limit is refused without being read.
Result<Image> decode_image_file(const std::filesystem::path& path);

// For a file longer than the few hundred KiB the decoders judge a header by: the decoder's text
// when the file's head already makes it refuse the file (not its format, a size over the
// decoding limit). Nothing for shorter files, names without a decoder and heads that leave it
// open; opening or reading errors are left to the caller's own read.
std::optional<std::string> image_head_refusal(const std::filesystem::path& path);

// An image decoded to be fitted into a box (thumbnail_box of its full size and `max_size`):
// a JPEG is decoded at the smallest scale M/8 of libjpeg-turbo's scaled IDCT whose picture is
// still at least twice the box on both sides, other formats at full size. The full size is the
// upright size of the whole picture; the decoding limit applies to it, not to the reduced one.
struct BoxDecode {
  Image image;
  uint32_t full_width = 0;
  uint32_t full_height = 0;
};
Result<BoxDecode> decode_image_file_for_box(const std::filesystem::path& path, uint32_t max_size);

// Decoders working on bytes already in memory; the error is the codec's own description.
Result<Image> decode_png(std::span<const uint8_t> bytes);
Result<Image> decode_jpeg(std::span<const uint8_t> bytes);
Result<Image> decode_webp(std::span<const uint8_t> bytes);
Result<BoxDecode> decode_jpeg_for_box(std::span<const uint8_t> bytes, uint32_t max_size);

enum class PngCompression { Fast, Balanced, Best };

// Keeps the image's layout and bit depth; adaptive row filtering; not interlaced; embeds
// image.icc when its colour space fits. Best is libdeflate's level 10 on every core (smaller
// files than zlib's level 9 in half the time on photographs), Fast zlib's level 1, Balanced
// libdeflate's level 6 on every core, for a file the user waits for (a saved composite): about
// 7 % larger than zlib's level 9 on photographs in a fifth of Best's time (bench/README.md).
// The error is the codec's own description.
Result<std::vector<uint8_t>> encode_png(const Image& image, PngCompression compression);

// 8-bit grey or RGB (alpha is dropped, 16-bit samples reduced); quality, clamped to 1..100,
// scales the standard tables by the IJG rule.
Result<std::vector<uint8_t>> encode_jpeg(const Image& image, int quality);

// libwebp's lossless effort: method 0..6 and quality 0..100 set how hard the encoder searches
// for a smaller file; `second_thread` lets it try two of its candidate encodings at once (only
// methods 5 and 6 at high quality have two); `exact` keeps the colour under fully transparent
// pixels, which nothing shows and which makes a cut-out's file up to 2.8 times larger; without
// it that colour is written as black. Every setting keeps every visible pixel and all of alpha.
struct WebpEffort {
  int method = 1;
  float quality = 26.0f;
  bool second_thread = false;
  bool exact = false;
};

// The writer's effort for a picture of that size: the fastest setting whose files of real
// photographs stay within 3 % of Pillow's default lossless WebP (method 4, quality 80, colour
// under transparency dropped). Quality 26 is the lowest that keeps libwebp's colour cache; the
// method sets the size of the tiles that the encoder's transforms and codes change by. Up to
// about 0.66 MP, method 4 (a photograph at method 1 is 6-11 % larger there); above, method 1,
// within about 2 % of Pillow's at about half its time (bench/README.md).
WebpEffort webp_effort_for(uint32_t width, uint32_t height);

// Lossless WebP of 8-bit RGBA or RGB (grey and 16-bit images are converted): every visible pixel
// and all of alpha are kept; the colour under alpha 0 only with `exact`, else it becomes black.
// Without an effort, the writer's for the image's size.
Result<std::vector<uint8_t>> encode_webp_lossless(const Image& image);
Result<std::vector<uint8_t>> encode_webp_lossless(const Image& image, const WebpEffort& effort);

}  // namespace quorv
