/*
 * Turns the inputs of the save dialogs into decisions and texts: it splits a base64 data URL,
 * picks dialog filters and how a data-URL save is encoded, parses and checks a composite's format
 * and size, proposes default file names, and trims or quotes text for console lines. No function
 * here keeps a variable between calls.
 */
#include "commands/save_rules.hpp"

#include "commands/file_rules.hpp"
#include "imaging/codec.hpp"
#include "util/debug_text.hpp"

namespace quorv::save {
namespace {

// A continuation byte has the bit pattern 10xxxxxx, so masking with 0xC0 leaves exactly 0x80;
// ASCII and lead bytes give anything else.
bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

Result<DataUrlParts> parse_data_url(std::string_view url) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kMarker = ";base64,";
  const auto invalid = [&] {
    return fail("Invalid data URL format. Starts with: " + std::string(leading_chars(url, 100)));
  };
  if (!url.starts_with(kScheme)) return invalid();
  const std::string_view rest = url.substr(kScheme.size());
  // The first marker wins, so "data:a;base64,b;base64,c" gives MIME "a" and base64 "b;base64,c";
  // the MIME part may be empty.
  const size_t at = rest.find(kMarker);
  if (at == std::string_view::npos) return invalid();
  return DataUrlParts{rest.substr(0, at), rest.substr(at + kMarker.size())};
}

std::vector<DialogFilter> export_filters() {
  return {{"PNG", {"png"}}, {"JPEG", {"jpg", "jpeg"}}, {"WebP", {"webp"}}};
}

DialogFilter filter_for_mime(std::string_view mime) {
  // JPEG is tested before WebP; a type matching neither, an empty one included, gets the PNG
  // filter.
  if (mime.find("jpeg") != std::string_view::npos || mime.find("jpg") != std::string_view::npos) {
    return {"JPEG", {"jpg", "jpeg"}};
  }
  if (mime.find("webp") != std::string_view::npos) return {"WebP", {"webp"}};
  return {"PNG", {"png"}};
}

std::variant<SaveEncoding, SaveEncodingError> save_encoding(
    const std::optional<std::string>& format, std::string_view mime) {
  // Without a format the MIME type is not looked at at all.
  if (!format) return SaveEncoding::AsDecoded;
  if (*format != "webp") {
    return SaveEncodingError{true, "unknown format `" + *format + "`, expected `webp`"};
  }
  // MIME types are compared whole, so "image/webp;x" or "IMAGE/PNG" end in the error with
  // bad_argument false.
  if (mime == "image/webp") return SaveEncoding::AsDecoded;
  if (mime == "image/png") return SaveEncoding::PngToWebp;
  return SaveEncodingError{false, "Cannot save " + std::string(mime) + " as WebP"};
}

Result<CompositeFormat> composite_format(std::string_view format) {
  if (format == "png") return CompositeFormat::Png;
  if (format == "jpg") return CompositeFormat::Jpeg;
  if (format == "webp") return CompositeFormat::Webp;
  return fail("unknown format `" + std::string(format) + "`, expected `png`, `jpg` or `webp`");
}

DialogFilter composite_filter(CompositeFormat format) {
  // Going through filter_for_mime keeps a composite's dialog filter identical to a data-URL save
  // of that type.
  switch (format) {
    case CompositeFormat::Jpeg:
      return filter_for_mime("image/jpeg");
    case CompositeFormat::Webp:
      return filter_for_mime("image/webp");
    case CompositeFormat::Png:
      break;
  }
  return filter_for_mime("image/png");
}

std::optional<std::string> composite_size_error(CompositeFormat format, uint64_t width,
                                                uint64_t height, size_t bytes) {
  // The longest side each encoder takes: PNG's 31 bits, libjpeg's and libwebp's own limits.
  const uint64_t longest = format == CompositeFormat::Jpeg   ? 65500
                           : format == CompositeFormat::Webp ? 16383
                                                             : 0x7fffffff;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  // Checks run in this order: no pixels, a side too long, too many pixels, then the byte count.
  if (width == 0 || height == 0) return "The composite " + size + " has no pixels";
  if (width > longest || height > longest) {
    return "The composite " + size + " is too large for this format";
  }
  // Each side is at most 0x7fffffff by now, so neither product here can overflow 64 bits.
  if (width * height > kDecodeLimitBytes / 4) return "The composite " + size + " is too large";
  // Four bytes per RGBA pixel, so a 100 x 50 composite must come with exactly 20000 bytes.
  if (width * height * 4 != bytes) {
    return "The composite's samples (" + std::to_string(bytes) + " bytes) do not match its size " +
           size;
  }
  return std::nullopt;
}

namespace {

// A name the dialog can propose: one plain component, valid UTF-8, no NUL (which would cut it).
std::optional<std::string> plain_name(std::string_view path) {
  auto name = files::final_component(path);
  if (!name || !is_valid_utf8(*name) || name->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

}  // namespace

std::string export_default_name(std::string_view source_path) {
  return plain_name(source_path).value_or("output.png");
}

std::string save_default_name(std::string_view suggested) {
  return plain_name(suggested).value_or("");
}

std::string_view leading_chars(std::string_view text, size_t count) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // A non-continuation byte starts a character, and the text is cut just before the start of
    // character count+1. With count 1, "éa" gives the two bytes of "é".
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string_view leading_bytes(std::string_view text, size_t count) {
  if (text.size() <= count) return text;
  // text[cut] is in range because count < size. With count 2, "aé" (61 C3 A9) sees A9 at 2, steps
  // back to 1 and returns "a".
  size_t cut = count;
  // A UTF-8 character has at most three continuation bytes.
  for (int step = 0; step < 3 && cut > 0 && is_continuation(text[cut]); ++step)
    --cut;
  return text.substr(0, cut);
}

std::string debug_answer(const std::optional<std::filesystem::path>& answer) {
  if (!answer) return "None";
  return "Some(Path(" + debug_quote(answer->native()) + "))";
}

}  // namespace quorv::save
