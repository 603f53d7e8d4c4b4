// Requests from the page while a dialog blocks the main thread. GTK runs a blocking dialog in
// a nested main loop, which would go on handling the page's requests underneath it; the
// commands that block expect what a really blocked thread gives instead: nothing else is
// handled until the dialog has closed. Requests that arrive meanwhile wait here and run in
// their order of arrival afterwards.
//
// Threads: main thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorv::shell {

// Marks a blocking dialog as open for as long as it lives.
class BlockingDialogScope {
 public:
  BlockingDialogScope();
  ~BlockingDialogScope();
  BlockingDialogScope(const BlockingDialogScope&) = delete;
  BlockingDialogScope& operator=(const BlockingDialogScope&) = delete;
};

bool blocking_dialog_open();

class RequestGate {
 public:
  using Handle = std::function<void(std::string_view request)>;
  // Runs a function later, from the main loop (post_to_main in the shell).
  using Schedule = std::function<void(std::function<void()>)>;

  RequestGate(Handle handle, Schedule schedule);

  // Handles `request` now, or keeps it while a blocking dialog is open or earlier requests
  // still wait.
  void submit(std::string request);

  size_t waiting() const { return state_->waiting.size(); }

  // Drops the waiting requests: they came from a page that has since been replaced.
  void clear() { state_->waiting.clear(); }

 private:
  struct State {
    Handle handle;
    Schedule schedule;
    std::deque<std::string> waiting;
  };
  static void arm(const std::shared_ptr<State>& state);
  static void release(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace quorv::shell
