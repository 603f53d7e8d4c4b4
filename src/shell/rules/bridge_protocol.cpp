/*
 * Parses the page's call messages into an id, a command and a payload, recovers only the id of a
 * message that cannot be parsed whole, and builds the script texts that settle calls and deliver
 * events. detach_trailing_text scans a reply's JSON text backwards to split a long final string
 * member from the rest, so a reply can cross as two pieces. The rest reads the page's open-dialog
 * options and turns the chosen paths into the page's answer and into the list of paths it is
 * handed. All of these are free functions with no shared state.
 */
#include "shell/rules/bridge_protocol.hpp"

#include "util/ascii.hpp"
#include "util/debug_text.hpp"
#include "util/fs.hpp"
#include "util/json_describe.hpp"

namespace quorv::shell {
namespace {

using nlohmann::json;

// Each element must be an unsigned JSON integer of at most 255, and anything else fails the whole
// payload rather than being clamped: a negative number, a fraction or a string. An empty array
// gives an empty payload.
Result<RawPayload> read_bytes(const json& v) {
  if (!v.is_array()) return fail("bytes must be an array");
  RawPayload out;
  out.reserve(v.size());
  for (const json& b : v) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
      return fail("bytes must be 0..255");
    out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return out;
}

// The name is required and must be a string. A missing "extensions" member leaves an empty list,
// and any extension that is not a string fails the whole filter.
Result<DialogFilter> read_filter(const json& v) {
  if (!v.is_object() || !v.contains("name") || !v["name"].is_string()) {
    return fail("a filter needs a name");
  }
  DialogFilter f{v["name"].get<std::string>(), {}};
  if (auto ext = v.find("extensions"); ext != v.end()) {
    if (!ext->is_array()) return fail("a filter's extensions must be an array");
    for (const json& e : *ext) {
      if (!e.is_string()) return fail("a filter's extensions must be texts");
      f.extensions.push_back(e.get<std::string>());
    }
  }
  return f;
}

// Only a literal JSON true counts. A missing key, or a value such as 1 or "true", reads as false.
bool read_flag(const json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// The id must be an unsigned JSON integer, so 7 passes while -1 or 7.5 fail. When both "bytes" and
// "args" are present, "bytes" wins. With neither, the payload is an empty object, so
// {"id":7,"cmd":"x"} gives the payload {}.
Result<BridgeMessage> parse_bridge_message(std::string_view json_text) {
  json doc;
  try {
    doc = json::parse(json_text);
  } catch (const json::exception& e) {  // parse_error, and out_of_range for a huge number
    return fail(std::string("it is not valid JSON (") + e.what() + ")");
  }
  if (!doc.is_object()) return fail("bridge message is not an object");
  auto id = doc.find("id");
  auto cmd = doc.find("cmd");
  if (id == doc.end() || !id->is_number_unsigned()) return fail("bridge message without id");
  if (cmd == doc.end() || !cmd->is_string()) return fail("bridge message without cmd");
  BridgeMessage m;
  m.id = id->get<std::uint64_t>();
  m.cmd = cmd->get<std::string>();
  if (auto bytes = doc.find("bytes"); bytes != doc.end()) {
    auto raw = read_bytes(*bytes);
    if (!raw) return fail(raw.error());
    m.payload = std::move(*raw);
  } else if (auto args = doc.find("args"); args != doc.end()) {
    m.payload = *args;
  } else {
    m.payload = json::object();
  }
  return m;
}

namespace {

// The code unit of the escape "\\uXXXX" at `at`, if there is one.
std::optional<unsigned> escape_at(std::string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const int digit = ascii::hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

// The text with every unpaired surrogate escape replaced by that of U+FFFD.
std::string without_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text.substr(i, 2));  // another escape, perhaps of a backslash
      i += 2;
      continue;
    }
    const auto unit = escape_at(text, i);
    if (!unit) {
      out += text[i++];
      continue;
    }
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    const auto next = high ? escape_at(text, i + 6) : std::nullopt;
    if (high && next && *next >= 0xDC00 && *next <= 0xDFFF) {
      out.append(text.substr(i, 12));
      i += 12;
    } else {
      out.append(high || low ? "\\ufffd" : text.substr(i, 6));
      i += 6;
    }
  }
  return out;
}

}  // namespace

