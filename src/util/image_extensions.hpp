// The picture file extensions the program knows, once, each row saying how every use of
// extensions treats it: the type a served local file gets, the decoder that reads it, whether
// the open dialog offers it and whether its data URL names its own type.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "util/ascii.hpp"

namespace quorv {

// The decoder for a file, chosen by its extension alone (letter case ignored).
enum class ImageDecoder { None, Png, Jpeg, Webp };

struct ImageExtension {
  std::string_view ext;  // lower case, no dot
  // The content type of the local file served to the page (letter case ignored).
  std::string_view mime;
  ImageDecoder decoder;
  // Offered by the open dialog's picture filter, in table order.
  bool in_open_dialog;
  // read_file_as_data_url names `mime` for this exact extension; any other extension,
  // including this one in other letter case, is sent as image/png.
  bool typed_data_url;
};

inline constexpr std::array<ImageExtension, 11> kImageExtensions{{
    {"png", "image/png", ImageDecoder::Png, true, true},
    {"apng", "image/apng", ImageDecoder::Png, false, false},
    {"jpg", "image/jpeg", ImageDecoder::Jpeg, true, true},
    {"jpeg", "image/jpeg", ImageDecoder::Jpeg, true, true},
    {"jfif", "image/jpeg", ImageDecoder::Jpeg, false, false},
    {"webp", "image/webp", ImageDecoder::Webp, true, true},
    {"bmp", "image/bmp", ImageDecoder::None, true, true},
    {"gif", "image/gif", ImageDecoder::None, true, true},
    {"svg", "image/svg+xml", ImageDecoder::None, false, false},
    {"ico", "image/x-icon", ImageDecoder::None, false, false},
    {"avif", "image/avif", ImageDecoder::None, false, false},
}};

// Lookups take the first match, so no extension may appear twice in any letter case.
constexpr bool image_extensions_distinct() {
  for (size_t i = 0; i < kImageExtensions.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (ascii::iequals(kImageExtensions[i].ext, kImageExtensions[j].ext)) return false;
    }
  }
  return true;
}
static_assert(image_extensions_distinct(), "an image extension is listed twice");

// The row of `ext` (no dot) with letter case ignored, or null.
constexpr const ImageExtension* find_image_extension(std::string_view ext) {
  for (const ImageExtension& row : kImageExtensions) {
    if (ascii::iequals(row.ext, ext)) return &row;
  }
  return nullptr;
}

// The row of exactly `ext`, or null.
constexpr const ImageExtension* find_image_extension_exact(std::string_view ext) {
  for (const ImageExtension& row : kImageExtensions) {
    if (row.ext == ext) return &row;
  }
  return nullptr;
}

}  // namespace quorv
