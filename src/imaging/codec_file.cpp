// decode_image_file: the format comes from the extension alone, never from the content, so a
// file's name decides which decoder reports on it.
#include <new>
#include <optional>
#include <string>

#include "imaging/codec.hpp"
#include "util/ascii.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace {

enum class Format { Png, Jpeg, Webp };

std::optional<Format> format_of(const std::string& ext) {
  const std::string e = ascii::lower(ext);
  if (e == "png" || e == "apng") return Format::Png;
  if (e == "jpg" || e == "jpeg" || e == "jfif") return Format::Jpeg;
  if (e == "webp") return Format::Webp;
  return std::nullopt;
}

Result<Image> decode_as(std::span<const uint8_t> bytes, const std::filesystem::path& path) {
  // path::extension() treats a lone leading dot (".png") as a name, not an extension.
  std::string ext = path.extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  if (ext.empty()) return fail("The image format could not be determined");
  const auto format = format_of(ext);
  if (!format) return fail("The image format " + path_text(ext) + " is not supported");
  switch (*format) {
    case Format::Png:
      return decode_png(bytes);
    case Format::Jpeg:
      return decode_jpeg(bytes);
    case Format::Webp:
      return decode_webp(bytes);
  }
  return fail("The image format could not be determined");
}

}  // namespace

Result<Image> decode_image_file(const std::filesystem::path& path) {
  try {
    auto bytes = read_whole_file(path);
    if (!bytes) return fail("Failed to open image: " + bytes.error());
    auto image = decode_as(*bytes, path);
    if (!image) return fail("Failed to decode image: " + image.error());
    return image;
  } catch (const std::bad_alloc&) {
    // A file too large to hold in memory cannot be an image within the decoding limit.
    return fail("Failed to decode image: out of memory");
  }
}

}  // namespace quorv
