// The command table: selection by name length, then at most three exact comparisons.
// Lengths 12, 16 and 20 have no command.
#include <array>
#include <initializer_list>

#include "commands/dispatcher.hpp"
#include "commands/rows.hpp"

namespace quorv {
namespace {

const CommandRow* pick(std::string_view name, std::initializer_list<const CommandRow*> rows) {
  for (const CommandRow* r : rows) {
    if (r->name == name) return r;
  }
  return nullptr;
}

}  // namespace

const CommandRow* find_command(std::string_view name) {
  using namespace rows;
  switch (name.size()) {
    case 10:
      return pick(name, {
                            &init_model,
                            &pick_files,
                        });
    case 11:
      return pick(name, {
                            &check_model,
                        });
    case 13:
      return pick(name, {
                            &get_model_dir,
                            &process_image,
                            &save_data_url,
                        });
    case 14:
      return pick(name, {
                            &download_model,
                            &open_in_folder,
                        });
    case 15:
      return pick(name, {
                            &cancel_download,
                            &is_model_loaded,
                            &read_image_file,
                        });
    case 17:
      return pick(name, {
                            &get_model_sources,
                            &select_output_dir,
                        });
    case 18:
      return pick(name, {
                            &generate_thumbnail,
                        });
    case 19:
      return pick(name, {
                            &export_image_dialog,
                        });
    case 21:
      return pick(name, {
                            &read_file_as_data_url,
                        });
    case 22:
      return pick(name, {
                            &get_model_download_url,
                        });
    default:
      return nullptr;
  }
}

bool dispatch(CommandCall& call) {
  const CommandRow* row = find_command(call.name);
  if (row == nullptr) return false;
  row->handle(std::move(call));
  return true;
}

}  // namespace quorv
