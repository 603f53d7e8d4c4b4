// JPEG encoding with libjpeg-turbo: baseline, 4:2:0, the standard tables scaled by the IJG
// quality rule, the ICC profile in APP2 markers. Output goes into a vector through our own
// destination manager, which never leaves a buffer behind when the library fails.
#include <algorithm>
#include <new>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/jpeg_error.hpp"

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

// What the encoder feeds the library: the image's rows directly when they are 8-bit grey, RGB
// or RGBA (libjpeg-turbo skips the fourth byte), else rows converted into `scratch`.
struct JpegInput {
  const Image* image;
  J_COLOR_SPACE space;
  int components;
  bool direct;
  uint8_t* scratch;
};

void convert_row(const Image& image, uint32_t y, uint8_t* out) {
  const unsigned ch = image.channels();
  const unsigned keep = has_alpha(image.layout) ? ch - 1 : ch;
  const size_t base = size_t{y} * image.width * ch;
  for (uint32_t x = 0; x < image.width; ++x) {
    for (unsigned c = 0; c < keep; ++c) {
      const size_t i = base + size_t{x} * ch + c;
      *out++ = image.sixteen() ? to8(image.px16[i]) : image.px8[i];
    }
  }
}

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
  cinfo->image_height = in->image->height;
  cinfo->input_components = in->components;
  cinfo->in_color_space = in->space;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, settings->quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  if (settings->icc_size != 0) jpeg_write_icc_profile(cinfo, settings->icc, settings->icc_size);
  const size_t stride = size_t{in->image->width} * static_cast<size_t>(in->components);
  while (cinfo->next_scanline < cinfo->image_height) {
    const uint32_t y = cinfo->next_scanline;
    JSAMPROW row = in->scratch;
    if (in->direct) {
      row = const_cast<JSAMPROW>(in->image->px8.data() + size_t{y} * stride);
    } else {
      convert_row(*in->image, y, in->scratch);
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(const Image& image, int quality) {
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
    const bool grey = image.layout == Layout::Gray || image.layout == Layout::GrayAlpha;
    const bool direct = !image.sixteen() && image.layout != Layout::GrayAlpha;
    JpegInput in{&image, grey ? JCS_GRAYSCALE : JCS_RGB, grey ? 1 : 3, direct, nullptr};
    if (direct && image.layout == Layout::Rgba) {
      in.space = JCS_EXT_RGBA;
      in.components = 4;
    }
    std::vector<uint8_t> scratch;
    if (!direct) {
      scratch.resize(size_t{image.width} * static_cast<size_t>(in.components));
      in.scratch = scratch.data();
    }
    const JpegSettings settings{std::clamp(quality, 1, 100), image.icc.data(),
                                with_icc ? static_cast<unsigned>(image.icc.size()) : 0u};
    std::vector<uint8_t> out;
    JpegCompressor c(&out);
    if (!compress(c.cinfo(), c.err(), c.dest(), &in, &settings)) return fail(c.err()->text);
    return out;
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace quorv
