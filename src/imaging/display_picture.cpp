/*
 * Makes the web view's copy of a picture file. The file is decoded at a scale chosen for the box,
 * resampled to its fitted size, reduced from 16 to 8 bits if needed, and encoded as PNG when it
 * has alpha or JPEG otherwise. The encoded bytes are returned with both the shown and the full
 * upright size. An allocation failure while resizing or encoding becomes an error result instead
 * of an exception.
 */
#include "imaging/display_picture.hpp"

#include <new>
#include <string>

#include "imaging/codec.hpp"
#include "imaging/convert.hpp"
#include "imaging/resample.hpp"

namespace quorv {
namespace {

constexpr int kJpegQuality = 90;

}  // namespace

Result<DisplayPicture> make_display_picture(const std::filesystem::path& path, uint32_t max_side,
                                            unsigned max_threads) {
  // A zero box is refused before any decoding work.
  if (max_side == 0) return fail(std::string("Failed to resize image: an empty box"));
  // A JPEG is decoded at a reduced scale where that still leaves twice the box.
  auto decoded = decode_image_file_for_box(path, max_side);
  if (!decoded) return std::move(decoded).take_error();
  try {
    const uint32_t full_w = decoded->full_width, full_h = decoded->full_height;
    // The fit is computed from the full upright size rather than the decoded image, which may
    // already be reduced.
    const FittedSize fit = full_w <= max_side && full_h <= max_side
                               ? FittedSize{full_w, full_h}
                               : fitted_size(full_w, full_h, max_side, max_side);
    Image picture = resize_exact(std::move(decoded->image), fit.width, fit.height, max_threads);
    const bool alpha = has_alpha(picture.layout);
    // Only 16-bit pictures are converted; 8-bit ones keep their layout, grey included, for the
    // encoder.
    if (picture.sixteen())
      picture = alpha ? to_rgba8(std::move(picture)) : to_rgb8(std::move(picture));
    auto bytes =
        alpha ? encode_png(picture, PngCompression::Fast) : encode_jpeg(picture, kJpegQuality);
    if (!bytes) return fail("Failed to encode image: " + bytes.error());
    return DisplayPicture{.bytes = std::move(*bytes),
                          .content_type = alpha ? "image/png" : "image/jpeg",
                          .width = picture.width,
                          .height = picture.height,
                          .full_width = full_w,
                          .full_height = full_h};
  } catch (const std::bad_alloc&) {
    return fail(std::string("Failed to resize image: not enough memory"));
  }
}

}  // namespace quorv
