/*
 * Dispatches the page's plugin commands by name to the handlers in a fixed table. Each handler
 * reads its arguments from the call's payload, acts through the PageBridge on the app context,
 * listeners, window or dialogs, and sends one reply. Most handlers reply at once through answer().
 * The dialog handler replies later, when the dialog closes. run_service finds the handler and runs
 * it only while the bridge has a window.
 */
#include "shell/services.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/args.hpp"
#include "shell/page_bridge.hpp"
#include "shell/rules/bridge_protocol.hpp"
#include "shell/window.hpp"
#include "util/json_describe.hpp"

namespace quorv::shell {
namespace {

using nlohmann::json;

// Any payload alternative other than JSON reads as one shared empty object, so key lookups simply
// find nothing.
const json& json_args(const CommandCall& call) {
  static const json empty = json::object();
  const json* args = std::get_if<json>(&call.payload);
  return args != nullptr ? *args : empty;
}

// Only values nlohmann stores as unsigned pass: 7 is accepted, while -1, 7.5 or "7" fail with a
// "u64" type error.
Result<std::uint64_t> id_arg(const CommandCall& call, std::string_view key) {
  auto v = args::value(call, key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_number_unsigned()) {
    return args::arg_error(call, key, invalid_type_text(**v, "u64"));
  }
  return (*v)->get<std::uint64_t>();
}

// The event name is checked against the allowed character set before any listener or emit uses it.
Result<std::string> event_arg(const CommandCall& call) {
  auto event = args::text(call, "event");
  if (!event) return event;
  if (!is_valid_event_name(*event)) {
    return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  }
  return event;
}

// Turns a Result into one reply: success carrying the JSON value, or failure carrying the error
// text.
void answer(CommandCall& call, Result<json> result) {
  call.reply.send(result ? Reply::success(*result) : Reply::failure(result.error()));
}

void app_name(CommandCall& call, PageBridge& b) {
  answer(call, json(std::string(b.context().package.name)));
}

void app_version(CommandCall& call, PageBridge& b) {
  answer(call, json(std::string(b.context().config.version)));
}

void app_identifier(CommandCall& call, PageBridge& b) {
  answer(call, json(std::string(b.context().config.identifier)));
}

// The page's own handler id becomes the listener's key and is echoed back as the result.
void event_listen(CommandCall& call, PageBridge& b) {
  auto event = event_arg(call);
  if (!event) return answer(call, std::move(event).take_error());
  auto id = id_arg(call, "handler");
  if (!id) return answer(call, std::move(id).take_error());
  b.add_listener(*id, std::move(*event));
  answer(call, json(*id));
}

// The event name is validated, but removal goes by the listener id alone.
void event_unlisten(CommandCall& call, PageBridge& b) {
  auto event = event_arg(call);
  if (!event) return answer(call, std::move(event).take_error());
  auto id = id_arg(call, "eventId");
  if (!id) return answer(call, std::move(id).take_error());
  b.remove_listener(*id);
  answer(call, json(nullptr));
}

// With one window, emitting to all and to one target reach the same listeners.
void event_emit(CommandCall& call, PageBridge& b) {
  // A missing "payload" is sent as JSON null.
  auto event = event_arg(call);
  if (!event) return answer(call, std::move(event).take_error());
  const json& args = json_args(call);
  const json payload = args.value("payload", json(nullptr));
  b.app().emit(*event, nlohmann::ordered_json(payload));
  answer(call, json(nullptr));
}

// window() is non-null here, because run_service checks it before calling any handler.
void window_start_dragging(CommandCall& call, PageBridge& b) {
  b.window()->start_dragging();
  answer(call, json(nullptr));
}

void window_toggle_maximize(CommandCall& call, PageBridge& b) {
  b.window()->toggle_maximize();
  answer(call, json(nullptr));
}

void window_title(CommandCall& call, PageBridge& b) {
  answer(call, json(b.window()->title()));
}

// Invalid options fail at once; otherwise the reply is moved into a shared channel that the
// dialog's callback owns.
void dialog_open(CommandCall& call, PageBridge& b) {
  auto options = read_open_dialog_options(json_args(call));
  if (!options) return answer(call, std::move(options).take_error());
  // The reply outlives this call: it is answered when the dialog closes.
  auto reply = std::make_shared<ReplyChannel>(std::move(call.reply));
  b.app().shell_dialogs().open(
      *options, [reply, opts = *options, bridge = b.weak_from_this()](auto chosen) {
        auto answer = open_dialog_answer(opts, chosen);
        // The bridge is held weakly, so a page replaced while the dialog was open is offered no
        // files; folder picks are never offered as files.
        if (auto live = bridge.lock(); live && answer && !opts.directory) {
          live->offer_files(open_dialog_paths(*answer));
        }
        reply->send(answer ? Reply::success(*answer) : Reply::failure(answer.error()));
      });
}

// Pairs a command name with a plain function pointer, which keeps the table constexpr.
struct Service {
  std::string_view name;
  void (*run)(CommandCall&, PageBridge&);
};

// emit and emit_to share one handler, so eleven names map to ten functions.
constexpr std::array<Service, 11> kServices = {{
    {"plugin:app|name", &app_name},
    {"plugin:app|version", &app_version},
    {"plugin:app|identifier", &app_identifier},
    {"plugin:event|listen", &event_listen},
    {"plugin:event|unlisten", &event_unlisten},
    {"plugin:event|emit", &event_emit},
    {"plugin:event|emit_to", &event_emit},
    {"plugin:window|start_dragging", &window_start_dragging},
    {"plugin:window|internal_toggle_maximize", &window_toggle_maximize},
    {"plugin:window|title", &window_title},
    {"plugin:dialog|open", &dialog_open},
}};

}  // namespace

// Linear search for the first matching name; it returns false both for an unknown name and for a
// known one with no window, and in neither case is anything replied here.
bool run_service(CommandCall& call, PageBridge& bridge) {
  for (const Service& s : kServices) {
    if (s.name != call.name) continue;
    if (bridge.window() == nullptr) return false;
    s.run(call, bridge);
    return true;
  }
  return false;
}

}  // namespace quorv::shell
