// Lets WebKitWebDriver drive the real window: the web context accepts automation sessions,
// and each session is handed the window's own web view instead of a new one.
//
// Threads: main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "config/context.hpp"

namespace quorv::shell {

class MainWindow;

class Automation {
 public:
  static std::unique_ptr<Automation> enable(WebKitWebContext* web_context, MainWindow& window,
                                            const config::AppContext& context);
  Automation(WebKitWebContext* web_context, MainWindow& window, const config::AppContext& context);
  ~Automation();
  Automation(const Automation&) = delete;
  Automation& operator=(const Automation&) = delete;

 private:
  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);

  WebKitWebContext* web_context_;  // owned by the shell, outlives this
  MainWindow& window_;
  const config::AppContext& context_;
};

}  // namespace quorv::shell
