// Every command row, defined in the commands/ file that owns the command.
#pragma once

#include <utility>

#include "bridge/command_runner.hpp"

namespace quorv::rows {

// A row's handler from its body: run on the main thread, or as a task.
template <Reply (*Body)(CommandCall&)>
void on_main(CommandCall call) {
  run_on_main(call, Body);
}

template <Task<Reply> (*Body)(CommandCall&)>
void as_task(CommandCall call) {
  run_as_task(std::move(call), Body);
}

extern const CommandRow init_model;              // model_commands.cpp
extern const CommandRow is_model_loaded;         // model_commands.cpp
extern const CommandRow process_image;           // image_commands.cpp
extern const CommandRow generate_thumbnail;      // image_commands.cpp
extern const CommandRow check_model;             // store_commands.cpp
extern const CommandRow get_model_dir;           // store_commands.cpp
extern const CommandRow get_model_sources;       // store_commands.cpp
extern const CommandRow get_model_download_url;  // store_commands.cpp
extern const CommandRow download_model;          // store_commands.cpp
extern const CommandRow cancel_download;         // store_commands.cpp
extern const CommandRow pick_files;              // file_commands.cpp
extern const CommandRow select_output_dir;       // file_commands.cpp
extern const CommandRow open_in_folder;          // file_commands.cpp
extern const CommandRow read_image_file;         // file_commands.cpp
extern const CommandRow read_file_as_data_url;   // file_commands.cpp
extern const CommandRow export_image_dialog;     // save_dialogs.cpp
extern const CommandRow save_data_url;           // save_dialogs.cpp

}  // namespace quorv::rows
