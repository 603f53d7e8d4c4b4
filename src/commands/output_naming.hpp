// How a run's files are named: the extension chosen by the output format, the stem taken from
// the input's file name, the output and preview names, and the numbered names that keep an
// existing pair. Pure rules apart from first_free_number, which looks at the folder.
//
// Threads: any.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorv {

// "jpg" for "jpg"/"jpeg", "webp" for "webp", "png" for everything else (exact compare).
std::string_view output_extension(std::string_view output_format);

// The file name without its last extension, or "output" when the path names no file or the
// stem is not valid UTF-8. A leading dot does not start an extension.
std::string output_stem(std::string_view file_path);

std::string output_file_name(std::string_view stem, std::string_view extension);
std::string preview_file_name(std::string_view stem);

// `file_name` with " (n)" before its extension; n = 0 leaves it unchanged.
std::string numbered_file_name(std::string_view file_name, unsigned n);

// The first n from `from` on for which neither numbered name exists in `dir`. Only a choice:
// another process may take the names before they are written (see place_if_free).
unsigned first_free_number(const std::filesystem::path& dir, std::string_view output_name,
                           std::string_view preview_name, unsigned from = 0);

}  // namespace quorv
