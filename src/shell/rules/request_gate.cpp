#include "shell/rules/request_gate.hpp"

#include <utility>
#include <vector>

namespace quorv::shell {
namespace {

unsigned open_dialogs = 0;
std::vector<std::function<void()>> on_all_closed;

// `fn` runs when no blocking dialog is open: at once, or when the last one closes.
void when_dialogs_closed(std::function<void()> fn) {
  if (open_dialogs == 0) {
    fn();
  } else {
    on_all_closed.push_back(std::move(fn));
  }
}

}  // namespace

BlockingDialogScope::BlockingDialogScope() {
  ++open_dialogs;
}

BlockingDialogScope::~BlockingDialogScope() {
  if (--open_dialogs != 0) return;
  auto due = std::exchange(on_all_closed, {});
  for (auto& fn : due)
    fn();
}

bool blocking_dialog_open() {
  return open_dialogs != 0;
}

RequestGate::RequestGate(Handle handle, Schedule schedule)
    : state_(std::make_shared<State>(State{std::move(handle), std::move(schedule), {}})) {}

void RequestGate::submit(std::string request) {
  if (!blocking_dialog_open() && state_->waiting.empty()) {
    state_->handle(request);
    return;
  }
  state_->waiting.push_back(std::move(request));
  if (state_->waiting.size() == 1) arm(state_);
}

void RequestGate::arm(const std::shared_ptr<State>& state) {
  // The release runs from the main loop, not from inside the dialog's closing code.
  when_dialogs_closed([weak = std::weak_ptr<State>(state)] {
    if (auto s = weak.lock()) {
      s->schedule([weak] {
        if (auto s2 = weak.lock()) release(s2);
      });
    }
  });
}

void RequestGate::release(const std::shared_ptr<State>& state) {
  // A request handled here may open a blocking dialog of its own; what arrives during it
  // joins the back of the queue and is handled by this loop once that dialog has closed.
  while (!state->waiting.empty() && !blocking_dialog_open()) {
    std::string request = std::move(state->waiting.front());
    state->waiting.pop_front();
    state->handle(request);
  }
  if (!state->waiting.empty()) arm(state);
}

}  // namespace quorv::shell
