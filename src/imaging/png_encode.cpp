// encode_png: signature, IHDR, optional iCCP, the IDAT pieces and IEND, written directly so the
// image data can be filtered and deflated on every core.
#include <zlib.h>

#include <exception>
#include <new>
#include <string_view>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/png_writer.hpp"

namespace quorv {
namespace {

// Libdeflate level for Balanced; any other non-Fast choice uses level 10.
constexpr int kBalancedLevel = 6;

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// PNG stores every integer big-endian.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  out.insert(out.end(), b, b + 4);
}

// Only the first four characters of type are written. The CRC covers the type and the data, not
// the length.
void put_chunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  const auto* type_bytes = reinterpret_cast<const uint8_t*>(type.data());
  put_u32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type_bytes, type_bytes + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32_z(crc32_z(0, nullptr, 0), type_bytes, 4);
  // zlib treats a null buffer as a request for the initial value, which an empty span's data()
  // may be; skip the call for empty chunks (IEND) so their CRC stays the type's.
  if (!data.empty()) crc = crc32_z(crc, data.data(), data.size());
  put_u32(out, static_cast<uint32_t>(crc));
}

// PNG colour type codes: grey 0, RGB 2, grey+alpha 4, RGBA 6.
uint8_t colour_type(Layout layout) {
  switch (layout) {
    case Layout::Gray:
      return 0;
    case Layout::GrayAlpha:
      return 4;
    case Layout::Rgb:
      return 2;
    case Layout::Rgba:
      return 6;
  }
  return 0;
}

// 13 bytes: width, height, then five one-byte fields. With the 12-byte chunk framing this is the
// 25 bytes write_png counts.
std::vector<uint8_t> ihdr(const Image& image) {
  std::vector<uint8_t> data;
  put_u32(data, image.width);
  put_u32(data, image.height);
  // depth, colour type, deflate, adaptive filtering, no interlace
  const uint8_t rest[5] = {image.depth, colour_type(image.layout), 0, 0, 0};
  data.insert(data.end(), rest, rest + 5);
  return data;
}

Result<std::vector<uint8_t>> iccp(std::span<const uint8_t> profile) {
  static constexpr std::string_view kName = "ICC profile";
  std::vector<uint8_t> data(kName.begin(), kName.end());
  data.push_back(0);  // end of the name
  data.push_back(0);  // compression method: deflate
  const size_t head = data.size();
  // compressBound is zlib's worst case for this input size, so the buffer is large enough for
  // compress2 at level 9; it is trimmed afterwards.
  uLongf packed = compressBound(profile.size());
  data.resize(head + packed);
  const int rc = compress2(data.data() + head, &packed, profile.data(), profile.size(), 9);
  if (rc != Z_OK) return fail("could not compress the ICC profile");
  data.resize(head + packed);
  return data;
}

Result<void> check_png_size(const Image& image) {
  // PNG dimensions are 31-bit.
  if (image.width > 0x7fffffffu || image.height > 0x7fffffffu) {
    return fail("the image is too large for PNG");
  }
  return check_encodable(image);
}

}  // namespace

Result<std::vector<uint8_t>> write_png(const Image& image, const PngWriteOptions& options) {
  if (auto ok = check_png_size(image); !ok) return std::move(ok).take_error();
  // The valid range depends on the deflater: level 10 is accepted only with Libdeflate.
  const int max_level = options.deflater == Deflater::Libdeflate ? 12 : 9;
  if (options.level < 1 || options.level > max_level) return fail("invalid deflate level");
  try {
    std::vector<uint8_t> icc_chunk;
    // The iCCP chunk is written only when icc_fits accepts the profile for this layout.
    if (icc_fits(image.icc, image.layout)) {
      auto packed = iccp(image.icc);
      if (!packed) return std::move(packed).take_error();
      icc_chunk = std::move(*packed);
    }
    // The filtered rows live only inside the lambda, so they are freed before the output buffer is
    // built.
    auto pieces = [&] {
      const auto filtered = png_filter_image(image, options.threads);
      return png_deflate_idat(filtered, options);
    }();
    if (!pieces) return std::move(pieces).take_error();

    // 8 signature bytes, 25 for IHDR, 12 for the empty IEND, and 12 bytes of length, type and CRC
    // around every other chunk; a single 1000-byte IDAT with no profile gives 8 + 25 + 12 + 1012 =
    // 1057.
    size_t total = sizeof kSignature + 25 + 12 + (icc_chunk.empty() ? 0 : 12 + icc_chunk.size());
    for (const auto& p : *pieces)
      total += 12 + p.data.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), kSignature, kSignature + sizeof kSignature);
    put_chunk(out, "IHDR", ihdr(image));
    if (!icc_chunk.empty()) put_chunk(out, "iCCP", icc_chunk);
    // IDAT chunks are framed by hand because each piece's CRC was already computed while it was
    // deflated.
    for (const auto& p : *pieces) {
      put_u32(out, static_cast<uint32_t>(p.data.size()));
      out.insert(out.end(), {'I', 'D', 'A', 'T'});
      out.insert(out.end(), p.data.begin(), p.data.end());
      put_u32(out, p.crc);
    }
    put_chunk(out, "IEND", {});
    return out;
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

Result<std::vector<uint8_t>> encode_png(const Image& image, PngCompression compression) {
  // Fast uses zlib at level 1 with the default 512 KiB segments; the other settings use libdeflate
  // with 2 MiB segments.
  if (compression == PngCompression::Fast) return write_png(image, {.level = 1});
  const int level = compression == PngCompression::Balanced ? kBalancedLevel : 10;
  return write_png(
      image, {.level = level, .deflater = Deflater::Libdeflate, .segment_bytes = size_t{2} << 20});
}

}  // namespace quorv
