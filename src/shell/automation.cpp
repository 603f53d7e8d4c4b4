/*
 * Enables WebKit automation on a web context and serves every automation session with the main
 * window's existing web view. The constructor turns automation on and connects on_started, with
 * this object as user data. on_started labels each session with the configured product name and
 * version, then connects on_create_web_view, which always returns the window's view. The
 * destructor disconnects this object's handlers from the context.
 */
#include "shell/automation.hpp"

#include <string>

#include "shell/window.hpp"
#include "util/c_entry.hpp"

namespace quorv::shell {

std::unique_ptr<Automation> Automation::enable(WebKitWebContext* web_context, MainWindow& window,
                                               const config::AppContext& context) {
  return std::make_unique<Automation>(web_context, window, context);
}

Automation::Automation(WebKitWebContext* web_context, MainWindow& window,
                       const config::AppContext& context)
    : web_context_(web_context), window_(window), context_(context) {
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(web_context_, "automation-started", G_CALLBACK(c_entry<&on_started>), this);
}

Automation::~Automation() {
  g_signal_handlers_disconnect_by_data(web_context_, this);
}

void Automation::on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* a = static_cast<Automation*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  // The name is copied into a std::string so that the call receives a terminated C string.
  webkit_application_info_set_name(info, std::string(a->context_.config.product_name).c_str());
  const config::SemVer& v = a->context_.package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(c_entry<&on_create_web_view>), self);
}

WebKitWebView* Automation::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<Automation*>(self)->window_.web_view();
}

}  // namespace quorv::shell
