/*
 * Builds a run's file names from the input path and the chosen format. The stem comes from
 * final_component with its last extension cut off. Output and preview names add fixed suffixes to
 * that stem. numbered_file_name inserts " (n)" before the extension, and first_free_number probes
 * the folder for a number free to both names.
 */
#include "commands/output_naming.hpp"

#include <system_error>

#include "commands/file_rules.hpp"
#include "util/contract.hpp"
#include "util/debug_text.hpp"

namespace quorv {
namespace fs = std::filesystem;

std::string_view output_extension(std::string_view output_format) {
  if (output_format == "jpg" || output_format == "jpeg") return "jpg";
  if (output_format == "webp") return "webp";
  return "png";
}

std::string output_stem(std::string_view file_path) {
  // The last component, ignoring trailing separators and "." components.
  const auto name = files::final_component(file_path);
  if (!name) return std::string(contract::kFallbackStem);
  const size_t dot = name->rfind('.');
  // "photo.tar.gz" gives "photo.tar"; ".hidden" keeps its whole name.
  std::string stem = (dot == std::string::npos || dot == 0) ? *name : name->substr(0, dot);
  if (!is_valid_utf8(stem)) return std::string(contract::kFallbackStem);
  return stem;
}

std::string output_file_name(std::string_view stem, std::string_view extension) {
  return std::string(stem) + std::string(contract::kOutputSuffix) + "." + std::string(extension);
}

std::string preview_file_name(std::string_view stem) {
  return std::string(stem) + std::string(contract::kPreviewSuffix) + ".png";
}

std::string numbered_file_name(std::string_view file_name, unsigned n) {
  if (n == 0) return std::string(file_name);
  const size_t dot = file_name.rfind('.');
  // "cut.png" with n = 2 gives "cut (2).png"; ".cfg" gives ".cfg (2)", and a name without a dot
  // gains " (2)" at its end.
  const size_t at = (dot == std::string_view::npos || dot == 0) ? file_name.size() : dot;
  return std::string(file_name.substr(0, at)) + " (" + std::to_string(n) + ")" +
         std::string(file_name.substr(at));
}

unsigned first_free_number(const fs::path& dir, std::string_view output_name,
                           std::string_view preview_name, unsigned from) {
  const auto taken = [&dir](const std::string& name) {
    std::error_code ec;
    // A dangling link counts as taken too: writing through it would create its target.
    return fs::exists(fs::symlink_status(dir / name, ec));
  };
  unsigned n = from;
  // Both names are tested with the same n, so the output and its preview always share one number.
  while (taken(numbered_file_name(output_name, n)) || taken(numbered_file_name(preview_name, n)))
    ++n;
  return n;
}

}  // namespace quorv
