// Rows of the file and folder commands. The two dialog commands block the main thread until
// their dialog closes; the two reading commands read and encode on the blocking pool.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/args.hpp"
#include "commands/bodies.hpp"
#include "commands/file_rules.hpp"
#include "imaging/codec.hpp"
#include "util/base64.hpp"
#include "util/fs.hpp"
#include "util/image_extensions.hpp"

namespace quorv {
namespace {

namespace fs = std::filesystem;

const std::vector<DialogFilter>& image_filters() {
  static const std::vector<DialogFilter> kFilters = [] {
    DialogFilter pictures{"图片", {}};
    for (const ImageExtension& row : kImageExtensions) {
      if (row.in_open_dialog) pictures.extensions.emplace_back(row.ext);
    }
    return std::vector<DialogFilter>{std::move(pictures)};
  }();
  return kFilters;
}

// A path that cannot travel as text is refused rather than sent as a look-alike name.
Result<nlohmann::json> picked_paths_to_strings(const std::vector<fs::path>& entries) {
  nlohmann::json out = nlohmann::json::array();
  for (const fs::path& p : entries) {
    auto text = page_path_text(p);
    if (!text) return std::move(text).take_error();
    out.push_back(std::move(*text));
  }
  return out;
}

}  // namespace

namespace bodies {

Reply pick_files_body(CommandCall& call) {
  auto picked = call.app->dialogs().pick_files(image_filters());
  if (!picked) return Reply::success(nlohmann::json::array());
  auto texts = picked_paths_to_strings(*picked);
  if (!texts) return Reply::failure(texts.error());
  return Reply::success(*texts);
}

Reply select_output_dir_body(CommandCall& call) {
  auto folder = call.app->dialogs().pick_folder();
  if (!folder) return Reply::null();
  auto text = page_path_text(*folder);
  if (!text) return Reply::failure(text.error());
  return Reply::success(*text);
}

Reply open_in_folder_body(CommandCall& call) {
  auto path = args::text(call, "path");
  if (!path) return Reply::failure(path.error());
  const fs::path target = files::file_manager_target(fs::path(*path));
  auto launched = call.app->launcher().show_in_file_manager(path_text(target));
  if (!launched) return Reply::failure("Failed to open folder: " + launched.error());
  return Reply::null();
}

Task<Reply> read_image_file_body(CommandCall& call) {
  auto path = args::text(call, "path");
  if (!path) co_return Reply::failure(path.error());
  // Named, not a temporary inside the co_await (see runtime.hpp).
  auto read = [&]() -> Result<std::string> {
    const fs::path file(*path);
    // As for a data URL: a large file that is no picture its name promises is not read.
    if (auto refusal = image_head_refusal(file)) return fail("Failed to decode image: " + *refusal);
    auto bytes = read_whole_file(file, files::kByteArrayReadLimit);
    if (!bytes) return std::move(bytes).take_error();
    // Built as text directly: a JSON library array costs a node per byte.
    return files::byte_array_json(*bytes);
  };
  auto json = co_await call.app->runtime().spawn_blocking(read);
  if (!json) co_return Reply::failure("读取文件失败: " + json.error());
  co_return Reply::success_json_text(std::move(*json));
}

Task<Reply> read_file_as_data_url_body(CommandCall& call) {
  auto path = args::text(call, "path");
  if (!path) co_return Reply::failure(path.error());
  // Named, not a temporary inside the co_await (see runtime.hpp).
  auto read = [&]() -> Result<std::string> {
    const fs::path file(*path);
    // A large file that is no picture its name promises would only be handed to the page to
    // fail there: the decoder's verdict on its head stops it before it is read.
    if (auto refusal = image_head_refusal(file)) return fail("Failed to decode image: " + *refusal);
    auto bytes = read_whole_file(file, files::kDataUrlReadLimit);
    if (!bytes) return std::move(bytes).take_error();
    return data_url(files::image_mime_type(*path), *bytes);
  };
  auto url = co_await call.app->runtime().spawn_blocking(read);
  if (!url) co_return Reply::failure("读取文件失败: " + url.error());
  // A data URL needs no JSON escaping; quoting it directly spares copies of a text that can
  // run to hundreds of megabytes.
  std::string json;
  json.reserve(url->size() + 2);
  json.append(1, '"').append(*url).append(1, '"');
  co_return Reply::success_json_text(std::move(json));
}

}  // namespace bodies
}  // namespace quorv
