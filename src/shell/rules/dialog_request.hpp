// What a file dialog is asked for: the kind of choice, its title, the name it proposes, the
// folder it starts in and its filters. The dialog service builds one per dialog, the same way
// whether the user answers it through the native chooser or a test's script answers it.
//
// Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/app_handle.hpp"
#include "shell/rules/bridge_protocol.hpp"

namespace quorv::shell {

enum class DialogKind { OpenFiles, Folder, Save };

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFiles;
  std::optional<std::string> title{};             // nullopt: the toolkit's own
  std::optional<std::string> suggested_name{};    // save dialogs only; may be empty
  std::optional<std::filesystem::path> folder{};  // nullopt: the toolkit's own start folder
  std::vector<DialogFilter> filters{};            // shown in this order
  bool multiple = false;
  bool confirm_overwrite = false;
};

// The blocking dialog of `pick_files`: several existing files, nothing set but the filters.
DialogRequest files_request(const std::vector<DialogFilter>& filters);
// The blocking dialog of `select_output_dir`: one folder, nothing else set.
DialogRequest folder_request();
// A save dialog: the command's name and filters; replacing a file asks first.
DialogRequest save_request(SaveDialogRequest request);
// The page's open dialog, from the options it sent.
DialogRequest open_request(const OpenDialogOptions& options);

// The request as one JSON object, for a test to read:
//   {"dialog": "open" | "folder" | "save", "title": text or null,
//    "suggested_name": text or null, "folder": path text or null,
//    "filters": [{"name": ..., "extensions": [...]}], "multiple": bool,
//    "confirm_overwrite": bool}
nlohmann::ordered_json request_record(const DialogRequest& request);

}  // namespace quorv::shell
