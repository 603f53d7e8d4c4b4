/*
 * Builds JSON-text replies and keeps ReplyChannel's one-answer rule. send clears the callback
 * before calling it, and a callback still set when the channel is overwritten or destroyed is
 * answered with a failure.
 */
#include "bridge/command_call.hpp"

#include "util/json_describe.hpp"

namespace quorv {

Reply Reply::success(const nlohmann::json& value) {
  return {true, to_json_text(value)};
}

Reply Reply::failure(const std::string& error_text) {
  return {false, to_json_text(nlohmann::json(error_text))};
}

ReplyChannel& ReplyChannel::operator=(ReplyChannel&& other) noexcept {
  if (this != &other) {
    // The channel being overwritten answers first, so its caller's promise still settles.
    if (fn_) fn_(Reply::failure("command ended without an answer"));
    fn_ = std::exchange(other.fn_, nullptr);
  }
  return *this;
}

ReplyChannel::~ReplyChannel() {
  if (fn_) {
    try {
      fn_(Reply::failure("command ended without an answer"));
    } catch (...) {
      // A destructor must not throw; the page cannot be told more here.
    }
  }
}

void ReplyChannel::send(Reply reply) {
  if (!fn_) return;
  auto fn = std::exchange(fn_, nullptr);
  fn(std::move(reply));
}

}  // namespace quorv
