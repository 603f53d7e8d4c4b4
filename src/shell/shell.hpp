// The window shell's entry: set up with a command handler, then run() builds the application
// from the context (runtime, web context, schemes, bridge, window "main") and runs the GTK
// event loop on the calling thread until the window is closed.
//
// Automation (for end-to-end tests through WebKitWebDriver): with `automation` set, the web
// context accepts an automation session, which drives the window's own web view.
//
// Threads: main thread only.
#pragma once

#include "config/context.hpp"
#include "shell/page_bridge.hpp"
#include "shell/shell_app.hpp"
#include "util/result.hpp"

namespace quorv::shell {

struct ShellOptions {
  bool automation = false;
  CommandState commands;  // handed to the commands through the application
};

class Shell {
 public:
  explicit Shell(ShellOptions options) : options_(std::move(options)) {}

  // Replaces the default handler, which handles nothing.
  void set_command_handler(CommandHandler handler) { handler_ = handler; }
  void set_files_offered_handler(FilesOfferedHandler handler) { files_offered_ = handler; }

  // Returns the loop's exit code (0 when the window was closed). A failure carries the whole
  // fatal text: building the application, or "Failed to setup app: {}".
  Result<int> run(config::AppContext context);

 private:
  ShellOptions options_;
  CommandHandler handler_ = nullptr;
  FilesOfferedHandler files_offered_ = nullptr;
};

}  // namespace quorv::shell
