// Rows of the two save-dialog commands. Each call runs as a task: it starts the dialog,
// then waits on a one-shot channel that the dialog's completion callback fills, so no
// runtime worker is held while the dialog is open. File writes go to the blocking pool.
#include <asio/this_coro.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/args.hpp"
#include "commands/rows.hpp"
#include "commands/save_rules.hpp"
#include "runtime/oneshot.hpp"
#include "util/base64.hpp"
#include "util/console_line.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace {

namespace fs = std::filesystem;

using Answer = std::optional<fs::path>;
using AnswerChannel = OneShot<Answer>;

void export_image_dialog_callback(const AnswerChannel::Sender& sender, Answer answer) {
  console_line("[export_image_dialog] dialog callback received path: " +
               save::debug_answer(answer));
  sender.send(std::move(answer));
}

void save_data_url_callback(const AnswerChannel::Sender& sender, Answer answer) {
  console_line("[save_data_url] dialog callback received path: " + save::debug_answer(answer));
  sender.send(std::move(answer));
}

// Starts the dialog and waits for its answer. The outer nullopt means the dialog service
// dropped the callback without calling it.
template <void (*Callback)(const AnswerChannel::Sender&, Answer)>
Task<std::optional<Answer>> ask_save_path(AppHandle& app, AnswerChannel& channel,
                                          SaveDialogRequest request, std::string awaiting_line) {
  // Written before the request leaves so that it always precedes the callback's line,
  // even when the dialog answers at once.
  console_line(awaiting_line);
  app.dialogs().save_file(std::move(request), [sender = channel.sender()](Answer answer) {
    Callback(sender, std::move(answer));
  });
  co_return co_await channel.receive();
}

Task<Reply> export_image_dialog_body(CommandCall& call) {
  auto source = args::text(call, "sourcePath");
  if (!source) co_return Reply::failure(source.error());
  SaveDialogRequest request{save::export_default_name(*source), save::export_filters()};
  AnswerChannel channel(co_await asio::this_coro::executor);
  console_line("[export_image_dialog] called, source_path=" + *source);
  console_line("[export_image_dialog] opening save dialog...");

  auto answer = co_await ask_save_path<export_image_dialog_callback>(
      *call.app, channel, std::move(request), "[export_image_dialog] awaiting dialog result...");
  if (!answer) co_return Reply::failure("Dialog interrupted");
  console_line("[export_image_dialog] dialog result: " + save::debug_answer(*answer));
  if (!*answer) co_return Reply::failure("No path selected");

  const fs::path& target = **answer;
  // Through a temporary file: a copy that fails part-way leaves an existing target intact,
  // and copying a file onto itself keeps its bytes.
  // Named, not a temporary inside the co_await (see runtime.hpp).
  auto copy = [&] { return copy_file_atomically(fs::path(*source), target); };
  auto copied = co_await call.app->runtime().spawn_blocking(copy);
  if (!copied) co_return Reply::failure("Failed to copy file: " + copied.error());
  co_return Reply::success(path_text(target));
}

Task<Reply> save_data_url_body(CommandCall& call) {
  auto url = args::text(call, "dataUrl");
  if (!url) co_return Reply::failure(url.error());
  auto suggested = args::text(call, "suggestedName");
  if (!suggested) co_return Reply::failure(suggested.error());
  console_line("[save_data_url] called, data_url len=" + std::to_string(url->size()) +
               ", suggested_name=" + *suggested);
  console_line("[save_data_url] data_url prefix: " + std::string(save::leading_bytes(*url, 80)));

  auto parts = save::parse_data_url(*url);
  if (!parts) co_return Reply::failure(parts.error());
  console_line("[save_data_url] mime_type=" + std::string(parts->mime) +
               ", b64_len=" + std::to_string(parts->base64.size()));
  auto bytes = base64_decode(parts->base64);
  if (!bytes) co_return Reply::failure("Failed to decode base64: " + bytes.error());
  console_line("[save_data_url] decoded " + std::to_string(bytes->size()) + " bytes");

  AnswerChannel channel(co_await asio::this_coro::executor);
  DialogFilter filter = save::filter_for_mime(parts->mime);
  console_line("[save_data_url] opening save dialog with filter " + filter.name);
  SaveDialogRequest request{save::save_default_name(*suggested), {std::move(filter)}};

  auto answer = co_await ask_save_path<save_data_url_callback>(
      *call.app, channel, std::move(request), "[save_data_url] awaiting dialog result...");
  if (!answer) co_return Reply::failure("Dialog interrupted");
  console_line("[save_data_url] dialog result: " + save::debug_answer(*answer));
  if (!*answer) co_return Reply::failure("No path selected");

  const fs::path& target = **answer;
  // Through a temporary file: a write that fails part-way leaves an existing target intact.
  auto write = [&] { return write_file_atomically(target, *bytes); };
  auto written = co_await call.app->runtime().spawn_blocking(write);
  if (!written) co_return Reply::failure("Failed to write file: " + written.error());
  console_line("[save_data_url] written to " + path_text(target));
  co_return Reply::success(path_text(target));
}

}  // namespace

namespace rows {

const CommandRow export_image_dialog{"export_image_dialog", &as_task<export_image_dialog_body>};
const CommandRow save_data_url{"save_data_url", &as_task<save_data_url_body>};

}  // namespace rows
}  // namespace quorv
