#include "commands/thumbnail.hpp"

#include <new>

#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/resample.hpp"
#include "util/base64.hpp"

namespace quorv {

Result<std::string> generate_thumbnail(const ThumbnailParams& params) {
  try {
    auto image = decode_image_file(params.path);
    if (!image) return std::move(image).take_error();
    const auto [bw, bh] = thumbnail_box(image->width, image->height, params.max_size);
    Image thumb = resize_to_fit(*image, bw, bh);
    thumb.icc = image->icc;
    auto png = encode_png(thumb, PngCompression::Fast);
    if (!png) return fail("Failed to encode thumbnail: " + png.error());
    return data_url("image/png", *png);
  } catch (const std::bad_alloc&) {
    return fail("Failed to encode thumbnail: not enough memory");
  }
}

}  // namespace quorv
