/*
 * Implements the application object that command bodies see. Folder lookups resolve against XDG
 * variables and the home folder. The model slot is the process-wide one. Events are posted to the
 * main thread and handed to the page bridge while it still exists.
 */
#include "shell/shell_app.hpp"

#include <glib.h>

#include <cstdlib>

#include "config/app_config.hpp"
#include "models/model_slot.hpp"
#include "shell/launcher.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_bridge.hpp"
#include "shell/rules/known_folders.hpp"

namespace quorv::shell {
namespace {

// HOME is used when set and non-empty; an empty HOME falls back to GLib's home directory.
const char* home_dir() {
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] != '\0' ? home : g_get_home_dir();
}

}  // namespace

ShellApp::ShellApp(std::unique_ptr<ShellDialogs> dialogs, std::shared_ptr<DialogBlock> dialog_block,
                   CommandState commands)
    : dialogs_(std::move(dialogs)),
      dialog_block_(std::move(dialog_block)),
      commands_(std::move(commands)) {}

ModelSlot& ShellApp::model_slot() {
  return *BIREFNET_MODEL;
}

Result<std::filesystem::path> ShellApp::app_data_dir() {
  return app_data_dir_from(std::getenv("XDG_DATA_HOME"), home_dir(), config::kIdentifier);
}

Result<std::filesystem::path> ShellApp::app_cache_dir() {
  return app_cache_dir_from(std::getenv("XDG_CACHE_HOME"), home_dir(), config::kIdentifier);
}

Result<std::filesystem::path> user_download_dir() {
  return download_dir_from(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), home_dir());
}

Result<std::filesystem::path> ShellApp::download_dir() {
  return user_download_dir();
}

void ShellApp::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  // The event name is copied into a string because the view may not outlive the posted task.
  post_to_main([this, event = std::string(event), payload] {
    // The bridge is read here, on the main thread; once it is gone the event is dropped.
    if (auto bridge = bridge_.lock()) bridge->deliver_event(event, payload);
  });
}

Result<void> ShellApp::show_in_file_manager(const std::string& target) {
  return shell::show_in_file_manager(target);
}

}  // namespace quorv::shell
