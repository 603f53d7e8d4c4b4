// JPEG encoding with libjpeg-turbo: baseline, 4:2:0, the standard tables scaled by the IJG
// quality rule, the ICC profile in APP2 markers. Output goes into a vector through our own
// destination manager, which never leaves a buffer behind when the library fails.
//
// A tall picture is encoded as horizontal strips on all cores and joined with restart
// markers: a restart resets exactly what a separate encode starts from (the DC predictions,
// the bit buffer padded with ones), the strips are whole MCU rows, and every strip uses the
// same standard tables, so the joined stream holds the same coefficients as one sequential
// encode. The strip height is fixed, so the bytes do not depend on the number of cores.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <new>
#include <optional>
#include <span>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/convert.hpp"
#include "imaging/jpeg_error.hpp"
#include "imaging/jpeg_writer.hpp"
#include "util/parallel.hpp"

namespace quorv {
namespace {

struct VectorDestination {
  jpeg_destination_mgr pub;  // first, so the library's pointer converts back
  std::vector<uint8_t>* out;
};

VectorDestination* destination_of(j_compress_ptr cinfo) {
  return reinterpret_cast<VectorDestination*>(cinfo->dest);
}

// Grows the vector; false when memory runs out. No exception may reach the C library.
bool grow(VectorDestination* dest, size_t size) {
  try {
    dest->out->resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void init_destination(j_compress_ptr cinfo) {
  VectorDestination* dest = destination_of(cinfo);
  const size_t initial = 64 * 1024;
  if (!grow(dest, initial)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = initial;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  VectorDestination* dest = destination_of(cinfo);
  // The library calls this only when the whole buffer is full.
  const size_t used = dest->out->size();
  if (!grow(dest, used * 2)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  VectorDestination* dest = destination_of(cinfo);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

class JpegCompressor {
 public:
  explicit JpegCompressor(std::vector<uint8_t>* out) {
    cinfo_.err = jpeg_error_manager(err_);
    dest_.pub.init_destination = init_destination;
    dest_.pub.empty_output_buffer = empty_output_buffer;
    dest_.pub.term_destination = term_destination;
    dest_.out = out;
  }
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;
  ~JpegCompressor() { jpeg_destroy_compress(&cinfo_); }

  jpeg_compress_struct* cinfo() { return &cinfo_; }
  JpegErrorManager* err() { return &err_; }
  jpeg_destination_mgr* dest() { return &dest_.pub; }

 private:
  JpegErrorManager err_{};
  VectorDestination dest_{};
  jpeg_compress_struct cinfo_{};
};

// What the encoder feeds the library: rows [first_row, first_row + rows) of the image, directly
// when they are 8-bit grey, RGB or RGBA (libjpeg-turbo skips the fourth byte), else converted
// row by row into `scratch`.
struct JpegInput {
  const Image* image;
  J_COLOR_SPACE space;
  int components;
  bool direct;
  uint8_t* scratch;
  uint32_t first_row;
  uint32_t rows;
};

struct JpegSettings {
  int quality;
  const uint8_t* icc;
  unsigned icc_size;
};

bool compress(jpeg_compress_struct* cinfo, JpegErrorManager* err, jpeg_destination_mgr* dest,
              const JpegInput* in, const JpegSettings* settings) {
  if (setjmp(err->jump)) return false;
  jpeg_create_compress(cinfo);
  cinfo->dest = dest;
  cinfo->image_width = in->image->width;
  cinfo->image_height = in->rows;
  cinfo->input_components = in->components;
  cinfo->in_color_space = in->space;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, settings->quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  if (settings->icc_size != 0) jpeg_write_icc_profile(cinfo, settings->icc, settings->icc_size);
  const size_t stride = size_t{in->image->width} * static_cast<size_t>(in->components);
  while (cinfo->next_scanline < cinfo->image_height) {
    const uint32_t y = in->first_row + cinfo->next_scanline;
    JSAMPROW row = in->scratch;
    if (in->direct) {
      row = const_cast<JSAMPROW>(in->image->px8.data() + size_t{y} * stride);
    } else {
      (in->components == 1 ? row_to_gray8 : row_to_rgb8)(*in->image, y, in->scratch);
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

Result<std::vector<uint8_t>> encode_rows(JpegInput in, const JpegSettings& settings) {
  std::vector<uint8_t> scratch;
  if (!in.direct) {
    scratch.resize(size_t{in.image->width} * static_cast<size_t>(in.components));
    in.scratch = scratch.data();
  }
  std::vector<uint8_t> out;
  JpegCompressor c(&out);
  if (!compress(c.cinfo(), c.err(), c.dest(), &in, &settings)) return fail(c.err()->text);
  return out;
}

// --- Strips ---------------------------------------------------------------------------------

uint16_t be16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// A strip's stream split at its scan: `head` runs to the end of the SOS segment, `scan` is the
// entropy-coded data up to the final EOI. The library writes both in this form.
struct StripParts {
  std::span<const uint8_t> head;
  std::span<const uint8_t> scan;
  size_t sof_height_at = 0;  // offset of the frame height in `head`
  size_t sos_at = 0;         // offset of the SOS marker in `head`
};

Result<StripParts> split_strip(std::span<const uint8_t> jpg) {
  if (jpg.size() < 4 || jpg[0] != 0xFF || jpg[1] != 0xD8 || jpg[jpg.size() - 2] != 0xFF ||
      jpg[jpg.size() - 1] != 0xD9) {
    return fail("unexpected JPEG strip");
  }
  StripParts parts;
  size_t at = 2;
  while (at + 4 <= jpg.size() && jpg[at] == 0xFF) {
    const uint8_t marker = jpg[at + 1];
    const size_t length = be16(&jpg[at + 2]);
    if (length < 2 || at + 2 + length > jpg.size()) break;
    if (marker == 0xC0 && length >= 7) parts.sof_height_at = at + 5;
    at += 2 + length;
    if (marker == 0xDA) {
      parts.sos_at = at - 2 - length;
      parts.head = jpg.first(at);
      parts.scan = jpg.subspan(at, jpg.size() - 2 - at);
      if (parts.sof_height_at == 0) break;
      return parts;
    }
  }
  return fail("unexpected JPEG strip");
}

// MCU rows per strip and the restart interval (MCUs per strip), or nullopt when the picture
// is one strip or the interval would not fit its 16-bit field.
struct StripPlan {
  uint32_t rows;
  uint16_t restart_interval;
  uint32_t count;
};

std::optional<StripPlan> plan_strips(const Image& image, bool grey) {
  const uint32_t mcu_side = grey ? 8 : 16;
  const uint64_t mcus_per_row = (uint64_t{image.width} + mcu_side - 1) / mcu_side;
  uint64_t mcu_rows = kJpegStripRows / mcu_side;
  mcu_rows = std::min<uint64_t>(mcu_rows, 0xFFFF / std::max<uint64_t>(1, mcus_per_row));
  if (mcu_rows == 0) return std::nullopt;
  const uint32_t rows = static_cast<uint32_t>(mcu_rows * mcu_side);
  const uint32_t count = (image.height + rows - 1) / rows;
  if (count < 2) return std::nullopt;
  return StripPlan{rows, static_cast<uint16_t>(mcu_rows * mcus_per_row), count};
}

Result<std::vector<uint8_t>> encode_strips(const JpegInput& in, const JpegSettings& settings,
                                           const StripPlan& plan) {
  std::vector<Result<std::vector<uint8_t>>> strips(plan.count, fail(""));
  parallel_rows(
      plan.count,
      [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
          JpegInput part = in;
          part.first_row = static_cast<uint32_t>(i) * plan.rows;
          part.rows = std::min(plan.rows, in.rows - part.first_row);
          JpegSettings own = settings;
          if (i != 0) own.icc_size = 0;  // the profile belongs in the head, once
          strips[i] = encode_rows(part, own);
        }
      },
      1);

  std::vector<StripParts> parts;
  size_t total = 2 + 6;  // EOI and DRI
  for (auto& strip : strips) {
    if (!strip) return std::move(strip).take_error();
    auto split = split_strip(*strip);
    if (!split) return std::move(split).take_error();
    total += (parts.empty() ? split->head.size() : 0) + split->scan.size() + 2;
    parts.push_back(*split);
  }

  std::vector<uint8_t> out;
  out.reserve(total);
  // The head of the first strip, with the whole height in its frame header and the restart
  // interval (DRI) just before its scan header.
  const StripParts& first = parts.front();
  const auto sos = first.head.begin() + static_cast<std::ptrdiff_t>(first.sos_at);
  out.insert(out.end(), first.head.begin(), sos);
  out[first.sof_height_at] = static_cast<uint8_t>(in.rows >> 8);
  out[first.sof_height_at + 1] = static_cast<uint8_t>(in.rows & 0xFF);
  const uint8_t dri[6] = {0xFF,
                          0xDD,
                          0x00,
                          0x04,
                          static_cast<uint8_t>(plan.restart_interval >> 8),
                          static_cast<uint8_t>(plan.restart_interval & 0xFF)};
  out.insert(out.end(), std::begin(dri), std::end(dri));
  out.insert(out.end(), sos, first.head.end());
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) {
      out.push_back(0xFF);
      out.push_back(static_cast<uint8_t>(0xD0 + (i - 1) % 8));  // RST0..RST7 in turn
    }
    out.insert(out.end(), parts[i].scan.begin(), parts[i].scan.end());
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace

namespace {

Result<std::vector<uint8_t>> encode(const Image& image, int quality, bool allow_strips) {
  if (auto ok = check_encodable(image); !ok) return std::move(ok).take_error();
  if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) {
    return fail("the image is too large for JPEG");
  }
  const bool with_icc = icc_fits(image.icc, image.layout);
  // A profile needs at most 255 markers of 65519 bytes each.
  if (with_icc && image.icc.size() > 255u * 65519u) {
    return fail("the ICC profile is too large for JPEG");
  }
  try {
    const bool grey = is_grey(image.layout);
    const bool direct = !image.sixteen() && image.layout != Layout::GrayAlpha;
    JpegInput in{&image,      grey ? JCS_GRAYSCALE : JCS_RGB, grey ? 1 : 3, direct, nullptr, 0,
                 image.height};
    if (direct && image.layout == Layout::Rgba) {
      in.space = JCS_EXT_RGBA;
      in.components = 4;
    }
    const JpegSettings settings{std::clamp(quality, 1, 100), image.icc.data(),
                                with_icc ? static_cast<unsigned>(image.icc.size()) : 0u};
    if (allow_strips) {
      if (const auto plan = plan_strips(image, grey)) return encode_strips(in, settings, *plan);
    }
    return encode_rows(in, settings);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(const Image& image, int quality) {
  return encode(image, quality, true);
}

Result<std::vector<uint8_t>> encode_jpeg_sequential(const Image& image, int quality) {
  return encode(image, quality, false);
}

}  // namespace quorv
