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
#include <vector>

namespace quorv::shell {

// The blocking dialogs open at the moment, and what waits for the last of them to close. One
// per application, shared by its dialog service and its page's gate.
class DialogBlock {
 public:
  // Calls `show`, which opens a blocking dialog and returns once it has closed, and answers
  // what it returns; the page's requests are held meanwhile.
  template <class Show>
  auto run(Show&& show) {
    struct Open {
      DialogBlock& block;
      explicit Open(DialogBlock& b) : block(b) { ++block.open_; }
      ~Open() { block.closed(); }
    } open(*this);
    return show();
  }

  bool any_open() const { return open_ != 0; }

  // `fn` runs when no blocking dialog is open: at once, or when the last one closes.
  void when_closed(std::function<void()> fn);

 private:
  void closed();

  unsigned open_ = 0;
  std::vector<std::function<void()>> on_closed_;
};

class RequestGate {
 public:
  using Handle = std::function<void(std::string_view request)>;
  // Runs a function later, from the main loop (post_to_main in the shell).
  using Schedule = std::function<void(std::function<void()>)>;

  RequestGate(std::shared_ptr<DialogBlock> dialogs, Handle handle, Schedule schedule);

  // Handles `request` now, or keeps it while a blocking dialog is open or earlier requests
  // still wait.
  void submit(std::string request);

  size_t waiting() const { return state_->waiting.size(); }

  // Drops the waiting requests: they came from a page that has since been replaced.
  void clear() { state_->waiting.clear(); }

 private:
  struct State {
    std::shared_ptr<DialogBlock> dialogs;
    Handle handle;
    Schedule schedule;
    std::deque<std::string> waiting;
  };
  static void arm(const std::shared_ptr<State>& state);
  static void release(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace quorv::shell
