// Where the model comes from: the download hosts fixed at build time and the two environment
// settings (MODEL_FILENAME, MODEL_URL), read afresh at every use so a changed environment
// takes effect at the next call.
//
// Threads: any (reads the process environment only).
#pragma once

#include <string>
#include <string_view>

namespace quorv {

// Build settings (CMake cache variables QUORV_*).
extern const std::string_view DEFAULT_MODEL_BASE_URL;  // ends with "/models/"
extern const std::string_view MODELSCOPE_HOST;
extern const std::string_view HUGGINGFACE_HOST;
extern const std::string_view HF_MIRROR_HOST;

// Sent to the ModelScope hub, which serves files only to browsers.
extern const std::string_view BROWSER_USER_AGENT;

// MODEL_FILENAME, or "model.onnx". Empty counts as set; invalid UTF-8 counts as unset.
std::string model_file_name();

// MODEL_URL, or DEFAULT_MODEL_BASE_URL, under the same rule.
std::string model_base_url();

// The configured download URL: the base followed by the file name unless the base already
// names a file (".onnx") or a hub address ("huggingface"). Never fails.
std::string model_download_url();

// Label of the configured source: "ModelScope", "HuggingFace" or "自动配置".
std::string download_url_label();

}  // namespace quorv
