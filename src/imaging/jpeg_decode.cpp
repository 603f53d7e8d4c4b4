// JPEG decoding with libjpeg-turbo into 8-bit grey or RGB (CMYK converted to RGB), with the
// EXIF block and the ICC profile taken from the APP1 and APP2 markers.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/compositing.hpp"
#include "imaging/exif.hpp"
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

// A source over the head of a longer file: running out of it is an error the caller can tell
// from the decoder's own, since the library then asks for data that is not there.
struct HeadSource {
  jpeg_source_mgr pub;  // first, so the library's pointer converts back to this struct
  bool ran_out;
};

boolean head_exhausted(j_decompress_ptr cinfo) {
  reinterpret_cast<HeadSource*>(cinfo->src)->ran_out = true;
  ERREXIT(cinfo, JERR_INPUT_EOF);
  return FALSE;
}

void head_skip(j_decompress_ptr cinfo, long n) {
  if (n <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<size_t>(n) > src->bytes_in_buffer) head_exhausted(cinfo);
  src->next_input_byte += n;
  src->bytes_in_buffer -= static_cast<size_t>(n);
}

void head_nothing(j_decompress_ptr) {}

// Reads the header and chooses the output colour space. Returns false on a library error.
// `head`, when given, is the source instead of the whole data.
bool read_header(jpeg_decompress_struct* cinfo, JpegErrorManager* err, const uint8_t* data,
                 size_t size, HeadSource* head = nullptr) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  // Bounds the library's own whole-image buffers (progressive files keep every coefficient);
  // beyond it the library fails instead of growing.
  cinfo->mem->max_memory_to_use = static_cast<long>(kDecodeLimitBytes);
  if (head != nullptr) {
    head->pub.next_input_byte = data;
    head->pub.bytes_in_buffer = size;
    head->pub.init_source = head_nothing;
    head->pub.fill_input_buffer = head_exhausted;
    head->pub.skip_input_data = head_skip;
    head->pub.resync_to_restart = jpeg_resync_to_restart;
    head->pub.term_source = head_nothing;
    cinfo->src = &head->pub;
  } else {
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  }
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

// Recomputes the output size after the scale was changed. Returns false on a library error.
bool rescale(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned eighths) {
  if (setjmp(err->jump)) return false;
  cinfo->scale_num = eighths;
  cinfo->scale_denom = 8;
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

unsigned output_channels(const jpeg_decompress_struct* cinfo) {
  return cinfo->out_color_space == JCS_GRAYSCALE ? 1 : 3;
}

// The side libjpeg-turbo gives a dimension at a scale of eighths/8 (it rounds up).
uint64_t scaled_side(uint64_t side, unsigned eighths) {
  return (side * eighths + 7) / 8;
}

// The smallest scale of eighths whose picture is at least twice the thumbnail box of the
// full size on both sides; 8 (full size) when none smaller is.
unsigned box_scale(uint32_t w, uint32_t h, uint32_t max_size) {
  // The box is symmetric in the sides, so the orientation still to be applied changes nothing.
  const Box box = thumbnail_box(w, h, max_size);
  for (unsigned m = 1; m < 8; ++m) {
    if (scaled_side(w, m) >= 2ull * box.width && scaled_side(h, m) >= 2ull * box.height) return m;
  }
  return 8;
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

// The whole picture, or with `max_size` set a reduced one for a thumbnail box.
Result<BoxDecode> decode(std::span<const uint8_t> bytes, std::optional<uint32_t> max_size) {
  try {
    JpegDecompressor d;
    jpeg_decompress_struct* cinfo = d.cinfo();
    if (!read_header(cinfo, &d.err(), bytes.data(), bytes.size())) return fail(d.err().text);
    const bool grey = cinfo->out_color_space == JCS_GRAYSCALE;
    const unsigned channels = output_channels(cinfo);
    // The limit is the whole picture's, whatever scale it is decoded at.
    if (auto ok = check_decode_limit(cinfo->output_width, cinfo->output_height, channels, 1); !ok) {
      return std::move(ok).take_error();
    }
    uint32_t full_w = cinfo->output_width, full_h = cinfo->output_height;
    if (max_size) {
      const unsigned m = box_scale(full_w, full_h, *max_size);
      if (m != 8 && !rescale(cinfo, &d.err(), m)) return fail(d.err().text);
    }
    auto image = allocate_decoded_image(cinfo->output_width, cinfo->output_height,
                                        grey ? Layout::Gray : Layout::Rgb, 8);
    if (!image) return std::move(image).take_error();
    std::vector<uint8_t> cmyk_row;
    if (cinfo->out_color_space == JCS_CMYK) cmyk_row.resize(size_t{cinfo->output_width} * 4);
    if (!read_pixels(cinfo, &d.err(), image->px8.data(), size_t{image->width} * channels,
                     cmyk_row.data())) {
      return fail(d.err().text[0] != '\0' ? d.err().text : "damaged JPEG data");
    }
    const auto exif = find_exif(cinfo);
    if (exif_orientation(exif) >= 5) std::swap(full_w, full_h);
    auto upright = finish_decode(std::move(*image), exif, assemble_icc(cinfo));
    if (!upright) return std::move(upright).take_error();
    return BoxDecode{std::move(*upright), full_w, full_h};
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace

Result<Image> decode_jpeg(std::span<const uint8_t> bytes) {
  auto decoded = decode(bytes, std::nullopt);
  if (!decoded) return std::move(decoded).take_error();
  return std::move(decoded->image);
}

Result<BoxDecode> decode_jpeg_for_box(std::span<const uint8_t> bytes, uint32_t max_size) {
  return decode(bytes, max_size);
}

std::optional<std::string> jpeg_head_refusal(std::span<const uint8_t> head) {
  try {
    JpegDecompressor d;
    HeadSource source{};
    if (!read_header(d.cinfo(), &d.err(), head.data(), head.size(), &source)) {
      if (source.ran_out) return std::nullopt;
      return std::string(d.err().text);
    }
    const jpeg_decompress_struct* cinfo = d.cinfo();
    if (auto ok = check_decode_limit(cinfo->output_width, cinfo->output_height,
                                     output_channels(cinfo), 1);
        !ok) {
      return ok.error();
    }
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace quorv
