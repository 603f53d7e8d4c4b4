// The two records the model store shows the page: the model file's presence (ModelStatus)
// and a download source (ModelSource), with their JSON forms in their fixed key order.
//
// Threads: any.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorv {

struct ModelStatus {
  bool exists = false;
  std::string path;
  std::uint64_t size_bytes = 0;
};

struct ModelSource {
  std::string id;
  std::string name;
  std::string description;
  std::string url;
  bool is_default = false;
};

// {exists, path, size_bytes}
nlohmann::ordered_json to_json(const ModelStatus& status);
// {id, name, description, url, default}
nlohmann::ordered_json to_json(const ModelSource& source);

// What is at `model` now: a folder or a link to a file counts as present.
ModelStatus model_status(const std::filesystem::path& model);

// ModelScope (the configured URL, the default), HuggingFace and HF Mirror, in this order.
std::vector<ModelSource> model_sources();

}  // namespace quorv