// lossy_utf8 first repairs the bytes and lone surrogates are then replaced. The parse runs without
// exceptions, so text that is still unreadable yields a discarded value, which is not an object
// and so gives nullopt.
std::optional<std::uint64_t> bridge_message_id(std::string_view json_text) {
  const json doc = json::parse(without_lone_surrogates(lossy_utf8(json_text)), nullptr,
                               /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  auto id = doc.find("id");
  if (id == doc.end() || !id->is_number_unsigned()) return std::nullopt;
  return id->get<std::uint64_t>();
}

std::string unreadable_message_text(std::string_view reason) {
  return "Cannot read the message of this call: " + std::string(reason);
}

// reply.json is spliced in as it stands. For example, id 7 with an ok reply {} gives
// window.__QUORV_SHELL__.settle(7,true,{});
std::string settle_script(std::uint64_t id, const Reply& reply) {
  // Reply JSON is valid JSON text, which is a valid JavaScript expression.
  return "window.__QUORV_SHELL__.settle(" + std::to_string(id) + "," +
         (reply.ok ? "true," : "false,") + reply.json + ");";
}

namespace {

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The index of the last character before `end` that is not JSON white space; npos if none.
std::size_t last_non_space(std::string_view text, std::size_t end) {
  while (end > 0 && is_json_space(text[end - 1]))
    --end;
  return end == 0 ? std::string_view::npos : end - 1;
}

// The opening quote of the string whose closing quote is at `close`, when the string holds no
// backslash (so no quote of its own either); npos otherwise.
std::size_t opening_quote(std::string_view text, std::size_t close) {
  // rfind from close - 1 finds the nearest quote before `close`. Because a string without a
  // backslash cannot hold a quote, that nearest quote is the opening one. When close is 0, rfind
  // may return 0 itself, and the open == close test rejects that.
  const std::size_t open = text.rfind('"', close == 0 ? 0 : close - 1);
  if (open == std::string_view::npos || open == close) return std::string_view::npos;
  if (text.substr(open + 1, close - open - 1).find('\\') != std::string_view::npos) {
    return std::string_view::npos;
  }
  return open;
}

}  // namespace

// The scan walks back from the end of the text: closing brace, the value's closing quote, its
// opening quote, colon, the key's two quotes, then ',' or '{'. The final check keeps a quoted
// string inside an array from being taken as a key. For example, {"ok":1,"mask":"data:..."}, with
// a value of at least min_size bytes, gives the head {"ok":1,"mask":null}, the key "mask" and the
// text data:...
std::optional<DetachedText> detach_trailing_text(std::string_view json_text, std::size_t min_size) {
  constexpr auto npos = std::string_view::npos;
  const std::size_t brace = last_non_space(json_text, json_text.size());
  if (brace == npos || json_text[brace] != '}') return std::nullopt;
  const std::size_t value_close = last_non_space(json_text, brace);
  if (value_close == npos || json_text[value_close] != '"') return std::nullopt;
  const std::size_t value_open = opening_quote(json_text, value_close);
  // value_close - value_open - 1 is the value's length in bytes, without its quotes.
  if (value_open == npos || value_close - value_open - 1 < min_size) return std::nullopt;
  const std::size_t colon = last_non_space(json_text, value_open);
  if (colon == npos || json_text[colon] != ':') return std::nullopt;
  const std::size_t key_close = last_non_space(json_text, colon);
  if (key_close == npos || json_text[key_close] != '"') return std::nullopt;
  const std::size_t key_open = opening_quote(json_text, key_close);
  if (key_open == npos) return std::nullopt;
  const std::size_t before = last_non_space(json_text, key_open);
  if (before == npos || (json_text[before] != ',' && json_text[before] != '{')) {
    return std::nullopt;
  }
  DetachedText out;
  // The head is sized as the bytes before the value, plus 4 for null, plus everything after the
  // closing quote, including any trailing white space.
  out.head.reserve(value_open + 4 + (json_text.size() - value_close - 1));
  out.head.append(json_text.substr(0, value_open)).append("null");
  out.head.append(json_text.substr(value_close + 1));
  out.key = std::string(json_text.substr(key_open + 1, key_close - key_open - 1));
  // This is a view, so the caller's JSON text must outlive the result.
  out.text = json_text.substr(value_open + 1, value_close - value_open - 1);
  return out;
}

// The event name goes through JSON serialization, so it reaches the script as a quoted and escaped
// string literal.
std::string event_script(std::string_view event, const nlohmann::ordered_json& payload) {
  return "window.__QUORV_SHELL__.deliver(" + to_json_text(json(std::string(event))) + "," +
         to_json_text(payload) + ");";
}

// The check runs byte by byte over ASCII ranges, so any non-ASCII letter fails.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// If args is not an object, or options is missing or null, the defaults come back without error. A
// title or defaultPath of the wrong type is silently skipped, while filters of the wrong type
// fail.
Result<OpenDialogOptions> read_open_dialog_options(const json& args) {
  OpenDialogOptions o;
  if (!args.is_object()) return o;
  auto it = args.find("options");
  if (it == args.end() || it->is_null()) return o;
  if (!it->is_object()) return fail("dialog options must be an object");
  const json& opts = *it;
  o.multiple = read_flag(opts, "multiple");
  o.directory = read_flag(opts, "directory");
  if (auto f = opts.find("filters"); f != opts.end() && !f->is_null()) {
    if (!f->is_array()) return fail("dialog filters must be an array");
    for (const json& one : *f) {
      auto filter = read_filter(one);
      if (!filter) return fail(filter.error());
      o.filters.push_back(std::move(*filter));
    }
  }
  if (auto t = opts.find("title"); t != opts.end() && t->is_string())
    o.title = t->get<std::string>();
  if (auto d = opts.find("defaultPath"); d != opts.end() && d->is_string()) {
    o.default_path = d->get<std::string>();
  }
  return o;
}

// A cancel and an empty choice both answer null. Without `multiple`, only the first path is
// converted and returned as a single string. With `multiple`, a path that fails conversion fails
// the whole answer.
Result<json> open_dialog_answer(const OpenDialogOptions& options,
                                const std::optional<std::vector<std::filesystem::path>>& chosen) {
  if (!chosen || chosen->empty()) return json(nullptr);
  json out = json::array();
  for (const auto& p : *chosen) {
    auto text = page_path_text(p);
    if (!text) return std::move(text).take_error();
    if (!options.multiple) return json(std::move(*text));
    out.push_back(std::move(*text));
  }
  return out;
}

// This reverses open_dialog_answer. Null gives no paths, and non-string items in an array are
// skipped.
std::vector<std::string> open_dialog_paths(const json& answer) {
  std::vector<std::string> paths;
  if (answer.is_string()) paths.push_back(answer.get<std::string>());
  if (answer.is_array()) {
    for (const json& p : answer) {
      if (p.is_string()) paths.push_back(p.get<std::string>());
    }
  }
  return paths;
}

}  // namespace quorv::shell
