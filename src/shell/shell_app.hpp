// The running application as command bodies see it: known folders, dialogs, events to the
// page, the file manager, the task runtime and the state kept for the whole run. One instance
// lives for the whole process.
//
// Threads: paths(), events(), launcher() and runtime() from any thread; the dialogs as
// DialogService says. set_bridge() on the main thread before the loop runs.
#pragma once

#include <memory>

#include "imaging/recent_pictures.hpp"
#include "platform/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "shell/dialogs.hpp"
#include "shell/rules/request_gate.hpp"

namespace quorv::shell {

class PageBridge;

// The user's Downloads folder, as download_dir() reports it.
Result<std::filesystem::path> user_download_dir();

class ShellApp final : public AppHandle, public PathResolver, public EventSink, public Launcher {
 public:
  ShellApp(std::unique_ptr<ShellDialogs> dialogs, std::shared_ptr<DialogBlock> dialog_block,
           CommandState commands);

  PathResolver& paths() override { return *this; }
  DialogService& dialogs() override { return *dialogs_; }
  EventSink& events() override { return *this; }
  Launcher& launcher() override { return *this; }
  Runtime& runtime() override { return runtime_; }
  ModelSlot& model_slot() override;  // the process's one slot
  RecentPictures& recent_pictures() override { return recent_pictures_; }
  ThumbnailAhead& list_thumbnails() override { return *commands_.list_thumbnails; }
  DownloadCancel& download_cancel() override { return *commands_.download_cancel; }

  Result<std::filesystem::path> app_data_dir() override;
  Result<std::filesystem::path> download_dir() override;
  Result<std::filesystem::path> app_cache_dir() override;
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  Result<void> show_in_file_manager(const std::string& target) override;

  ShellDialogs& shell_dialogs() { return *dialogs_; }
  // The blocking dialogs the page's requests wait for; main thread only.
  const std::shared_ptr<DialogBlock>& dialog_block() const { return dialog_block_; }
  void set_bridge(std::weak_ptr<PageBridge> bridge) { bridge_ = std::move(bridge); }

 private:
  std::unique_ptr<ShellDialogs> dialogs_;
  std::shared_ptr<DialogBlock> dialog_block_;
  RecentPictures recent_pictures_{kRecentPicturesKept};
  CommandState commands_;
  Runtime runtime_;
  std::weak_ptr<PageBridge> bridge_;  // read on the main thread only
};

}  // namespace quorv::shell
