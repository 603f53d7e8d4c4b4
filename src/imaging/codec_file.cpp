// decode_image_file: the format comes from the extension alone, never from the content, so a
// file's name decides which decoder reports on it.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "imaging/codec.hpp"
#include "imaging/codec_common.hpp"
#include "imaging/compositing.hpp"
#include "util/fs.hpp"
#include "util/image_extensions.hpp"

namespace quorv {
namespace {

// Enough for every header the decoders need in practice (JPEG APP markers before the frame
// header included); a file whose header lies further in is simply read whole.
constexpr size_t kHeadBytes = 256 * 1024;

const std::string kFileOverLimit =
    "Failed to decode image: the file is larger than the decoding limit of " +
    std::to_string(kDecodeLimitBytes) + " bytes";

enum class Format { Png, Jpeg, Webp };

std::optional<Format> format_of(std::string_view ext) {
  const ImageExtension* row = find_image_extension(ext);
  switch (row == nullptr ? ImageDecoder::None : row->decoder) {
    case ImageDecoder::Png:
      return Format::Png;
    case ImageDecoder::Jpeg:
      return Format::Jpeg;
    case ImageDecoder::Webp:
      return Format::Webp;
    case ImageDecoder::None:
      break;
  }
  return std::nullopt;
}

Result<Format> format_of_path(const std::filesystem::path& path) {
  // path::extension() treats a lone leading dot (".png") as a name, not an extension.
  std::string ext = path.extension().native();
  if (!ext.empty()) ext.erase(0, 1);
  if (ext.empty()) return fail("The image format could not be determined");
  const auto format = format_of(ext);
  if (!format) return fail("The image format " + path_text(ext) + " is not supported");
  return *format;
}

std::optional<std::string> head_refusal(Format format, std::span<const uint8_t> head) {
  switch (format) {
    case Format::Png:
      return png_head_refusal(head);
    case Format::Jpeg:
      return jpeg_head_refusal(head);
    case Format::Webp:
      return webp_head_refusal(head);
  }
  return std::nullopt;
}

Result<Image> decode_as(Format format, std::span<const uint8_t> bytes) {
  switch (format) {
    case Format::Png:
      return decode_png(bytes);
    case Format::Jpeg:
      return decode_jpeg(bytes);
    case Format::Webp:
      return decode_webp(bytes);
  }
  return fail("The image format could not be determined");
}

struct FileBytes {
  Format format;
  std::vector<uint8_t> bytes;
};

// Opens the file, then reads it whole only when neither its name, its size nor its head
// makes the decoder refuse it. Errors carry the command's prefixes.
Result<FileBytes> read_image_bytes(const std::filesystem::path& path) {
  auto opened = open_regular_file(path);
  if (!opened) return fail("Failed to open image: " + opened.error());
  const FileDescriptor file{*opened};
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return fail("Failed to open image: " + os_error_text(errno));
  auto format = format_of_path(path);
  if (!format) return fail("Failed to decode image: " + format.error());
  const auto size = static_cast<uint64_t>(st.st_size);
  // Read straight into the result; the size is a hint only, the file may change meanwhile.
  std::vector<uint8_t> bytes(std::min<uint64_t>(size, kHeadBytes) + 1);
  auto got = read_up_to(file.fd, bytes.data(), bytes.size());
  if (!got) return fail("Failed to open image: " + got.error());
  size_t used = *got;
  if (used == bytes.size()) {
    // More than the head: the decoder judges the head before the rest is read.
    if (auto refusal = head_refusal(*format, std::span(bytes).first(used)))
      return fail("Failed to decode image: " + *refusal);
    for (;;) {
      // Encoded data never needs more room than the decoded pixels, bar metadata: a file
      // beyond the decoding limit is not read whole.
      if (std::max<uint64_t>(size, used) > kDecodeLimitBytes) return fail(kFileOverLimit);
      bytes.resize(std::max<uint64_t>(size + 1, used * 2));
      auto n = read_up_to(file.fd, bytes.data() + used, bytes.size() - used);
      if (!n) return fail("Failed to open image: " + n.error());
      used += *n;
      if (used < bytes.size()) break;
    }
  }
  bytes.resize(used);
  return FileBytes{*format, std::move(bytes)};
}

}  // namespace

std::optional<std::string> image_head_refusal(const std::filesystem::path& path) {
  auto format = format_of_path(path);
  if (!format) return std::nullopt;
  auto opened = open_regular_file(path);
  if (!opened) return std::nullopt;
  const FileDescriptor file{*opened};
  try {
    std::vector<uint8_t> head(kHeadBytes + 1);
    auto got = read_up_to(file.fd, head.data(), head.size());
    if (!got || *got < head.size()) return std::nullopt;
    return head_refusal(*format, head);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

Result<Image> decode_image_file(const std::filesystem::path& path) {
  try {
    auto file = read_image_bytes(path);
    if (!file) return std::move(file).take_error();
    auto image = decode_as(file->format, file->bytes);
    if (!image) return fail("Failed to decode image: " + image.error());
    return image;
  } catch (const std::bad_alloc&) {
    // A file too large to hold in memory cannot be an image within the decoding limit.
    return fail("Failed to decode image: out of memory");
  }
}

Result<BoxDecode> decode_image_file_for_box(const std::filesystem::path& path, uint32_t max_size) {
  try {
    auto file = read_image_bytes(path);
    if (!file) return std::move(file).take_error();
    if (file->format == Format::Jpeg) {
      auto reduced = decode_jpeg_for_box(file->bytes, max_size);
      if (!reduced) return fail("Failed to decode image: " + reduced.error());
      return reduced;
    }
    auto image = decode_as(file->format, file->bytes);
    if (!image) return fail("Failed to decode image: " + image.error());
    const uint32_t w = image->width, h = image->height;
    return BoxDecode{std::move(*image), w, h};
  } catch (const std::bad_alloc&) {
    return fail("Failed to decode image: out of memory");
  }
}

}  // namespace quorv
