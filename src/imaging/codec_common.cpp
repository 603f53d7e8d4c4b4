/*
 * Shared checks around decoding and encoding. A decoder checks the header's size with
 * check_decode_limit, obtains its buffer from allocate_decoded_image, fills every sample, then
 * passes the result to finish_decode for orientation and ICC. Encoders call check_encodable first.
 * Allocation failures become "out of memory" errors rather than exceptions.
 */
#include "imaging/codec_common.hpp"

#include <cstring>
#include <new>

#include "imaging/codec.hpp"
#include "imaging/exif.hpp"

namespace quorv {

Result<void> check_decode_limit(uint64_t width, uint64_t height, unsigned channels,
                                unsigned bytes_per_sample) {
  if (width == 0 || height == 0) return fail("the image has no pixels");
  // Each factor is below 2^32 and the product of the last two below 16, so compare by
  // division rather than risk an overflowing product.
  const uint64_t per_pixel = uint64_t{channels} * bytes_per_sample;
  // Floor division keeps this exact. Example: RGBA 8-bit, per_pixel 4, height 10000: 536870912 / 4
  // / 10000 = 13421, so width 13421 passes and 13422 fails.
  if (width > kDecodeLimitBytes / per_pixel / height) {
    return fail("the image is too large: " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels would need more than the decoding limit of " +
                std::to_string(kDecodeLimitBytes) + " bytes");
  }
  return {};
}

Result<Image> allocate_decoded_image(uint32_t width, uint32_t height, Layout layout,
                                     uint8_t depth) {
  try {
    return Image::for_overwrite(width, height, layout, depth);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

Result<Image> finish_decode(Image image, std::span<const uint8_t> exif, std::vector<uint8_t> icc) {
  try {
    // bad_alloc while reorienting reports the same text as a failed allocation.
    image = apply_orientation(std::move(image), exif_orientation(exif));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  // Checked against the final layout; a profile that does not fit is dropped, not an error.
  if (icc_fits(icc, image.layout)) image.icc = std::move(icc);
  return image;
}

bool icc_fits(std::span<const uint8_t> icc, Layout layout) {
  // The header is 128 bytes; the data colour space signature sits at offset 16.
  if (icc.size() < 128) return false;
  // The signature is padded to four bytes, hence "RGB ".
  const char* want = is_grey(layout) ? "GRAY" : "RGB ";
  return std::memcmp(icc.data() + 16, want, 4) == 0;
}

Result<void> check_encodable(const Image& image) {
  if (image.width == 0 || image.height == 0) return fail("the image has no pixels");
  if (image.depth != 8 && image.depth != 16) {
    return fail("unsupported bit depth " + std::to_string(image.depth));
  }
  // The buffer of the active depth must hold exactly width x height x channels samples.
  const size_t have = image.sixteen() ? image.px16.size() : image.px8.size();
  if (have != image.sample_count())
    return fail("the image's sample buffer does not match its size");
  return {};
}

}  // namespace quorv
