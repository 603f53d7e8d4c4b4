// WebP decoding with libwebp into 8-bit RGB or RGBA; animations give their first frame. EXIF
// and ICCP chunks come from the extended format through libwebpdemux.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"

namespace quorv {
namespace {

// Maps libwebp status codes to messages; a value outside the listed cases falls through to the
// generic text at the end.
const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "ok";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "invalid WebP bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED:
      return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the WebP data ends early";
  }
  return "damaged WebP data";
}

struct DemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};
struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* d) const { WebPAnimDecoderDelete(d); }
};

struct Metadata {
  std::vector<uint8_t> exif, icc;
};

// Copies the first chunk with this FourCC (the index counts from one); an absent chunk gives an
// empty vector, and the iterator is released only when a chunk was found.
std::vector<uint8_t> chunk(WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator it;
  std::vector<uint8_t> out;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
    out.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
    WebPDemuxReleaseChunkIterator(&it);
  }
  return out;
}

// Files in the simple format carry no metadata; a file the demuxer refuses yields none either
// and is left for the decoder to judge.
Metadata read_metadata(const WebPData& data) {
  // The deleter frees the demuxer on both returns below.
  const std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  if (!demux) return {};
  return {chunk(demux.get(), "EXIF"), chunk(demux.get(), "ICCP")};
}

Result<Image> decode_still(std::span<const uint8_t> bytes, const WebPBitstreamFeatures& f) {
  const bool alpha = f.has_alpha != 0;
  const unsigned channels = alpha ? 4 : 3;
  // Refuses an oversized picture before any buffer is allocated.
  if (auto ok = check_decode_limit(f.width, f.height, channels, 1); !ok)
    return std::move(ok).take_error();
  auto image =
      allocate_decoded_image(static_cast<uint32_t>(f.width), static_cast<uint32_t>(f.height),
                             alpha ? Layout::Rgba : Layout::Rgb, 8);
  if (!image) return image;
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return fail("incompatible libwebp version");
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  // libwebp decodes straight into image's samples; the stride is width * channels, so rows are
  // packed, e.g. an 800 wide RGBA picture gives 3200 bytes a row.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image->px8.data();
  config.output.u.RGBA.stride = static_cast<int>(image->width * channels);
  config.output.u.RGBA.size = image->px8.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Frees only what libwebp allocated itself; image's external buffer stays, and this runs before
  // the status check so the failure path leaves nothing behind.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return fail(status_text(status));
  return image;
}

Result<Image> decode_first_frame(const WebPData& data, const WebPBitstreamFeatures& f) {
  // The animation decoder allocates its canvas up front, so check the canvas size first.
  if (auto ok = check_decode_limit(f.width, f.height, 4, 1); !ok) return std::move(ok).take_error();
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return fail("incompatible libwebp version");
  options.color_mode = MODE_RGBA;
  const std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(
      WebPAnimDecoderNew(&data, &options));
  if (!decoder) return fail("invalid WebP animation");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) return fail("invalid WebP animation");
  uint8_t* frame = nullptr;
  int timestamp = 0;
  // The first call yields frame one composed onto the canvas; that buffer belongs to the decoder,
  // so it is copied out before the decoder is destroyed on return.
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
    return fail("invalid WebP animation frame");
  }
  // Sized from info rather than f; the memcpy then copies canvas_width * canvas_height * 4 bytes,
  // the size of the decoder's RGBA canvas.
  auto image = allocate_decoded_image(info.canvas_width, info.canvas_height, Layout::Rgba, 8);
  if (!image) return image;
  std::memcpy(image->px8.data(), frame, image->px8.size());
  return image;
}

// The channels the decoder gives the picture the features describe.
unsigned decoded_channels(const WebPBitstreamFeatures& f) {
  // Animations decode to RGBA even without alpha, matching decode_first_frame's MODE_RGBA.
  return f.has_animation || f.has_alpha ? 4 : 3;
}

}  // namespace

// Judges the start of a file: a head too short to hold the features gives no refusal yet, while a
// damaged header or an over-limit size gives its message.
std::optional<std::string> webp_head_refusal(std::span<const uint8_t> head) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return std::nullopt;
  if (status != VP8_STATUS_OK) return std::string(status_text(status));
  if (auto ok = check_decode_limit(features.width, features.height, decoded_channels(features), 1);
      !ok) {
    return ok.error();
  }
  return std::nullopt;
}

Result<Image> decode_webp(std::span<const uint8_t> bytes) {
  try {
    WebPBitstreamFeatures features;
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
    // Unlike webp_head_refusal, too little data is a failure here, since bytes is the whole file.
    if (status != VP8_STATUS_OK) return fail(status_text(status));
    const WebPData data{bytes.data(), bytes.size()};
    auto image =
        features.has_animation ? decode_first_frame(data, features) : decode_still(bytes, features);
    if (!image) return image;
    // Metadata is read only after the pixels decode, and a demux failure only leaves it empty.
    Metadata meta = read_metadata(data);
    return finish_decode(std::move(*image), meta.exif, std::move(meta.icc));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace quorv
