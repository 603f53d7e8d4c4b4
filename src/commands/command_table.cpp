// The command table: every command once, with how it runs and its body.
#include <algorithm>
#include <array>

#include "commands/bodies.hpp"
#include "commands/dispatcher.hpp"
#include "commands/thumbnail.hpp"
#include "commands/thumbnail_ahead.hpp"
#include "modelstore/download.hpp"
#include "platform/app_handle.hpp"
#include "util/contract.hpp"

namespace quorv {
namespace {

using namespace bodies;
namespace command = contract::command;

// Every name comes from contract::command. as_task rows run on the runtime, on_main rows answer
// before dispatch returns, and in_order rows run one at a time off the main thread, so thumbnail
// replies keep the order of the calls.
constexpr std::array kCommands{
    as_task(command::init_model, init_model_body),
    on_main(command::is_model_loaded, is_model_loaded_body),
    as_task(command::process_image, process_image_body),
    in_order(command::generate_thumbnail, generate_thumbnail_body),
    on_main(command::check_model, check_model_body),
    on_main(command::get_model_dir, get_model_dir_body),
    on_main(command::get_model_sources, get_model_sources_body),
    on_main(command::get_model_download_url, get_model_download_url_body),
    as_task(command::download_model, download_model_body),
    on_main(command::cancel_download, cancel_download_body),
    on_main(command::pick_files, pick_files_body),
    on_main(command::select_output_dir, select_output_dir_body),
    on_main(command::open_in_folder, open_in_folder_body),
    as_task(command::read_image_file, read_image_file_body),
    as_task(command::read_file_as_data_url, read_file_as_data_url_body),
    as_task(command::export_image_dialog, export_image_dialog_body),
    as_task(command::save_data_url, save_data_url_body),
    as_task(command::save_composite, save_composite_body),
};

// Evaluated at compile time: the names are copied and sorted, then adjacent_find looks for two
// equal neighbours. Sorted {"a","b","b"} finds the pair at index 1, so the assertion below fails.
constexpr bool names_unique() {
  std::array<std::string_view, kCommands.size()> names{};
  std::ranges::transform(kCommands, names.begin(), &CommandRow::name);
  std::ranges::sort(names);
  return std::ranges::adjacent_find(names) == names.end();
}
static_assert(names_unique(), "two commands share a name");
// Every row is named from the contract; with the names unique, the same count means every
// command of the contract has its row.
static_assert(kCommands.size() == contract::kCommands.size(),
              "a command of contract/contract.json has no row");

}  // namespace

// Each job that offer passes to the callback is posted to the runtime's blocking pool. The runtime
// is captured by reference, so it has to outlive those posts.
void files_offered(AppHandle& app, std::span<const std::string> paths) {
  Runtime& runtime = app.runtime();
  app.list_thumbnails().offer(
      paths, [&runtime](std::function<void()> job) { runtime.post_blocking(std::move(job)); });
}

CommandState new_command_state() {
  return {.list_thumbnails = std::make_shared<ThumbnailAhead>(generate_thumbnail),
          .download_cancel = std::make_shared<DownloadCancel>()};
}

const CommandRow* find_command(std::string_view name) {
  // A linear search over the constant table, returning null on a miss.
  auto it = std::ranges::find(kCommands, name, &CommandRow::name);
  return it == kCommands.end() ? nullptr : &*it;
}

std::span<const CommandRow> command_rows() {
  return kCommands;
}

// The lookup comes before the move: for an unknown name the call stays untouched, so the shell can
// still answer it. Once run_row takes it, the call left here is moved-from and its reply belongs
// to the row.
bool dispatch(CommandCall& call) {
  const CommandRow* row = find_command(call.name);
  if (row == nullptr) return false;
  run_row(*row, std::move(call));
  return true;
}

}  // namespace quorv
