// The command bridge on the shell's side: receives the page's calls (script messages), checks
// shell-service calls against the capability, hands commands to the dispatcher, and answers
// every call exactly once by settling its promise in the page. Also delivers events to the
// page's listeners.
//
// Threads: main thread only. Replies may be sent from any thread; they come back here
// through post_to_main().
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "bridge/command_call.hpp"
#include "config/context.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/rules/request_gate.hpp"
#include "shell/shell_app.hpp"

namespace quorv::shell {

class MainWindow;

// The application's command handler: true when it took the call.
using CommandHandler = bool (*)(CommandCall&);
// Told of the files the page is handed (its open dialog's choice, a drop on the window).
using FilesOfferedHandler = void (*)(AppHandle&, std::span<const std::string>);

class PageBridge : public std::enable_shared_from_this<PageBridge> {
 public:
  PageBridge(std::shared_ptr<ShellApp> app, CommandHandler handler,
             FilesOfferedHandler files_offered, const config::AppContext& context);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Adds the page script and the message channel to `manager` (before the view exists).
  void install(WebKitUserContentManager* manager);
  void attach(MainWindow* window) { window_ = window; }

  // A new page was committed: earlier calls and listeners belong to the old one.
  void page_changed();

  void deliver_event(std::string_view event, const nlohmann::ordered_json& payload);
  // The page is being handed these files; the application may start work on them.
  void offer_files(std::span<const std::string> paths);

  // Listener registry of the current page (the event service).
  void add_listener(std::uint64_t id, std::string event) { listeners_[id] = std::move(event); }
  void remove_listener(std::uint64_t id) { listeners_.erase(id); }

  MainWindow* window() const { return window_; }
  ShellApp& app() { return *app_; }
  const config::AppContext& context() const { return context_; }

 private:
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  void handle_message(std::string_view json_text) noexcept;
  void route(CommandCall& call);
  // A reply made ready for the page on the thread that answered, so that checking and copying
  // a reply of megabytes does not hold the main thread: the settling function's arguments, or
  // the script form for a reply that is not UTF-8.
  struct Settlement {
    GVariantPtr arguments;
    std::string script;
    bool large = false;
  };
  static Settlement prepare_settlement(std::uint64_t id, Reply reply);

  ReplyChannel reply_channel(std::uint64_t id);
  void settle(std::uint64_t generation, const Settlement& settlement);

  std::shared_ptr<ShellApp> app_;
  CommandHandler handler_;
  FilesOfferedHandler files_offered_;
  const config::AppContext& context_;
  GObjectPtr<WebKitUserContentManager> manager_;
  MainWindow* window_ = nullptr;
  std::uint64_t generation_ = 0;
  std::map<std::uint64_t, std::string> listeners_;
  RequestGate gate_;
};

}  // namespace quorv::shell
