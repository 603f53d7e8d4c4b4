// The wire format between the page's bridge script and the shell: the message a call posts,
// and the script texts with which the shell settles calls and delivers events.
//
// Threads: any (pure functions).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_call.hpp"
#include "platform/app_handle.hpp"
#include "util/result.hpp"

namespace quorv::shell {

// {"id": 7, "cmd": "check_model", "args": {...}} or {"id", "cmd", "bytes": [1, 2, 3]}.
struct BridgeMessage {
  std::uint64_t id = 0;
  std::string cmd;
  Payload payload;
};

// Fails when the text is not such a message.
Result<BridgeMessage> parse_bridge_message(std::string_view json_text);

// The id of a message that cannot be read as a whole because of a lone surrogate or bytes that
// are not UTF-8 in its texts: read with those replaced by U+FFFD, so that call can still be
// answered. Nothing else of such a message is used.
std::optional<std::uint64_t> bridge_message_id(std::string_view json_text);

// The rejection of a call whose message the shell cannot read.
std::string unreadable_message_text(std::string_view reason);

// Script that settles call `id` with `reply` (resolve with its JSON, or reject with it).
std::string settle_script(std::uint64_t id, const Reply& reply);

// The same settling as one fixed function body called with the arguments `id` (a number),
// `ok` (1 or 0), `json` (the reply's JSON text, parsed in the page), and `key` and `text`: a
// member taken out of the text (see detach_trailing_text), put back after parsing, or "" and
// "". A reply crosses as string arguments rather than as new script text: the page's script
// engine keeps no source of megabytes per run, and parsing JSON is cheaper than compiling it.
inline constexpr std::string_view kSettleFunctionBody =
    "const value = JSON.parse(json);"
    " if (key !== '') value[key] = text;"
    " window.__QUORV_SHELL__.settle(id, ok === 1, value);";

// Where a reply's last member holds a long string: the reply then crosses with that value
// replaced by null (`head`), and the value as a string of its own, put back by the page. A
// run's reply is mostly its mask's data URL, which so crosses once as a string instead of
// also being parsed out of the JSON text (a second copy of megabytes per run in the page, and
// its parsing on the page's main thread). Only an object whose last member's value is a string
// of at least `min_size` bytes without escapes qualifies, with a key without escapes: the value
// and the key are then the text as it stands.
struct DetachedText {
  std::string head;
  std::string key;
  std::string_view text;  // a view into the reply's JSON text
};
std::optional<DetachedText> detach_trailing_text(std::string_view json_text, std::size_t min_size);

// Script that hands an event to the page's listeners.
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload);

// Event names: non-empty, letters, digits, '-', '/', ':' and '_' only.
bool is_valid_event_name(std::string_view name);

// Options of the page's open dialog.
struct OpenDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::vector<DialogFilter> filters;
  std::optional<std::string> title;
  std::optional<std::filesystem::path> default_path;
};

// Reads {"options": {...}}; missing options mean the defaults.
Result<OpenDialogOptions> read_open_dialog_options(const nlohmann::json& args);

// The open dialog's answer: null when cancelled, one path, or an array when `multiple`. A
// chosen path that is not valid UTF-8 fails the answer, naming the path (page_path_text).
Result<nlohmann::json> open_dialog_answer(
    const OpenDialogOptions& options,
    const std::optional<std::vector<std::filesystem::path>>& chosen);

// The paths an open dialog's answer hands the page: none, one, or those of its list.
std::vector<std::string> open_dialog_paths(const nlohmann::json& answer);

}  // namespace quorv::shell
