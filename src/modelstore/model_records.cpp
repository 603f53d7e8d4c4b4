/*
 * Builds the model file's status record and the download source records with their JSON objects.
 * ordered_json keeps keys in insertion order, so the order of the assignments is the order the
 * page receives.
 */
#include "modelstore/model_records.hpp"

#include "modelstore/model_location.hpp"
#include "modelstore/store_settings.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace {

// The hubs publish the model under this path; it does not follow MODEL_FILENAME.
constexpr std::string_view kHubModelPath =
    "/onnx-community/BiRefNet-ONNX/resolve/main/onnx/model.onnx";

// The host is followed directly by kHubModelPath, whose leading slash separates them.
std::string hub_url(std::string_view host) {
  std::string url = "https://";
  url.append(host).append(kHubModelPath);
  return url;
}

}  // namespace

nlohmann::ordered_json to_json(const ModelStatus& status) {
  nlohmann::ordered_json j;
  j["exists"] = status.exists;
  j["path"] = status.path;
  j["size_bytes"] = status.size_bytes;
  return j;
}

nlohmann::ordered_json to_json(const ModelSource& source) {
  nlohmann::ordered_json j;
  j["id"] = source.id;
  j["name"] = source.name;
  j["description"] = source.description;
  j["url"] = source.url;
  j["default"] = source.is_default;
  return j;
}

// A missing or unreadable path gives exists false and size 0.
ModelStatus model_status(const std::filesystem::path& model) {
  ModelStatus status;
  status.path = path_text(model);
  const auto length = file_length(model);
  status.exists = length.has_value();
  status.size_bytes = length.value_or(0);
  return status;
}

// Only the first source takes its URL from model_download_url() and is the default; the other two
// put the shared hub path on their own hosts.
std::vector<ModelSource> model_sources() {
  return {
      {"modelscope", "ModelScope", "魔搭社区，国内可直接访问", model_download_url(), true},
      {"huggingface", "HuggingFace", "海外源，需科学上网", hub_url(HUGGINGFACE_HOST), false},
      {"hf-mirror", "HF Mirror", "HuggingFace 国内镜像", hub_url(HF_MIRROR_HOST), false},
  };
}

}  // namespace quorv
