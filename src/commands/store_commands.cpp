// The model-store rows: status, folder, sources and label on the main thread; the download as
// a task on the runtime; the cancel on the main thread, at any moment of a download.
#include <nlohmann/json.hpp>

#include "bridge/args.hpp"
#include "commands/bodies.hpp"
#include "modelstore/download.hpp"
#include "modelstore/model_location.hpp"
#include "modelstore/model_records.hpp"
#include "modelstore/store_settings.hpp"
#include "util/fs.hpp"
#include "util/json_describe.hpp"

namespace quorv::bodies {

Reply check_model_body(CommandCall& call) {
  auto model = model_path(*call.app);
  if (!model) return Reply::failure(model.error());
  return Reply::success_json_text(to_json_text(to_json(model_status(*model))));
}

Reply get_model_dir_body(CommandCall& call) {
  auto dir = models_dir(*call.app);
  if (!dir) return Reply::failure(dir.error());
  return Reply::success(path_text(*dir));
}

Reply get_model_sources_body(CommandCall&) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const ModelSource& source : model_sources())
    list.push_back(to_json(source));
  return Reply::success_json_text(to_json_text(list));
}

Reply get_model_download_url_body(CommandCall&) {
  return Reply::success(download_url_label());
}

Reply cancel_download_body(CommandCall& call) {
  auto done = cancel_download(*call.app);
  if (!done) return Reply::failure(done.error());
  return Reply::null();
}

Task<Reply> download_model_body(CommandCall& call) {
  auto url = args::optional_text(call, "sourceUrl");
  if (!url) co_return Reply::failure(url.error());
  auto path = co_await download_model(*call.app, std::move(*url));
  if (!path) co_return Reply::failure(path.error());
  co_return Reply::success(*path);
}

}  // namespace quorv::bodies
