// A stand-in for the window shell in headless tests: real runtime, folders under a temporary
// home, recorded events and launches, scripted dialog answers, and state of its own (model
// slot, recent pictures, cancel flag; the list's look-ahead when the test gives one, as
// new_command_state() makes). call() sends a command through the dispatcher exactly as the
// shell does and waits for its one reply.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/command_call.hpp"
#include "imaging/recent_pictures.hpp"
#include "models/model_slot.hpp"
#include "modelstore/download.hpp"
#include "platform/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "support/temp_dir.hpp"

namespace quorv::testing {

namespace fs = std::filesystem;

struct RecordedEvent {
  std::string name;
  nlohmann::ordered_json payload;
};

class FakeApp final : public AppHandle,
                      public PathResolver,
                      public DialogService,
                      public EventSink,
                      public Launcher {
 public:
  explicit FakeApp(CommandState commands = {}) : commands_(std::move(commands)), runtime_(4, 4) {
    if (!commands_.download_cancel) commands_.download_cancel = std::make_shared<DownloadCancel>();
    data_dir_ = home_.path() / "data" / "com.quorv.studio";
    download_dir_ = home_.path() / "Downloads";
    cache_dir_ = home_.path() / "cache" / "com.quorv.studio";
  }

  // AppHandle
  PathResolver& paths() override { return *this; }
  DialogService& dialogs() override { return *this; }
  EventSink& events() override { return *this; }
  Launcher& launcher() override { return *this; }
  Runtime& runtime() override { return runtime_; }
  ModelSlot& model_slot() override { return model_slot_; }
  RecentPictures& recent_pictures() override { return recent_pictures_; }
  ThumbnailAhead& list_thumbnails() override {
    if (!commands_.list_thumbnails) {
      ADD_FAILURE() << "this FakeApp was given no look-ahead";
      std::abort();
    }
    return *commands_.list_thumbnails;
  }
  DownloadCancel& download_cancel() override { return *commands_.download_cancel; }

  // PathResolver
  Result<fs::path> app_data_dir() override {
    if (!data_dir_) return fail("unknown path");
    return *data_dir_;
  }
  Result<fs::path> download_dir() override {
    if (!download_dir_) return fail("unknown path");
    return *download_dir_;
  }
  Result<fs::path> app_cache_dir() override {
    if (!cache_dir_) return fail("unknown path");
    return *cache_dir_;
  }

  // EventSink
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    {
      std::lock_guard lock(mu_);
      events_.push_back({std::string(event), payload});
    }
    if (on_emit_) on_emit_(event, payload);
  }
  std::vector<RecordedEvent> events_seen() {
    std::lock_guard lock(mu_);
    return events_;
  }

  // Launcher
  Result<void> show_in_file_manager(const std::string& target) override {
    std::lock_guard lock(mu_);
    launched_.push_back(target);
    if (launch_error_) return fail(*launch_error_);
    return {};
  }
  std::vector<std::string> launched() {
    std::lock_guard lock(mu_);
    return launched_;
  }

  // DialogService: answers are taken from the scripted queues in order.
  std::optional<std::vector<fs::path>> pick_files(const std::vector<DialogFilter>& f) override {
    std::lock_guard lock(mu_);
    last_filters_ = f;
    return pop(pick_files_answers_);
  }
  std::optional<fs::path> pick_folder() override {
    std::lock_guard lock(mu_);
    return pop(folder_answers_);
  }
  // A scripted save answer of std::nullopt cancels; `drop_next_save` drops the callback.
  void save_file(SaveDialogRequest request, SaveDialogCallback done) override {
    std::optional<fs::path> answer;
    bool drop = false;
    {
      std::lock_guard lock(mu_);
      save_requests_.push_back(request);
      drop = drop_next_save_;
      drop_next_save_ = false;
      answer = pop(save_answers_);
    }
    std::thread([done = drop ? SaveDialogCallback{} : std::move(done), answer]() mutable {
      if (done) done(answer);
    }).detach();
  }

  // Scripting
  std::deque<std::optional<std::vector<fs::path>>> pick_files_answers_;
  std::deque<std::optional<fs::path>> folder_answers_;
  std::deque<std::optional<fs::path>> save_answers_;
  bool drop_next_save_ = false;
  std::vector<SaveDialogRequest> save_requests_;
  std::vector<DialogFilter> last_filters_;
  std::optional<std::string> launch_error_;
  // Called on the emitting thread after an event is recorded; set before the events start.
  std::function<void(std::string_view, const nlohmann::ordered_json&)> on_emit_;
  std::optional<fs::path> data_dir_;
  std::optional<fs::path> download_dir_;
  std::optional<fs::path> cache_dir_;

  const fs::path& home() const { return home_.path(); }

 private:
  template <class T>
  static std::optional<T> pop(std::deque<std::optional<T>>& q) {
    std::optional<T> v;
    if (!q.empty()) {
      v.swap(q.front());
      q.pop_front();
    }
    return v;
  }

  TempDir home_;
  ModelSlot model_slot_;  // a fresh one per app; outlives the runtime's tasks
  RecentPictures recent_pictures_{kRecentPicturesKept};
  CommandState commands_;
  Runtime runtime_;
  std::mutex mu_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> launched_;
};

// The one reply of a call, or nullopt when `handled` was false (the shell would answer
// "Command {} not found").
struct CallOutcome {
  bool handled = false;
  Reply reply;
};

// A dispatched call whose reply has not been waited for.
struct StartedCall {
  bool handled = false;
  std::future<Reply> reply;
};

// Dispatches `name` with `payload` without waiting for the reply.
template <class Dispatch>
StartedCall start_call(Dispatch dispatch, std::shared_ptr<AppHandle> app, std::string name,
                       Payload payload) {
  auto promise = std::make_shared<std::promise<Reply>>();
  StartedCall started{false, promise->get_future()};
  CommandCall call;
  call.name = std::move(name);
  call.payload = std::move(payload);
  call.app = std::move(app);
  call.reply = ReplyChannel([promise](Reply r) { promise->set_value(std::move(r)); });
  started.handled = dispatch(call);
  return started;
}

// Dispatches `name` with `payload` and waits (up to `timeout`) for its reply.
template <class Dispatch>
CallOutcome call_with(Dispatch dispatch, const std::shared_ptr<FakeApp>& app, std::string name,
                      Payload payload, std::chrono::seconds timeout = std::chrono::seconds(60)) {
  StartedCall started = start_call(dispatch, app, std::move(name), std::move(payload));
  CallOutcome out;
  out.handled = started.handled;
  if (!out.handled) return out;
  if (started.reply.wait_for(timeout) != std::future_status::ready) {
    ADD_FAILURE() << "no reply within the time limit";
    return out;
  }
  out.reply = started.reply.get();
  return out;
}

}  // namespace quorv::testing
