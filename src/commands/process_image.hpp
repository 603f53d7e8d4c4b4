// The main job: one image file and the current settings in, the cut-out and its preview
// written to Downloads/quorv_output (or the folder the call names), ProcessResult (with the
// mask) out.
//
// Threads: the task runs on a runtime worker; reading and decoding the file, the inference,
// and compositing with the writes run on the blocking pool.
#pragma once

#include <filesystem>
#include <string_view>

#include "records/records.hpp"
#include "runtime/runtime.hpp"
#include "util/result.hpp"

namespace quorv {

class AppHandle;

// The folder under Downloads that runs write to unless the call names another.
inline constexpr std::string_view kOutputFolder = "quorv_output";

// Where a run writes: the cache's results folder when asked, else `outputDir` when given and
// not empty (it must be absolute), else Downloads/quorv_output. Not created here. A folder
// whose path is not valid UTF-8 is refused: the reply could not name the files written.
Result<std::filesystem::path> output_folder(AppHandle& app, const ProcessParams& params);

// Runs every step; the error is the text the page shows.
Task<Result<ProcessResult>> process_image(AppHandle& app, const ProcessParams& params);

}  // namespace quorv
