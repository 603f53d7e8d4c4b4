// The main job: one image file and the current settings in, the cut-out and its preview
// written to Downloads/quorv_output (or the folder the call names), ProcessResult (with the
// mask) out.
//
// Threads: the task runs on a runtime worker; reading and decoding the file, the inference,
// and compositing with the writes run on the blocking pool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/records.hpp"
#include "runtime/runtime.hpp"
#include "util/result.hpp"

namespace quorv {

class AppHandle;

// The folder under Downloads that runs write to unless the call names another.
inline constexpr std::string_view kOutputFolder = "quorv_output";

// "jpg" for "jpg"/"jpeg", "webp" for "webp", "png" for everything else (exact compare).
std::string_view output_extension(std::string_view output_format);

// The file name without its last extension, or "output" when the path names no file or the
// stem is not valid UTF-8. A leading dot does not start an extension.
std::string output_stem(std::string_view file_path);

std::string output_file_name(std::string_view stem, std::string_view extension);
std::string preview_file_name(std::string_view stem);

// `file_name` with " (n)" before its extension; n = 0 leaves it unchanged.
std::string numbered_file_name(std::string_view file_name, unsigned n);

// The first n from `from` on for which neither numbered name exists in `dir`.
unsigned first_free_number(const std::filesystem::path& dir, std::string_view output_name,
                           std::string_view preview_name, unsigned from = 0);

// Where a run writes: the cache's results folder when asked, else `outputDir` when given and
// not empty (it must be absolute), else Downloads/quorv_output. Not created here. A folder
// whose path is not valid UTF-8 is refused: the reply could not name the files written.
Result<std::filesystem::path> output_folder(AppHandle& app, const ProcessParams& params);

// Runs every step; the error is the text the page shows.
Task<Result<ProcessResult>> process_image(AppHandle& app, const ProcessParams& params);

}  // namespace quorv
