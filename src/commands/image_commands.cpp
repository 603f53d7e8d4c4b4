// The rows of process_image (a task) and generate_thumbnail (in call order, off the main
// thread: decoding a large photo takes long enough to freeze the window).
#include "bridge/args.hpp"
#include "commands/bodies.hpp"
#include "commands/process_image.hpp"
#include "commands/thumbnail_ahead.hpp"
#include "records/process_result.hpp"
#include "records/readers.hpp"

namespace quorv::bodies {

Task<Reply> process_image_body(CommandCall& call) {
  auto params = args::record<ProcessParams>(call, "params", read_process_params);
  if (!params) co_return Reply::failure(params.error());
  auto result = co_await quorv::process_image(*call.app, *params);
  if (!result) co_return Reply::failure(result.error());
  co_return Reply::success_json_text(serialize_process_result(*result));
}

Reply generate_thumbnail_body(CommandCall& call) {
  auto params = args::record<ThumbnailParams>(call, "params", read_thumbnail_params);
  if (!params) return Reply::failure(params.error());
  Runtime& runtime = call.app->runtime();
  auto url = call.app->list_thumbnails().take(
      *params, [&runtime](std::function<void()> job) { runtime.post_blocking(std::move(job)); });
  if (!url) return Reply::failure(url.error());
  return Reply::success(*url);
}

}  // namespace quorv::bodies
