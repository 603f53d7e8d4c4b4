/*
 * Reads a command's arguments by key from its JSON payload. Missing keys, wrong types and byte
 * payloads all become the one error format that arg_error builds; text, optional_text and record
 * all start from value.
 */
#include "bridge/args.hpp"

#include "util/json_describe.hpp"

namespace quorv::args {

Error arg_error(const CommandCall& call, std::string_view key, std::string_view detail) {
  std::string t = "invalid args `";
  t.append(key).append("` for command `").append(call.name).append("`: ").append(detail);
  return Error{std::move(t)};
}

Result<const nlohmann::json*> value(const CommandCall& call, std::string_view key) {
  // A bytes payload has no keys, so every lookup on it fails here, naming the key.
  if (std::holds_alternative<RawPayload>(call.payload)) {
    return arg_error(call, key,
                     "command " + call.name + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload");
  }
  const auto& json = std::get<nlohmann::json>(call.payload);
  // A payload that is JSON but not an object, such as an array, is reported as a missing key, not
  // as a wrong type. The returned pointer points into call.payload.
  if (json.is_object()) {
    if (auto it = json.find(key); it != json.end()) return &*it;
  }
  return arg_error(call, key, "command " + call.name + " missing required key " + std::string(key));
}

Result<std::string> text(const CommandCall& call, std::string_view key) {
  auto v = value(call, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) return arg_error(call, key, invalid_type_text(**v, "a string"));
  return (*v)->get<std::string>();
}

// Unlike text, a non-object JSON payload here counts as every key absent. For example, {"dir":
// null} or [] give nullopt, while {"dir": 3} gives the wrong-type error.
Result<std::optional<std::string>> optional_text(const CommandCall& call, std::string_view key) {
  if (std::holds_alternative<RawPayload>(call.payload)) {
    auto v = value(call, key);  // the bytes-payload error
    return std::move(v).take_error();
  }
  const auto& json = std::get<nlohmann::json>(call.payload);
  if (!json.is_object()) return std::optional<std::string>{};
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return arg_error(call, key, invalid_type_text(*it, "a string"));
  return std::optional<std::string>{it->get<std::string>()};
}

}  // namespace quorv::args
