// The picture file extensions the program knows, each row saying how every use of extensions
// treats it: the type a served local file gets, the decoder that reads it, whether the open
// dialog offers it and whether its data URL names its own type. The rows are those of the
// contract shared with the page (contract/contract.json).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "util/ascii.hpp"
#include "util/contract.hpp"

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

// The decoder the contract names ("" for none); a name without a decoder does not compile.
constexpr ImageDecoder image_decoder_named(std::string_view name) {
  if (name.empty()) return ImageDecoder::None;
  if (name == "png") return ImageDecoder::Png;
  if (name == "jpeg") return ImageDecoder::Jpeg;
  if (name == "webp") return ImageDecoder::Webp;
  throw "contract.json names a decoder the program does not have";
}

inline constexpr auto kImageExtensions = [] {
  std::array<ImageExtension, contract::kImageExtensions.size()> rows{};
  for (size_t i = 0; i < rows.size(); ++i) {
    const contract::ImageExtensionRow& row = contract::kImageExtensions[i];
    rows[i] = {row.ext, row.mime, image_decoder_named(row.decoder), row.listed, row.typed_data_url};
  }
  return rows;
}();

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
