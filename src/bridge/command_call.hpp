// A command call as the shell hands it over, and the one reply it takes.
//
// Threads: a CommandCall is created on the main thread and may move to a task; its reply
// may be sent from any thread, exactly once.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/app_handle.hpp"

namespace quorv {

// Success carries the result as JSON text; failure carries a JSON value, for this system
// always a JSON string holding the error text.
struct Reply {
  bool ok = true;
  std::string json = "null";

  static Reply success(const nlohmann::json& value);
  static Reply success_json_text(std::string json_text) { return {true, std::move(json_text)}; }
  static Reply failure(const std::string& error_text);
  static Reply null() { return {true, "null"}; }
};

// Takes exactly one reply. Dropped unanswered (a task that ended by an unexpected fault),
// it answers with a failure so that the page's promise always settles.
class ReplyChannel {
 public:
  using Fn = std::function<void(Reply)>;
  ReplyChannel() = default;
  explicit ReplyChannel(Fn fn) : fn_(std::move(fn)) {}
  ReplyChannel(ReplyChannel&& other) noexcept : fn_(std::exchange(other.fn_, nullptr)) {}
  ReplyChannel& operator=(ReplyChannel&& other) noexcept;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel();

  void send(Reply reply);
  bool answered() const { return !fn_; }

 private:
  Fn fn_;
};

using RawPayload = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, RawPayload>;

struct CommandCall {
  std::string name;
  Payload payload = nlohmann::json::object();
  std::shared_ptr<AppHandle> app;
  ReplyChannel reply;
};

}  // namespace quorv
