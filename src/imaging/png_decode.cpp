// PNG decoding with libpng. libpng reports errors by longjmp, so every call that can fail sits in
// a small function whose frame holds nothing with a destructor; the error text is copied into a
// plain buffer before the jump.
#include <png.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"

namespace quorv {
namespace {

// Plain char array with no destructor, so it survives a longjmp out of any frame; on_error
// overwrites the preset text with libpng's own message.
struct PngErrorText {
  char text[256] = "damaged PNG data";
};

// Read cursor over an in-memory buffer: pos counts the bytes already handed to libpng and stays at
// most size, because read_from_memory checks before it copies.
struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// The "%s" format keeps the message from being read as a format string and cuts it at 255
// characters; png_longjmp does not return, so control resumes at the setjmp of whichever read_*
// function is running.
void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngErrorText*>(png_get_error_ptr(png));
  std::snprintf(sink->text, sizeof sink->text, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped, so they neither print nor stop decoding.
void on_warning(png_structp, png_const_charp) {}

// png_head_refusal tells truncation from damage by comparing the copied error text with this exact
// string, so the message raised here must stay identical.
constexpr const char* kEndsEarly = "the PNG data ends early";

void read_from_memory(png_structp png, png_bytep out, size_t n) {
  auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
  // Compares the bytes left instead of pos + n against size, so the check cannot overflow; with
  // size 100, pos 96 and n 8, 4 < 8 raises kEndsEarly.
  if (src->size - src->pos < n) png_error(png, kEndsEarly);
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
}

// The read struct and its info struct, destroyed together.
class PngReader {
 public:
  // sink becomes libpng's error pointer for on_error; the info struct is only created when the
  // read struct exists, and ok() needs both.
  explicit PngReader(PngErrorText* sink)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, on_error, on_warning)) {
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

  bool ok() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Holds the values after the transforms; it is filled only when read_header returns true.
struct PngShape {
  uint32_t width, height;
  int color_type, bit_depth;
  unsigned channels;
  size_t rowbytes;
};

// Reads up to the image data and sets the transforms that give 8- or 16-bit grey, grey+alpha,
// RGB or RGBA with native-endian 16-bit samples.
bool read_header(png_structp png, png_infop info, PngShape* shape) {
  // setjmp returns nonzero when on_error jumps back, and the reason is then in the sink's text.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  const int color_type = png_get_color_type(png, info);
  // Palette images, depths below 8 and tRNS transparency are expanded; a palette with tRNS becomes
  // RGBA at 8 bits.
  if (color_type == PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) < 8 ||
      png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_expand(png);
  }
  // PNG stores 16-bit samples big-endian, so they are swapped only on little-endian hosts.
  if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little) {
    png_set_swap(png);
  }
  // Lets png_read_image return interlaced images as complete rows.
  png_set_interlace_handling(png);
  // Must come after the transforms, so the values queried below describe the expanded output, e.g.
  // a palette image reports RGB with 3 channels.
  png_read_update_info(png, info);
  shape->width = png_get_image_width(png, info);
  shape->height = png_get_image_height(png, info);
  shape->color_type = png_get_color_type(png, info);
  shape->bit_depth = png_get_bit_depth(png, info);
  shape->channels = png_get_channels(png, info);
  shape->rowbytes = png_get_rowbytes(png, info);
  return true;
}

bool read_pixels(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

// Reads the chunks after the image data (an eXIf may sit there). A damaged trailer does not
// spoil pixels that were read completely.
bool read_trailer(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, info);
  return true;
}

Result<Layout> layout_of(const PngShape& s) {
  switch (s.color_type) {
    case PNG_COLOR_TYPE_GRAY:
      return Layout::Gray;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return Layout::GrayAlpha;
    case PNG_COLOR_TYPE_RGB:
      return Layout::Rgb;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return Layout::Rgba;
  }
  return fail("unsupported PNG colour type " + std::to_string(s.color_type));
}

std::vector<uint8_t> read_icc(png_structp png, png_infop info) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  // Returns empty when there is no iCCP. The profile is copied because it points into memory owned
  // by the reader.
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) == 0) return {};
  return {profile, profile + length};
}

