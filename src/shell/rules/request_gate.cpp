#include "shell/rules/request_gate.hpp"

#include <utility>

namespace quorv::shell {
void DialogBlock::when_closed(std::function<void()> fn) {
  if (open_ == 0) {
    fn();
  } else {
    on_closed_.push_back(std::move(fn));
  }
}

void DialogBlock::closed() {
  if (--open_ != 0) return;
  auto due = std::exchange(on_closed_, {});
  for (auto& fn : due)
    fn();
}

RequestGate::RequestGate(std::shared_ptr<DialogBlock> dialogs, Handle handle, Schedule schedule)
    : state_(std::make_shared<State>(
          State{std::move(dialogs), std::move(handle), std::move(schedule), {}})) {}

void RequestGate::submit(std::string request) {
  if (!state_->dialogs->any_open() && state_->waiting.empty()) {
    state_->handle(request);
    return;
  }
  state_->waiting.push_back(std::move(request));
  if (state_->waiting.size() == 1) arm(state_);
}

void RequestGate::arm(const std::shared_ptr<State>& state) {
  // The release runs from the main loop, not from inside the dialog's closing code.
  state->dialogs->when_closed([weak = std::weak_ptr<State>(state)] {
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
  while (!state->waiting.empty() && !state->dialogs->any_open()) {
    std::string request = std::move(state->waiting.front());
    state->waiting.pop_front();
    state->handle(request);
  }
  if (!state->waiting.empty()) arm(state);
}

}  // namespace quorv::shell
