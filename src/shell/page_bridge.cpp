#include "shell/page_bridge.hpp"

#include <exception>
#include <string>

#include "config/capability.hpp"
#include "shell/main_thread.hpp"
#include "shell/page_bridge_script.hpp"
#include "shell/rules/bridge_protocol.hpp"
#include "shell/services.hpp"
#include "shell/window.hpp"
#include "util/c_entry.hpp"
#include "util/huge_pages.hpp"
#include "util/log.hpp"

namespace quorv::shell {
namespace {

constexpr const char* kChannel = "quorv";
constexpr std::size_t kLargeReplyBytes = std::size_t{1} << 20;
constexpr std::size_t kDetachedTextBytes = std::size_t{64} << 10;

std::string not_found(const std::string& name) {
  return "Command " + name + " not found";
}

}  // namespace

PageBridge::PageBridge(std::shared_ptr<ShellApp> app, CommandHandler handler,
                       FilesOfferedHandler files_offered, const config::AppContext& context)
    : app_(std::move(app)),
      handler_(handler),
      files_offered_(files_offered),
      context_(context),
      gate_(
          app_->dialog_block(), [this](std::string_view request) { handle_message(request); },
          [](std::function<void()> fn) { post_to_main(std::move(fn)); }) {}

PageBridge::~PageBridge() {
  if (manager_) g_signal_handlers_disconnect_by_data(manager_.get(), this);
}

void PageBridge::install(WebKitUserContentManager* manager) {
  manager_ = GObjectPtr<WebKitUserContentManager>::ref_sink(manager);
  g_signal_connect(manager, "script-message-received::quorv",
                   G_CALLBACK(c_entry<&on_script_message>), this);
  webkit_user_content_manager_register_script_message_handler(manager, kChannel);
  // Only the embedded page gets the bridge object; other origins never navigate here anyway.
  const char* const allow[] = {"quorv://localhost/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kPageBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void PageBridge::page_changed() {
  ++generation_;
  listeners_.clear();
  gate_.clear();
}

void PageBridge::deliver_event(std::string_view event, const nlohmann::ordered_json& payload) {
  if (window_ == nullptr) return;
  bool wanted = false;
  for (const auto& [id, name] : listeners_)
    wanted = wanted || name == event;
  if (wanted) window_->evaluate(event_script(event, payload));
}

void PageBridge::offer_files(std::span<const std::string> paths) {
  if (files_offered_ != nullptr && !paths.empty()) files_offered_(*app_, paths);
}

void PageBridge::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                   gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  GCharPtr json(jsc_value_to_json(value, 0));
  if (json) return bridge->gate_.submit(json.get());
  // JSON cannot hold the message (a cycle, say); a call that names its id still gets its answer.
  jsc_context_clear_exception(jsc_value_get_context(value));
  std::optional<std::uint64_t> id;
  if (jsc_value_is_object(value)) {
    GObjectPtr<JSCValue> id_value =
        GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "id"));
    if (id_value && jsc_value_is_number(id_value.get())) {
      const double n = jsc_value_to_double(id_value.get());
      if (n >= 1 && n <= 9007199254740991.0 &&
          n == static_cast<double>(static_cast<std::uint64_t>(n))) {
        id = static_cast<std::uint64_t>(n);
      }
    }
  }
  if (!id) {
    log_target("quorv_desktop::shell")->warn("dropped a bridge message that is not JSON");
    return;
  }
  bridge->reply_channel(*id).send(
      Reply::failure(unreadable_message_text("it cannot be converted to JSON")));
}

void PageBridge::handle_message(std::string_view json_text) noexcept {
  auto message = parse_bridge_message(json_text);
  if (!message) {
    if (auto id = bridge_message_id(json_text)) {
      return reply_channel(*id).send(Reply::failure(unreadable_message_text(message.error())));
    }
    // Without an id there is no promise to settle.
    log_target("quorv_desktop::shell")->warn("dropped a bridge message: {}", message.error());
    return;
  }
  CommandCall call{std::move(message->cmd), std::move(message->payload), app_,
                   reply_channel(message->id)};
  guarded_call(
      [&call](std::exception_ptr e) { call.reply.send(Reply::failure(exception_text(e))); },
      [&] { route(call); });
}

void PageBridge::route(CommandCall& call) {
  const bool embedded = window_ != nullptr && window_->page_is_embedded();
  if (config::is_service_call(call.name)) {
    auto allowed = config::check_service_call(
        call.name, {window_ != nullptr ? window_->label() : "", embedded});
    if (!allowed) return call.reply.send(Reply::failure(allowed.error()));
    if (!run_service(call, *this)) call.reply.send(Reply::failure(not_found(call.name)));
    return;
  }
  if (!embedded) {
    return call.reply.send(Reply::failure("Command " + call.name + " not allowed by ACL"));
  }
  if (handler_ != nullptr && handler_(call)) return;
  call.reply.send(Reply::failure(not_found(call.name)));
}

PageBridge::Settlement PageBridge::prepare_settlement(std::uint64_t id, Reply reply) {
  Settlement out;
  out.large = reply.json.size() >= kLargeReplyBytes;
  if (!g_utf8_validate(reply.json.data(), static_cast<gssize>(reply.json.size()), nullptr)) {
    // Not expected (replies are written as UTF-8); the script form takes any bytes.
    out.script = settle_script(id, reply);
    return out;
  }
  // A large reply's trailing long string (a run's mask) crosses as an argument of its own.
  std::optional<DetachedText> detached;
  if (reply.ok && out.large) detached = detach_trailing_text(reply.json, kDetachedTextBytes);
  // Never a null pointer: g_strndup answers NULL for one, which no GVariant string takes.
  const std::string_view text = detached ? detached->text : std::string_view("");
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "id", g_variant_new_double(static_cast<double>(id)));
  g_variant_builder_add(&arguments, "{sv}", "ok", g_variant_new_int32(reply.ok ? 1 : 0));
  g_variant_builder_add(
      &arguments, "{sv}", "json",
      g_variant_new_string(detached ? detached->head.c_str() : reply.json.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "key",
                        g_variant_new_string(detached ? detached->key.c_str() : ""));
  g_variant_builder_add(&arguments, "{sv}", "text",
                        g_variant_new_take_string(g_strndup(text.data(), text.size())));
  out.arguments.reset(g_variant_ref_sink(g_variant_builder_end(&arguments)));
  return out;
}

ReplyChannel PageBridge::reply_channel(std::uint64_t id) {
  return ReplyChannel([weak = weak_from_this(), id, generation = generation_](Reply reply) {
    auto settlement = std::make_shared<Settlement>(prepare_settlement(id, std::move(reply)));
    post_to_main([weak, generation, settlement] {
      if (auto bridge = weak.lock()) bridge->settle(generation, *settlement);
    });
  });
}

void PageBridge::settle(std::uint64_t generation, const Settlement& settlement) {
  // A reply for a page that has since been replaced would settle a stranger's call.
  if (generation != generation_ || window_ == nullptr) return;
  if (settlement.arguments) {
    window_->call_function(kSettleFunctionBody, settlement.arguments.get());
  } else {
    window_->evaluate(settlement.script);
  }
  // A large reply (a run's mask, a file as a data URL) was built on a worker thread and is
  // freed into that thread's heap once handed over; left there, each run would strand a few
  // megabytes in whichever heap its thread used. Trimming walks every heap and can take tens
  // of milliseconds, so it is not done on this thread: the page's next requests (the run's
  // preview) are answered here.
  if (settlement.large) app_->runtime().post_blocking([] { return_free_memory(); });
}

}  // namespace quorv::shell
