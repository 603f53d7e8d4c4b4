// The body of every command, defined in the commands/ file that owns the command; the table in
// command_table.cpp says how each runs.
#pragma once

#include "bridge/command_runner.hpp"

namespace quorv::bodies {

// model_commands.cpp
Task<Reply> init_model_body(CommandCall& call);
Reply is_model_loaded_body(CommandCall& call);
// image_commands.cpp
Task<Reply> process_image_body(CommandCall& call);
Reply generate_thumbnail_body(CommandCall& call);
// store_commands.cpp
Reply check_model_body(CommandCall& call);
Reply get_model_dir_body(CommandCall& call);
Reply get_model_sources_body(CommandCall& call);
Reply get_model_download_url_body(CommandCall& call);
Task<Reply> download_model_body(CommandCall& call);
Reply cancel_download_body(CommandCall& call);
// file_commands.cpp
Reply pick_files_body(CommandCall& call);
Reply select_output_dir_body(CommandCall& call);
Reply open_in_folder_body(CommandCall& call);
Task<Reply> read_image_file_body(CommandCall& call);
Task<Reply> read_file_as_data_url_body(CommandCall& call);
// save_dialogs.cpp
Task<Reply> export_image_dialog_body(CommandCall& call);
Task<Reply> save_data_url_body(CommandCall& call);
// The page's composite as its samples ({suggestedName, format, width, height, samples: the
// token of the bytes it staged}), encoded by our own encoders while the save dialog is open.
Task<Reply> save_composite_body(CommandCall& call);

}  // namespace quorv::bodies
