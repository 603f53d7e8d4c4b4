// Rows of the save-dialog commands. Each call runs as a task: it starts the dialog, then
// waits on a one-shot channel that the dialog's completion callback fills, so no runtime
// worker is held while the dialog is open. Encoding and file writes go to the blocking pool.
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/args.hpp"
#include "bridge/staged_bytes.hpp"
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

// The quality of a composite saved as JPEG, as the page's own encoder would have it (0.95).
constexpr int kCompositeJpegQuality = 95;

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

using Encoded = Result<std::vector<uint8_t>>;

// The composite's file: its samples copied into a picture of ours (the page's bytes are let go
// at once), then encoded.
Encoded encode_composite(StagedData& samples, uint32_t width, uint32_t height,
                         save::CompositeFormat format) {
  Image picture = Image::for_overwrite(width, height, Layout::Rgba);
  std::copy(samples->begin(), samples->end(), picture.px8.begin());
  samples.reset();
  switch (format) {
    case save::CompositeFormat::Jpeg:
      // Already flattened by the page: alpha is all opaque and dropped.
      return encode_jpeg(picture, kCompositeJpegQuality);
    case save::CompositeFormat::Webp:
      return encode_webp_lossless(picture);
    case save::CompositeFormat::Png:
      break;
  }
  return encode_png(picture, PngCompression::Balanced);
}

Result<uint32_t> side_of(const nlohmann::json& v) {
  const bool whole = v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
  if (!whole || v.get<uint64_t>() > UINT32_MAX) {
    return fail("expected a whole number from 0 to 4294967295");
  }
  return static_cast<uint32_t>(v.get<uint64_t>());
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

Task<Reply> save_composite_body(CommandCall& call) {
  auto suggested = args::text(call, "suggestedName");
  if (!suggested) co_return Reply::failure(suggested.error());
  auto format_text = args::text(call, "format");
  if (!format_text) co_return Reply::failure(format_text.error());
  auto format = save::composite_format(*format_text);
  if (!format) co_return Reply::failure(args::arg_error(call, "format", format.error()).text);
  auto width = args::record<uint32_t>(call, "width", side_of);
  if (!width) co_return Reply::failure(width.error());
  auto height = args::record<uint32_t>(call, "height", side_of);
  if (!height) co_return Reply::failure(height.error());
  auto token = args::text(call, "samples");
  if (!token) co_return Reply::failure(token.error());
  StagedData samples = staged_bytes().take(*token);
  const size_t byte_count = samples ? samples->size() : 0;
  console_line("[save_composite] called, " + std::to_string(*width) + " x " +
               std::to_string(*height) + " " + *format_text + ", " + std::to_string(byte_count) +
               " bytes, suggested_name=" + *suggested);
  if (!samples) co_return Reply::failure("No composite samples are staged under " + *token);
  if (auto bad = save::composite_size_error(*format, *width, *height, byte_count)) {
    co_return Reply::failure(*bad);
  }

  // Encoded while the dialog is open: the file is ready about when its place is chosen.
  Runtime& runtime = call.app->runtime();
  // The channel's values must have a default state; its value is always set when sent.
  OneShot<std::optional<Encoded>> encoded_channel(co_await asio::this_coro::executor);
  runtime.post_blocking([sender = encoded_channel.sender(), samples = std::move(samples),
                         w = *width, h = *height, f = *format]() mutable noexcept {
    try {
      sender.send(encode_composite(samples, w, h, f));
    } catch (const std::bad_alloc&) {
      sender.send(Encoded(fail(std::string("not enough memory"))));
    }
  });

  AnswerChannel channel(co_await asio::this_coro::executor);
  DialogFilter filter = save::composite_filter(*format);
  console_line("[save_composite] opening save dialog with filter " + filter.name);
  SaveDialogRequest request{save::save_default_name(*suggested), {std::move(filter)}};
  auto answer = co_await ask_save_path(*call.app, channel, std::move(request), "save_composite");
  if (!answer) co_return Reply::failure("Dialog interrupted");
  console_line("[save_composite] dialog result: " + save::debug_answer(*answer));
  if (!*answer) co_return Reply::failure("No path selected");

  auto received = co_await encoded_channel.receive();
  if (!received || !*received) co_return Reply::failure("Failed to encode image");
  const Encoded& encoded = **received;
  if (!encoded) co_return Reply::failure("Failed to encode image: " + encoded.error());
  const fs::path& target = **answer;
  // Through a temporary file: a write that fails part-way leaves an existing target intact.
  auto write = [&] { return write_file_atomically(target, *encoded); };
  auto written = co_await runtime.spawn_blocking(write);
  if (!written) co_return Reply::failure("Failed to write file: " + written.error());
  console_line("[save_composite] written to " + path_text(target));
  co_return Reply::success(path_text(target));
}

}  // namespace bodies
}  // namespace quorv
