#include "commands/thumbnail.hpp"

#include <new>
#include <string>

#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/resample.hpp"
#include "util/base64.hpp"

namespace quorv {

Result<std::string> generate_thumbnail(const ThumbnailParams& params) {
  auto image = decode_image_file(params.path);
  if (!image) return std::move(image).take_error();
  const auto [bw, bh] = thumbnail_box(image->width, image->height, params.max_size);
  Image thumb;
  try {
    thumb = resize_to_fit(*image, bw, bh);
  } catch (const std::bad_alloc&) {
    return fail("Failed to resize image: not enough memory for a " + std::to_string(bw) + "x" +
                std::to_string(bh) + " thumbnail");
  }
  thumb.icc = image->icc;
  try {
    auto png = encode_png(thumb, PngCompression::Fast);
    if (!png) return fail("Failed to encode thumbnail: " + png.error());
    return data_url("image/png", *png);
  } catch (const std::bad_alloc&) {
    return fail("Failed to encode thumbnail: not enough memory");
  }
}

}  // namespace quorv
