#include "shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "shell/automation.hpp"
#include "shell/dialogs.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/schemes.hpp"
#include "shell/shell_app.hpp"
#include "shell/window.hpp"
#include "util/log.hpp"

namespace quorv::shell {
namespace {

struct MainLoopDeleter {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using MainLoop = std::unique_ptr<GMainLoop, MainLoopDeleter>;

// Which window dialogs are parented to: set when it exists, cleared when it closes. Shared,
// because a task may still ask for a save dialog while the loop is ending.
using WindowSlot = std::shared_ptr<const MainWindow*>;

Result<std::unique_ptr<ShellDialogs>> make_dialogs(WindowSlot window,
                                                   std::shared_ptr<DialogBlock> block) {
  ParentWindow parent = [window] { return *window ? (*window)->gtk_window() : nullptr; };
  if (const char* script = std::getenv(kDialogAnswersVar); script != nullptr && *script != '\0') {
    auto answers = ScriptedDialogs::load(script);
    if (!answers) return fail(answers.error());
    if (const char* record = std::getenv(kDialogRequestsVar); record && *record != '\0') {
      if (auto recording = answers->record_requests_to(record); !recording) {
        return fail(recording.error());
      }
    }
    log_target("quorv_desktop::shell")->info("dialogs answered from {}", script);
    return make_scripted_dialogs(parent, std::move(block), std::move(*answers));
  }
  return make_native_dialogs(parent, std::move(block));
}

// The page's local storage (the interface's saved settings) lives in the application's own
// data folder, beside the models, rather than in WebKit's default folder named after the
// program; caches go to the application's cache folder.
GObjectPtr<WebKitWebContext> make_web_context(ShellApp& app) {
  auto data = app.app_data_dir();
  auto cache = app.app_cache_dir();
  if (!data || !cache) {
    log_target("quorv_desktop::shell")
        ->warn("no data folder for the web view ({}): WebKit's default is used",
               data ? cache.error() : data.error());
    return GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
  }
  auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data->c_str(), "base-cache-directory", cache->c_str(), nullptr));
  return GObjectPtr<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace

Result<int> Shell::run(config::AppContext context) {
  const std::string product(context.config.product_name);
  g_set_prgname(std::string(context.package.package_name).c_str());
  g_set_application_name(product.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("error while running the application: cannot open the display");
  }

  auto window_slot = std::make_shared<const MainWindow*>(nullptr);
  auto dialog_block = std::make_shared<DialogBlock>();
  auto dialogs = make_dialogs(window_slot, dialog_block);
  if (!dialogs) return fail("error while running the application: " + dialogs.error());
  auto app =
      std::make_shared<ShellApp>(std::move(*dialogs), std::move(dialog_block), options_.commands);

  auto web_context = make_web_context(*app);
  // The page is one embedded document that never navigates and loads each run's pictures
  // once; a browser's memory cache would only keep decoded pictures of views that are gone.
  webkit_web_context_set_cache_model(web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_schemes(web_context.get(), context, *app);
  auto manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto bridge = std::make_shared<PageBridge>(app, handler_, files_offered_, context);
  bridge->install(manager.get());
  app->set_bridge(bridge);

  MainLoop loop(g_main_loop_new(nullptr, FALSE));
  auto window = MainWindow::create({.context = &context,
                                    .web_context = web_context.get(),
                                    .content_manager = manager.get(),
                                    .bridge = bridge.get(),
                                    .automation = options_.automation,
                                    .on_closed = [&loop, window_slot] {
                                      *window_slot = nullptr;
                                      g_main_loop_quit(loop.get());
                                    }});
  if (!window) return fail("Failed to setup app: " + window.error());
  *window_slot = window->get();
  bridge->attach(window->get());
  std::unique_ptr<Automation> automation;
  if (options_.automation) automation = Automation::enable(web_context.get(), **window, context);

  (*window)->show();
  g_main_loop_run(loop.get());
  return 0;
}

}  // namespace quorv::shell