// The span points into the info struct, so it is only valid while the reader lives; decode_png
// uses it before the reader is destroyed.
std::span<const uint8_t> read_exif(png_structp png, png_infop info) {
  png_uint_32 length = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &length, &exif) == 0 || exif == nullptr) return {};
  return {exif, length};
}

// The header's verdict: the layout, or why the image is refused before any pixel is read.
Result<Layout> check_shape(const PngShape& shape) {
  const auto layout = layout_of(shape);
  if (!layout) return fail(layout.error());
  const unsigned sample_bytes = shape.bit_depth == 16 ? 2 : 1;
  if (auto limit = check_decode_limit(shape.width, shape.height, shape.channels, sample_bytes);
      !limit) {
    return fail(limit.error());
  }
  return layout;
}

Result<Image> decode_png_pixels(PngReader& reader, PngErrorText& error) {
  PngShape shape{};
  if (!read_header(reader.png(), reader.info(), &shape)) return fail(error.text);
  const auto layout = check_shape(shape);
  if (!layout) return fail(layout.error());
  const unsigned sample_bytes = shape.bit_depth == 16 ? 2 : 1;
  // Row pointers are rowbytes apart inside a buffer sized from width, channels and depth, so the
  // two must agree; for example, 10 pixels of 16-bit RGBA give 10·4·2 = 80.
  if (shape.rowbytes != size_t{shape.width} * shape.channels * sample_bytes) {
    return fail("unexpected PNG row size");
  }
  auto image = allocate_decoded_image(shape.width, shape.height, *layout,
                                      static_cast<uint8_t>(shape.bit_depth));
  if (!image) return image;
  // 16-bit samples are written as bytes straight into px16, already in native order because of
  // png_set_swap.
  auto* base =
      image->sixteen() ? reinterpret_cast<png_bytep>(image->px16.data()) : image->px8.data();
  std::vector<png_bytep> rows(shape.height);
  for (uint32_t y = 0; y < shape.height; ++y)
    rows[y] = base + size_t{y} * shape.rowbytes;
  if (!read_pixels(reader.png(), rows.data())) return fail(error.text);
  // The result is ignored: the pixels are complete by now.
  read_trailer(reader.png(), reader.info());
  return image;
}

}  // namespace

// Returns a reason only when the header itself is refused. Acceptable headers, heads that end too
// soon and allocation failures all give nullopt, so an empty result means "not refused" rather
// than "valid".
std::optional<std::string> png_head_refusal(std::span<const uint8_t> head) {
  try {
    PngErrorText error;
    MemorySource source{head.data(), head.size(), 0};
    PngReader reader(&error);
    if (!reader.ok()) return std::nullopt;
    png_set_read_fn(reader.png(), &source, read_from_memory);
    PngShape shape{};
    if (!read_header(reader.png(), reader.info(), &shape)) {
      // Running out of the head says nothing of the file.
      if (std::strcmp(error.text, kEndsEarly) == 0) return std::nullopt;
      return std::string(error.text);
    }
    // The reason can be an unsupported colour type or the decode limit.
    if (auto layout = check_shape(shape); !layout) return layout.error();
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// reader is declared after error and source, so it is destroyed first, while the buffers its
// callbacks use still exist.
Result<Image> decode_png(std::span<const uint8_t> bytes) {
  try {
    PngErrorText error;
    MemorySource source{bytes.data(), bytes.size(), 0};
    PngReader reader(&error);
    if (!reader.ok()) return fail("out of memory");
    png_set_read_fn(reader.png(), &source, read_from_memory);
    auto image = decode_png_pixels(reader, error);
    if (!image) return image;
    // eXIf and iCCP are read after the trailer, so an eXIf placed after the image data is
    // included.
    return finish_decode(std::move(*image), read_exif(reader.png(), reader.info()),
                         read_icc(reader.png(), reader.info()));
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

}  // namespace quorv
