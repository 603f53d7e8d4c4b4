// Lossless WebP encoding with libwebp: every visible pixel and all of alpha are kept exactly;
// the colour under fully transparent pixels only when asked for, since storing what no viewer
// shows makes a cut-out's file a third larger. An ICC profile goes into an ICCP chunk via
// libwebpmux.
#include <webp/encode.h>
#include <webp/mux.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/convert.hpp"

namespace quorv {
namespace {

const char* encode_error_text(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_OK:
      return "ok";
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
      return "memory error allocating objects";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "memory error while flushing bits";
    case VP8_ENC_ERROR_NULL_PARAMETER:
      return "a pointer parameter is NULL";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return "configuration is invalid";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "picture has invalid width/height";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
      return "partition is bigger than 512k";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "partition is bigger than 16M";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "error while flushing bytes";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "file is bigger than 4G";
    case VP8_ENC_ERROR_USER_ABORT:
      return "abort request by user";
    case VP8_ENC_ERROR_LAST:
      break;
  }
  return "WebP encoding failed";
}

const char* mux_error_text(WebPMuxError error) {
  switch (error) {
    case WEBP_MUX_MEMORY_ERROR:
      return "out of memory";
    case WEBP_MUX_BAD_DATA:
      return "invalid WebP data for the muxer";
    default:
      return "could not add the ICC profile to the WebP file";
  }
}

// A WebPPicture and the memory writer its encoder output goes to; both freed together.
class WebpPicture {
 public:
  WebpPicture() {
    ok_ = WebPPictureInit(&picture_) != 0;
    WebPMemoryWriterInit(&writer_);
    picture_.writer = WebPMemoryWrite;
    picture_.custom_ptr = &writer_;
  }
  WebpPicture(const WebpPicture&) = delete;
  WebpPicture& operator=(const WebpPicture&) = delete;
  ~WebpPicture() {
    WebPPictureFree(&picture_);
    WebPMemoryWriterClear(&writer_);
  }

  bool ok() const { return ok_; }
  WebPPicture* get() { return &picture_; }
  std::span<const uint8_t> output() const { return {writer_.mem, writer_.size}; }

 private:
  bool ok_ = false;
  WebPPicture picture_{};
  WebPMemoryWriter writer_{};
};

struct MuxDelete {
  void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

Result<std::vector<uint8_t>> add_icc(std::span<const uint8_t> webp,
                                     const std::vector<uint8_t>& icc) {
  const WebPData bitstream{webp.data(), webp.size()};
  const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&bitstream, 1));
  if (!mux) return fail("could not add the ICC profile to the WebP file");
  const WebPData profile{icc.data(), icc.size()};
  if (const auto rc = WebPMuxSetChunk(mux.get(), "ICCP", &profile, 1); rc != WEBP_MUX_OK) {
    return fail(mux_error_text(rc));
  }
  WebPData assembled;
  WebPDataInit(&assembled);
  if (const auto rc = WebPMuxAssemble(mux.get(), &assembled); rc != WEBP_MUX_OK) {
    WebPDataClear(&assembled);
    return fail(mux_error_text(rc));
  }
  std::vector<uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
  WebPDataClear(&assembled);
  return out;
}

// Fully transparent pixels become transparent black, which the encoder stores almost for free.
void clear_hidden_colour(WebPPicture& pic) {
  for (int y = 0; y < pic.height; ++y) {
    uint32_t* row = pic.argb + static_cast<size_t>(y) * static_cast<size_t>(pic.argb_stride);
    for (int x = 0; x < pic.width; ++x)
      if (row[x] < (1u << 24)) row[x] = 0;
  }
}

}  // namespace

WebpEffort webp_effort_for(uint32_t width, uint32_t height) {
  // libwebp cuts a picture into tiles of 2^(7 - method) pixels a side, made larger until there
  // are at most 2600. Below 2600 tiles of 16 x 16 pixels, method 4's tiles are 16 pixels or finer
  // where method 1's are 64: photographs that small need method 4. Above it method 4's tiles are
  // 32 pixels or more and method 1's cost at most about 2 %.
  constexpr uint64_t kFineTilePictures = 2600 * 16 * 16;
  if (uint64_t{width} * height < kFineTilePictures) return {.method = 4, .quality = 26.0f};
  return {.method = 1, .quality = 26.0f};
}

Result<std::vector<uint8_t>> encode_webp_lossless(const Image& image) {
  return encode_webp_lossless(image, webp_effort_for(image.width, image.height));
}

Result<std::vector<uint8_t>> encode_webp_lossless(const Image& image, const WebpEffort& effort) {
  if (auto ok = check_encodable(image); !ok) return std::move(ok).take_error();
  try {
    WebPConfig config;
    if (!WebPConfigInit(&config)) return fail("incompatible libwebp version");
    config.lossless = 1;
    config.method = effort.method;
    config.quality = effort.quality;
    config.thread_level = effort.second_thread ? 1 : 0;
    // The colour under alpha 0 is dropped here, not by libwebp: its own way (exact off) searches
    // for the cheapest hidden colour and costs a third more time for about 1 % of size.
    config.exact = 1;
    WebpPicture picture;
    if (!picture.ok()) return fail("incompatible libwebp version");
    WebPPicture* pic = picture.get();
    pic->use_argb = 1;
    pic->width = static_cast<int>(image.width);
    pic->height = static_cast<int>(image.height);
    if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION) {
      return fail(encode_error_text(VP8_ENC_ERROR_BAD_DIMENSION));
    }
    const bool alpha = has_alpha(image.layout);
    const bool direct =
        !image.sixteen() && (image.layout == Layout::Rgb || image.layout == Layout::Rgba);
    // libwebp takes 8-bit RGB or RGBA; grey and 16-bit images are converted first.
    Image converted;
    if (!direct) converted = alpha ? to_rgba8(image) : to_rgb8(image);
    const uint8_t* samples = direct ? image.px8.data() : converted.px8.data();
    const int stride = static_cast<int>(image.width * (alpha ? 4 : 3));
    const int imported = alpha ? WebPPictureImportRGBA(pic, samples, stride)
                               : WebPPictureImportRGB(pic, samples, stride);
    if (!imported) return fail(encode_error_text(pic->error_code));
    if (alpha && !effort.exact) clear_hidden_colour(*pic);
    if (!WebPEncode(&config, pic)) return fail(encode_error_text(pic->error_code));
    // WebP pixels are always colour, so only an RGB profile describes them.
    if (!icc_fits(image.icc, Layout::Rgb)) {
      const auto out = picture.output();
      return std::vector<uint8_t>(out.begin(), out.end());
    }
    return add_icc(picture.output(), image.icc);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace quorv
