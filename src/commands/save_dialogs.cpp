// Rows of the two save-dialog commands. Each call runs as a task: it starts the dialog,
// then waits on a one-shot channel that the dialog's completion callback fills, so no
// runtime worker is held while the dialog is open. File writes go to the blocking pool.
#include <asio/this_coro.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/args.hpp"
#include "commands/bodies.hpp"
#include "commands/save_rules.hpp"
#include "imaging/codec.hpp"
#include "runtime/oneshot.hpp"
#include "util/base64.hpp"
#include "util/console_line.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace {

namespace fs = std::filesystem;

using Answer = std::optional<fs::path>;
using AnswerChannel = OneShot<Answer>;

// Starts the dialog of `command` and waits for its answer. The outer nullopt means the dialog
// service dropped the callback without calling it.
Task<std::optional<Answer>> ask_save_path(AppHandle& app, AnswerChannel& channel,
                                          SaveDialogRequest request, std::string_view command) {
  const std::string tag = "[" + std::string(command) + "] ";
  // Written before the request leaves so that it always precedes the callback's line,
  // even when the dialog answers at once.
  console_line(tag + "awaiting dialog result...");
  app.dialogs().save_file(std::move(request), [sender = channel.sender(), tag](Answer answer) {
    console_line(tag + "dialog callback received path: " + save::debug_answer(answer));
    sender.send(std::move(answer));
  });
  co_return co_await channel.receive();
}

}  // namespace

namespace bodies {

Task<Reply> export_image_dialog_body(CommandCall& call) {
  auto source = args::text(call, "sourcePath");
  if (!source) co_return Reply::failure(source.error());
  SaveDialogRequest request{save::export_default_name(*source), save::export_filters()};
  AnswerChannel channel(co_await asio::this_coro::executor);
  console_line("[export_image_dialog] called, source_path=" + *source);
  console_line("[export_image_dialog] opening save dialog...");

  auto answer =
      co_await ask_save_path(*call.app, channel, std::move(request), "export_image_dialog");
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
  auto format = args::optional_text(call, "format");
  if (!format) co_return Reply::failure(format.error());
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

  auto encoding = save::save_encoding(*format, parts->mime);
  if (auto* bad = std::get_if<save::SaveEncodingError>(&encoding)) {
    co_return Reply::failure(bad->bad_argument ? args::arg_error(call, "format", bad->text).text
                                               : bad->text);
  }
  const bool to_webp = std::get<save::SaveEncoding>(encoding) == save::SaveEncoding::PngToWebp;
  // Decoded before the dialog: a picture that cannot be written asks for no place.
  std::optional<Image> picture;
  if (to_webp) {
    console_line("[save_data_url] re-encoding image/png as lossless WebP");
    auto decode = [&] { return decode_png(*bytes); };
    auto decoded = co_await call.app->runtime().spawn_blocking(decode);
    if (!decoded) co_return Reply::failure("Failed to decode image: " + decoded.error());
    picture = std::move(*decoded);
    bytes->clear();
    bytes->shrink_to_fit();
  }

  AnswerChannel channel(co_await asio::this_coro::executor);
  DialogFilter filter = save::filter_for_mime(to_webp ? "image/webp" : parts->mime);
  console_line("[save_data_url] opening save dialog with filter " + filter.name);
  SaveDialogRequest request{save::save_default_name(*suggested), {std::move(filter)}};

  auto answer = co_await ask_save_path(*call.app, channel, std::move(request), "save_data_url");
  if (!answer) co_return Reply::failure("Dialog interrupted");
  console_line("[save_data_url] dialog result: " + save::debug_answer(*answer));
  if (!*answer) co_return Reply::failure("No path selected");

  const fs::path& target = **answer;
  if (picture) {
    auto encode = [&] { return encode_webp_lossless(*picture); };
    auto encoded = co_await call.app->runtime().spawn_blocking(encode);
    if (!encoded) co_return Reply::failure("Failed to encode WebP: " + encoded.error());
    picture.reset();
    *bytes = std::move(*encoded);
  }
  // Through a temporary file: a write that fails part-way leaves an existing target intact.
  auto write = [&] { return write_file_atomically(target, *bytes); };
  auto written = co_await call.app->runtime().spawn_blocking(write);
  if (!written) co_return Reply::failure("Failed to write file: " + written.error());
  console_line("[save_data_url] written to " + path_text(target));
  co_return Reply::success(path_text(target));
}

}  // namespace bodies
}  // namespace quorv
