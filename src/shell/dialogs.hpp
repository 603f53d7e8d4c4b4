// The dialog service: native file dialogs (GtkFileChooserNative) parented to the main
// window, or, under the test switch QUORV_TEST_DIALOG_ANSWERS, scripted answers and no dialog.
// Both take the same road (the request built, the page held during a blocking dialog, a save
// dropped once the window is gone); the script replaces only the user's choice.
//
// Threads: pick_files/pick_folder/open on the main thread; save_file from any thread (its
// callback runs on the main thread after the dialog closed).
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/app_handle.hpp"
#include "shell/rules/bridge_protocol.hpp"
#include "shell/rules/request_gate.hpp"
#include "shell/rules/scripted_dialogs.hpp"

namespace quorv::shell {

class ShellDialogs : public DialogService {
 public:
  using Paths = std::vector<std::filesystem::path>;
  using OpenDone = std::function<void(std::optional<Paths>)>;

  // The page's open dialog; returns at once, `done` runs on the main thread when it closed.
  virtual void open(const OpenDialogOptions& options, OpenDone done) = 0;
};

// `parent` gives the main window while it exists (nullptr once it is gone).
using ParentWindow = std::function<GtkWindow*()>;

// `block` holds the page's requests while a blocking dialog (pick_files, pick_folder) is open.
std::unique_ptr<ShellDialogs> make_native_dialogs(ParentWindow parent,
                                                  std::shared_ptr<DialogBlock> block);
std::unique_ptr<ShellDialogs> make_scripted_dialogs(ParentWindow parent,
                                                    std::shared_ptr<DialogBlock> block,
                                                    ScriptedDialogs answers);

}  // namespace quorv::shell
