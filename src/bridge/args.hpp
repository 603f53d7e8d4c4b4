// Reading a command's arguments by key, with the bridge's exact error texts:
//   invalid args `{key}` for command `{command}`: {detail}
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_call.hpp"
#include "util/result.hpp"

namespace quorv::args {

// The value under `key`, or the missing-key / bytes-payload argument error.
Result<const nlohmann::json*> value(const CommandCall& call, std::string_view key);

Result<std::string> text(const CommandCall& call, std::string_view key);

// Absent or null gives nullopt; a string gives its text; anything else is an error.
Result<std::optional<std::string>> optional_text(const CommandCall& call, std::string_view key);

// A record read by `reader` (which answers the record's own error text).
template <class T, class Reader>
Result<T> record(const CommandCall& call, std::string_view key, Reader reader);

// Wraps a detail text into the argument error of `key`.
Error arg_error(const CommandCall& call, std::string_view key, std::string_view detail);

template <class T, class Reader>
Result<T> record(const CommandCall& call, std::string_view key, Reader reader) {
  auto v = value(call, key);
  if (!v) return std::move(v).take_error();
  Result<T> r = reader(**v);
  if (!r) return arg_error(call, key, r.error());
  return r;
}

}  // namespace quorv::args
