#include "commands/thumbnail.hpp"

#include <new>
#include <string>

#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/resample.hpp"
#include "util/base64.hpp"

namespace quorv {

Result<std::string> generate_thumbnail(const ThumbnailParams& params) {
  // A JPEG may come back reduced; box and size are those of the whole picture, so the
  // thumbnail's size does not depend on the scale it was decoded at.
  auto decoded = decode_image_file_for_box(params.path, params.max_size);
  if (!decoded) return std::move(decoded).take_error();
  const Image& image = decoded->image;
  const auto [bw, bh] = thumbnail_box(decoded->full_width, decoded->full_height, params.max_size);
  const FittedSize size = fitted_size(decoded->full_width, decoded->full_height, bw, bh);
  Image thumb;
  try {
    thumb = resize_exact(image, size.width, size.height);
  } catch (const std::bad_alloc&) {
    return fail("Failed to resize image: not enough memory for a " + std::to_string(bw) + "x" +
                std::to_string(bh) + " thumbnail");
  }
  thumb.icc = image.icc;
  try {
    auto png = encode_png(thumb, PngCompression::Fast);
    if (!png) return fail("Failed to encode thumbnail: " + png.error());
    return data_url("image/png", *png);
  } catch (const std::bad_alloc&) {
    return fail("Failed to encode thumbnail: not enough memory");
  }
}

}  // namespace quorv
