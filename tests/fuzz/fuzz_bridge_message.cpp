// Any bytes as a message posted by the page: both readers answer without crashing, and a
// message that reads whole gives the same id to the reader used for unreadable messages, so
// every call the shell accepts can be answered under its own id.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/rules/bridge_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto message = quorv::shell::parse_bridge_message(text);
  const auto id = quorv::shell::bridge_message_id(text);
  if (message.ok() && id != message->id) __builtin_trap();
  return 0;
}
