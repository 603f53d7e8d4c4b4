/*
 * Resolves the model file name, base URL, download URL and source label from the environment,
 * falling back to build-time values. Each call reads the environment again, and both
 * model_download_url and download_url_label start from model_base_url.
 */
#include "modelstore/store_settings.hpp"

#include <cstdlib>
#include <optional>

#include "util/debug_text.hpp"

namespace quorv {

const std::string_view DEFAULT_MODEL_BASE_URL = QUORV_DEFAULT_MODEL_BASE_URL;
const std::string_view MODELSCOPE_HOST = QUORV_MODELSCOPE_HOST;
const std::string_view HUGGINGFACE_HOST = QUORV_HUGGINGFACE_HOST;
const std::string_view HF_MIRROR_HOST = QUORV_HF_MIRROR_HOST;

const std::string_view BROWSER_USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";

namespace {

// An unset variable and a value that is not valid UTF-8 both give nullopt, so both fall back to
// the default. An empty value is returned as it is.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::string model_file_name() {
  return env_text("MODEL_FILENAME").value_or("model.onnx");
}

std::string model_base_url() {
  return env_text("MODEL_URL").value_or(std::string(DEFAULT_MODEL_BASE_URL));
}

std::string model_download_url() {
  const std::string base = model_base_url();
  const std::string file = model_file_name();
  // The checks run in order and the first match wins. Base "a/models" reaches the last step and
  // gives "a/models/model.onnx". An empty MODEL_URL also reaches it and gives "/model.onnx".
  if (base.ends_with('/')) return base + file;
  if (base.size() >= 5 && base.ends_with(".onnx")) return base;
  if (base.find("huggingface") != std::string::npos) return base;
  return base + "/" + file;
}

std::string download_url_label() {
  const std::string base = model_base_url();
  // The ModelScope host is tested first, so a base containing both it and "huggingface" is
  // labelled ModelScope.
  if (base.find(MODELSCOPE_HOST) != std::string::npos) return "ModelScope";
  if (base.find("huggingface") != std::string::npos) return "HuggingFace";
  return "自动配置";
}

}  // namespace quorv
