// Where the model lives on disk: the models folder inside the application's data folder, the
// model file in it, and the partial download file beside the model.
//
// Threads: any; models_dir() and model_path() create the models folder as a side effect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/app_handle.hpp"
#include "util/result.hpp"

namespace quorv {

// <app data>/models, created with its parents. Fails with the resolver's text
// ("unknown path") or the operating system's.
Result<std::filesystem::path> models_dir(AppHandle& app);

// The models folder joined with MODEL_FILENAME (an absolute name replaces the folder).
Result<std::filesystem::path> model_path(AppHandle& app);

// The model path with the extension of its file name replaced by "tmp" (model.onnx ->
// model.tmp; "models/" -> models.tmp). A path without a file name is returned unchanged.
std::filesystem::path partial_path(const std::filesystem::path& model);

// The length stat() reports (links followed), or nullopt when it cannot be read.
std::optional<std::uint64_t> file_length(const std::filesystem::path& path);

}  // namespace quorv
