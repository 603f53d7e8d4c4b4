// JPEG decoding with libjpeg-turbo into 8-bit grey or RGB (CMYK converted to RGB), with the
// EXIF block and the ICC profile taken from the APP1 and APP2 markers.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/jpeg_error.hpp"

namespace quorv {
namespace {

constexpr uint8_t kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint8_t kIccPrefix[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};

class JpegDecompressor {
 public:
  JpegDecompressor() { cinfo_.err = jpeg_error_manager(err_); }
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;
  // Safe on a struct that was never created: the library checks for its memory manager.
  ~JpegDecompressor() { jpeg_destroy_decompress(&cinfo_); }

  jpeg_decompress_struct* cinfo() { return &cinfo_; }
  JpegErrorManager& err() { return err_; }

 private:
  JpegErrorManager err_{};
  jpeg_decompress_struct cinfo_{};
};

// Reads the header and chooses the output colour space. Returns false on a library error.
bool read_header(jpeg_decompress_struct* cinfo, JpegErrorManager* err, const uint8_t* data,
                 size_t size) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  // Bounds the library's own whole-image buffers (progressive files keep every coefficient);
  // beyond it the library fails instead of growing.
  cinfo->mem->max_memory_to_use = static_cast<long>(kDecodeLimitBytes);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xffff);
  jpeg_read_header(cinfo, TRUE);
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      break;
    default:
      cinfo->out_color_space = JCS_RGB;
      break;
  }
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

// CMYK without ink limits or a profile: each of R, G, B is what the colour ink and the black ink
// leave of full intensity. Adobe's files store the inks inverted (255 = no ink).
void cmyk_to_rgb(const uint8_t* cmyk, uint8_t* rgb, size_t pixels, bool inverted) {
  for (size_t i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
    const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = inverted ? cmyk[c] : 255u - cmyk[c];
      rgb[c] = static_cast<uint8_t>((v * k + 127) / 255);
    }
  }
}

// Decodes every scanline into `dst` (rows of `stride` bytes). `cmyk_row` holds one CMYK row
// when the output is CMYK. Returns false on a library error.
bool read_pixels(jpeg_decompress_struct* cinfo, JpegErrorManager* err, uint8_t* dst, size_t stride,
                 uint8_t* cmyk_row) {
  if (setjmp(err->jump)) return false;
  jpeg_start_decompress(cinfo);
  const bool cmyk = cinfo->out_color_space == JCS_CMYK;
  if (!cmyk) {
    // Several rows per call let the library upsample straight into the image instead of
    // through its one-row spare buffer.
    std::array<JSAMPROW, 16> rows;
    while (cinfo->output_scanline < cinfo->output_height) {
      const JDIMENSION first = cinfo->output_scanline;
      const JDIMENSION n = std::min<JDIMENSION>(rows.size(), cinfo->output_height - first);
      for (JDIMENSION i = 0; i < n; ++i)
        rows[i] = dst + size_t{first + i} * stride;
      if (jpeg_read_scanlines(cinfo, rows.data(), n) == 0) return false;
    }
    return true;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    uint8_t* row = dst + size_t{cinfo->output_scanline} * stride;
    JSAMPROW target = cmyk_row;
    if (jpeg_read_scanlines(cinfo, &target, 1) != 1) return false;
    cmyk_to_rgb(cmyk_row, row, cinfo->output_width, cinfo->saw_Adobe_marker != 0);
  }
  // The rest of the file (its end marker) carries nothing we need; the decompressor is
  // destroyed without reading it, so a missing end marker is not an error.
  return true;
}

bool starts_with(const jpeg_saved_marker_ptr m, std::span<const uint8_t> prefix) {
  return m->data_length >= prefix.size() && std::memcmp(m->data, prefix.data(), prefix.size()) == 0;
}

std::span<const uint8_t> find_exif(jpeg_decompress_struct* cinfo) {
  for (auto m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && starts_with(m, kExifPrefix)) {
      return {m->data + sizeof kExifPrefix, m->data_length - sizeof kExifPrefix};
    }
  }
  return {};
}

// The profile may span several APP2 markers, numbered 1..count. Any inconsistency (a missing,
// repeated or out-of-range part) drops the profile rather than assembling a wrong one.
std::vector<uint8_t> assemble_icc(jpeg_decompress_struct* cinfo) {
  constexpr size_t kHead = sizeof kIccPrefix + 2;
  std::vector<jpeg_saved_marker_ptr> parts(256, nullptr);
  unsigned count = 0, seen = 0;
  for (auto m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 2 || !starts_with(m, kIccPrefix) || m->data_length < kHead) {
      continue;
    }
    const unsigned seq = m->data[sizeof kIccPrefix], total = m->data[sizeof kIccPrefix + 1];
    if (total == 0 || seq == 0 || seq > total || (count != 0 && total != count) ||
        parts[seq] != nullptr) {
      return {};
    }
    count = total;
    parts[seq] = m;
    ++seen;
  }
  if (count == 0 || seen != count) return {};
  std::vector<uint8_t> icc;
  for (unsigned s = 1; s <= count; ++s) {
    icc.insert(icc.end(), parts[s]->data + kHead, parts[s]->data + parts[s]->data_length);
  }
  return icc;
}

}  // namespace

Result<Image> decode_jpeg(std::span<const uint8_t> bytes) {
  try {
    JpegDecompressor d;
    jpeg_decompress_struct* cinfo = d.cinfo();
    if (!read_header(cinfo, &d.err(), bytes.data(), bytes.size())) return fail(d.err().text);
    const bool grey = cinfo->out_color_space == JCS_GRAYSCALE;
    const unsigned channels = grey ? 1 : 3;
    if (auto ok = check_decode_limit(cinfo->output_width, cinfo->output_height, channels, 1); !ok) {
      return std::move(ok).take_error();
    }
    auto image = allocate_decoded_image(cinfo->output_width, cinfo->output_height,
                                        grey ? Layout::Gray : Layout::Rgb, 8);
    if (!image) return image;
    std::vector<uint8_t> cmyk_row;
    if (cinfo->out_color_space == JCS_CMYK) cmyk_row.resize(size_t{cinfo->output_width} * 4);
    if (!read_pixels(cinfo, &d.err(), image->px8.data(), size_t{image->width} * channels,
                     cmyk_row.data())) {
      return fail(d.err().text[0] != '\0' ? d.err().text : "damaged JPEG data");
    }
    return finish_decode(std::move(*image), find_exif(cinfo), assemble_icc(cinfo));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace quorv
