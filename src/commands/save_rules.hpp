// Pure rules of the save dialogs: reading a base64 data URL, the dialog filters, the name
// an export proposes, and the text forms used in their console lines. No state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/app_handle.hpp"
#include "util/result.hpp"

namespace quorv::save {

// Views into the data URL they were read from.
struct DataUrlParts {
  std::string_view mime;
  std::string_view base64;
};

// "data:" + MIME type + first ";base64," + base64 text. The error is the whole reply text,
// "Invalid data URL format. Starts with: {}" with the URL's first 100 characters.
Result<DataUrlParts> parse_data_url(std::string_view url);

// PNG, JPEG (jpg, jpeg) and WebP, in the order the export dialog shows them.
std::vector<DialogFilter> export_filters();

// The one filter of a data-URL save, chosen by case-sensitive substrings of the MIME type.
DialogFilter filter_for_mime(std::string_view mime);

// The final component of `source_path` when it is a plain valid UTF-8 name, else "output.png".
std::string export_default_name(std::string_view source_path);

// How the decoded bytes of a data-URL save become the file. Without a format they are written
// as decoded. A save asked for as "webp" takes a WebP data URL as it is and re-encodes a PNG
// one, which is what a web view whose canvas cannot encode WebP hands over instead.
enum class SaveEncoding { AsDecoded, PngToWebp };

// The error of an unknown format is the argument error's detail; that of a MIME type that
// cannot be written as WebP is the whole reply text.
struct SaveEncodingError {
  bool bad_argument;
  std::string text;
};

std::variant<SaveEncoding, SaveEncodingError> save_encoding(
    const std::optional<std::string>& format, std::string_view mime);

// A composite the page hands over as its samples (8-bit RGBA, not premultiplied, rows top to
// bottom), written in one of the output formats by our own encoders.
enum class CompositeFormat { Png, Jpeg, Webp };

// "png", "jpg" or "webp"; the error is the argument error's detail.
Result<CompositeFormat> composite_format(std::string_view format);

// The one filter of a composite's save dialog.
DialogFilter composite_filter(CompositeFormat format);

// The whole reply text when `bytes` samples cannot be a width x height composite in `format`:
// other than width x height x 4 bytes, no pixels, more than the decoding limit, or a side
// longer than the format allows.
std::optional<std::string> composite_size_error(CompositeFormat format, uint64_t width,
                                                uint64_t height, size_t bytes);

// The name a data-URL save proposes: the final component of `suggested` (a page cannot pick
// the folder through "../" or "/"), or empty when it has none.
std::string save_default_name(std::string_view suggested);

// The first `count` characters (code points) of UTF-8 text.
std::string_view leading_chars(std::string_view text, size_t count);

// At most `count` bytes, cut back so that no character is split.
std::string_view leading_bytes(std::string_view text, size_t count);

// None, or Some(Path("...")) with the path quoted in the debug notation.
std::string debug_answer(const std::optional<std::filesystem::path>& answer);

}  // namespace quorv::save
