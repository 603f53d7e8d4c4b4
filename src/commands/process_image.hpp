// The main job: one image file and the current settings in, the cut-out and its preview
// written to Downloads/quorv_output, ProcessResult (with the mask) out.
//
// Threads: the task runs on a runtime worker; inference runs on the blocking pool.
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

// "jpg" for "jpg"/"jpeg", "webp" for "webp", "png" for everything else (exact compare).
std::string_view output_extension(std::string_view output_format);

// The file name without its last extension, or "output" when the path names no file or the
// stem is not valid UTF-8. A leading dot does not start an extension.
std::string output_stem(std::string_view file_path);

std::string output_file_name(std::string_view stem, std::string_view extension);
std::string preview_file_name(std::string_view stem);

// Runs every step; the error is the text the page shows.
Task<Result<ProcessResult>> process_image(AppHandle& app, const ProcessParams& params);

}  // namespace quorv
