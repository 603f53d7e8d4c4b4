// What command bodies may ask of the window shell: known folders, native dialogs, events to
// the page, the file manager, the task runtime, and the state the application keeps for its
// whole run (the model slot, the recent pictures, the list's thumbnail look-ahead, the
// download's cancel flag). The shell implements it; tests fake it, each app with its own state.
//
// Threads: every member but dialogs() may be used from any thread.
// DialogService says per call which thread it expects.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace quorv {

class DownloadCancel;
class ModelSlot;
class RecentPictures;
class Runtime;
class ThumbnailAhead;

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots
};

struct SaveDialogRequest {
  std::string default_name;
  std::vector<DialogFilter> filters;  // shown in this order
};

// Answer of a save dialog: the chosen path, or nullopt when the user cancelled.
using SaveDialogCallback = std::function<void(std::optional<std::filesystem::path>)>;

class DialogService {
 public:
  virtual ~DialogService() = default;

  // Main thread; returns when the dialog has closed. nullopt when cancelled.
  virtual std::optional<std::vector<std::filesystem::path>> pick_files(
      const std::vector<DialogFilter>& filters) = 0;
  virtual std::optional<std::filesystem::path> pick_folder() = 0;

  // Any thread but the main one. The dialog is shown from the main loop; `done` is called
  // there, at most once, after it closed, and must not block (the save commands only fill a
  // one-shot channel). If the service can no longer show dialogs it drops `done` without
  // calling it.
  virtual void save_file(SaveDialogRequest request, SaveDialogCallback done) = 0;
};

// The folder inside the application's cache where results wait until the user saves them;
// emptied at every start.
inline constexpr std::string_view kResultCacheFolder = "results";

class PathResolver {
 public:
  virtual ~PathResolver() = default;
  // The application's own data folder (not created here).
  virtual Result<std::filesystem::path> app_data_dir() = 0;
  // The user's Downloads folder.
  virtual Result<std::filesystem::path> download_dir() = 0;
  // The application's own cache folder (not created here).
  virtual Result<std::filesystem::path> app_cache_dir() = 0;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Delivers a named event with a JSON payload to every window; failures are ignored.
  // The payload keeps its keys in insertion order: event records have a fixed key order.
  virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the file manager showing `target` selected. Fails only when nothing could be
  // started; the error is the operating system's text.
  virtual Result<void> show_in_file_manager(const std::string& target) = 0;
};

// The state the commands keep for an application's run whose types live above the shell: built
// by the program (new_command_state()) and owned by the application with the rest.
struct CommandState {
  std::shared_ptr<ThumbnailAhead> list_thumbnails;
  std::shared_ptr<DownloadCancel> download_cancel;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual PathResolver& paths() = 0;
  virtual DialogService& dialogs() = 0;
  virtual EventSink& events() = 0;
  virtual Launcher& launcher() = 0;
  virtual Runtime& runtime() = 0;
  // The slot the model commands load into and inference runs on.
  virtual ModelSlot& model_slot() = 0;
  // The samples of the previews the last runs wrote, which the file scheme answers from.
  virtual RecentPictures& recent_pictures() = 0;
  // The thumbnails made ahead of the list's requests, serving generate_thumbnail.
  virtual ThumbnailAhead& list_thumbnails() = 0;
  // The flag cancel_download sets and the running download watches.
  virtual DownloadCancel& download_cancel() = 0;
};

}  // namespace quorv
