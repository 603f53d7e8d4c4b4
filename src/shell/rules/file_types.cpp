/*
 * Maps a file path to a content type by the extension after its last dot. Picture extensions come
 * from the shared image table first, then json and txt, and anything else is
 * application/octet-stream.
 */
#include "shell/rules/file_types.hpp"

#include <array>
#include <utility>

#include "util/ascii.hpp"
#include "util/image_extensions.hpp"

namespace quorv::shell {

std::string_view content_type_for_file(std::string_view path) {
  // Besides the pictures, the page fetches a few data files of its own.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kOtherTypes = {{
      {"json", "application/json"},
      {"txt", "text/plain"},
  }};
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder name. So "/a.d/file" has no extension and gets
  // application/octet-stream.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string_view ext = path.substr(dot + 1);
  if (const ImageExtension* image = find_image_extension(ext)) return image->mime;
  for (const auto& [e, type] : kOtherTypes) {
    // The match ignores ASCII case, so "A.JSON" is application/json.
    if (ascii::iequals(e, ext)) return type;
  }
  return "application/octet-stream";
}

}  // namespace quorv::shell
