/*
 * Builds the main GTK window and its WebKit view, and connects GTK and WebKit signals to static
 * handlers that recover the MainWindow from their user data. The window stays hidden until the
 * page finishes loading or a fallback timer fires. External file drops are taken before the web
 * view sees them: drag-drop records the position and asks for the URI list, and drag-data-received
 * turns that list into local paths. Those paths go to the bridge as an offer and a "file-drop"
 * event. When the web process ends, PageRestarts chooses between reloading and a notice with a
 * try-again button. Once on_destroy sets closed_, the page-facing calls do nothing.
 */
#include "shell/window.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "shell/page_bridge.hpp"
#include "shell/rules/origin.hpp"
#include "util/c_entry.hpp"
#include "util/debug_text.hpp"
#include "util/fs.hpp"
#include "util/log.hpp"

namespace quorv::shell {
namespace {

GdkAtom uri_list_atom() {
  return gdk_atom_intern_static_string("text/uri-list");
}

// Files dragged in from another program (the file manager); drags inside the page stay the
// page's own business.
bool is_external_file_drag(GdkDragContext* context) {
  // A drag with a source widget began inside this process (the page's own drags), so it is left to
  // WebKit. Only drags from other programs that offer text/uri-list are taken.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  return g_list_find(gdk_drag_context_list_targets(context), uri_list_atom()) != nullptr;
}

struct DroppedFiles {
  std::vector<std::string> paths;
  // Paths that cannot travel as text (not valid UTF-8), in the debug notation: the page only
  // reports them, since any text it could use would name another file.
  std::vector<std::string> refused;
};

// Non-file URIs and files on non-local hosts are skipped without notice. Local paths that
// page_path_text rejects go to refused in debug notation. For example, one remote URI plus one
// path that is not UTF-8 gives empty paths and one refused entry.
DroppedFiles local_paths(GtkSelectionData* data) {
  DroppedFiles files;
  // The list may be null when the data carries no URIs; the loop condition covers that.
  GStrvPtr uris(gtk_selection_data_get_uris(data));
  for (char** it = uris.get(); it != nullptr && *it != nullptr; ++it) {
    char* host = nullptr;
    GCharPtr path(g_filename_from_uri(*it, &host, nullptr));
    // g_filename_from_uri hands back the host as a new string or null. host_owner frees it on
    // every path, including the continue.
    GCharPtr host_owner(host);
    if (!path || !is_local_file_host(host)) continue;
    if (auto text = page_path_text(path.get())) {
      files.paths.push_back(std::move(*text));
    } else {
      log_target("quorv_desktop::shell")->warn("refused a dropped file: {}", text.error());
      files.refused.push_back(debug_quote(path.get()));
    }
  }
  return files;
}

GObjectPtr<WebKitSettings> page_settings(const config::WindowConfig& w) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  // Developer extras follow the window configuration. Pages cannot open windows on their own or
  // reach other files from file URLs, and console messages stay off stdout.
  g_object_set(settings.get(), "enable-javascript", TRUE, "enable-developer-extras",
               w.devtools ? TRUE : FALSE, "javascript-can-open-windows-automatically", FALSE,
               "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
               FALSE, "enable-write-console-messages-to-stdout", FALSE, nullptr);
  // The page is a flat interface with one 2D canvas, which the web process draws at full rate
  // on the processor. Composited through GL instead, every frame also waits on the GL driver;
  // with a software one (no GPU, a virtual or remote display) frames then stall for up to
  // seconds, and clicks wait for them, whenever the program's own work keeps the cores busy.
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed or killed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "over its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "ended on request";
  }
  // Reached only for a value outside the three handled reasons, as the switch has no default.
  return "unknown reason";
}

GtkWidget* notice_label(const std::string& markup) {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), markup.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // Lines wrap at about 48 characters, so longer messages become several centred lines.
  gtk_label_set_max_width_chars(GTK_LABEL(label), 48);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  return label;
}

}  // namespace

MainWindow::MainWindow(Key, WindowSetup setup)
    : setup_(std::move(setup)), label_(setup_.context->config.main_window.label) {}

Result<std::unique_ptr<MainWindow>> MainWindow::create(WindowSetup setup) {
  // Key is private, so only create() constructs a window. build() may leave either widget empty;
  // that is checked before any signal is connected, so no handler sees a half-built window.
  auto w = std::make_unique<MainWindow>(Key{}, std::move(setup));
  w->build();
  if (!w->window_ || !w->view_) return fail("the window or its web view could not be created");
  w->connect_signals();
  return w;
}

// The GObjects are held by reference counts and may outlive this object. The timer and every
// handler connected with this as data are removed so none of them calls into a destroyed
// MainWindow.
MainWindow::~MainWindow() {
  if (reveal_timer_ != 0) g_source_remove(reveal_timer_);
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (window_) g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (try_again_ != nullptr) g_signal_handlers_disconnect_by_data(try_again_, this);
}

void MainWindow::build() {
  const config::AppContext& ctx = *setup_.context;
  const config::WindowConfig& cfg = ctx.config.main_window;

  // ref_sink takes the floating reference, so window_ owns the toplevel.
  window_ = GObjectPtr<GtkWindow>::ref_sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  GtkWindow* win = window_.get();
  gtk_window_set_title(win, std::string(cfg.title).c_str());
  gtk_window_set_default_size(win, cfg.width, cfg.height);
  GdkGeometry hints{};
  hints.min_width = cfg.min_width;
  hints.min_height = cfg.min_height;
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (cfg.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(win, cfg.resizable);
  gtk_window_set_decorated(win, cfg.decorations);

  const config::WindowIcon& icon = ctx.default_icon;
  // The icon is used only when its buffer is exactly width × height × 4 bytes. A 32×32 icon, for
  // example, needs 4096 bytes; any other size leaves the window without an icon.
  if (icon.width > 0 && icon.rgba.size() == static_cast<size_t>(icon.width * icon.height * 4)) {
    // The bytes are not copied, so the pixbuf reads the context's icon buffer directly, and that
    // buffer must stay alive as long as the icon is in use.
    GBytesPtr bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
    gtk_window_set_icon(win, pixbuf.get());
  }

  auto settings = page_settings(cfg);
  // The view uses the shared web context and content manager, so the schemes and the bridge's
  // script handlers set up on them apply to it.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup_.web_context, "user-content-manager",
                   setup_.content_manager, "settings", settings.get(),
                   "is-controlled-by-automation", setup_.automation ? TRUE : FALSE, nullptr));
  view_ = GObjectPtr<WebKitWebView>::ref_sink(WEBKIT_WEB_VIEW(view));
  if (cfg.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &clear);
  }
  gtk_container_add(GTK_CONTAINER(win), view);
}

void MainWindow::connect_signals() {
  // this is the user data that each handler casts back, and it is what the destructor disconnects
  // by.
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(c_entry<&on_destroy>), this);
  GtkWidget* view = GTK_WIDGET(view_.get());
  g_signal_connect(view, "decide-policy", G_CALLBACK(c_entry<&on_decide_policy>), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(c_entry<&on_load_changed>), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(c_entry<&on_button_press>), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(c_entry<&on_web_process_terminated>),
                   this);
  // Without file_drop the drop handlers are not connected, and drags reach the web view as usual.
  if (setup_.context->config.main_window.file_drop) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(c_entry<&on_drag_motion>), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(c_entry<&on_drag_drop>), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(c_entry<&on_drag_leave>), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(c_entry<&on_drag_data>), this);
  }
}

void MainWindow::show() {
  // Loading starts while the window is still hidden; only reveal() shows its widgets. The timer id
  // is kept so reveal() and the destructor can remove it, and 0 means none is pending.
  load_start_page();
  // The window appears once the page has loaded, with its splash in the static page, instead of
  // as an empty window while the web process starts and reads the page; should the page never
  // finish, it appears all the same.
  reveal_timer_ = g_timeout_add(kRevealFallbackMs, c_entry<&on_reveal_fallback>, this);
}

void MainWindow::load_start_page() {
  // The start address is kAppOrigin, "/", then the configured start page; a start page of
  // "index.html" gives the origin followed by "/index.html".
  const std::string start =
      std::string(kAppOrigin) + "/" + std::string(setup_.context->config.main_window.start_page);
  webkit_web_view_load_uri(view_.get(), start.c_str());
}

void MainWindow::show_page_ended_notice() {
  // A further ended process while the notice is up changes nothing.
  if (notice_shown_) return;
  if (!ended_notice_) build_page_ended_notice();
  // The view stays alive (view_ holds it) for the next try.
  gtk_container_remove(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  gtk_container_add(GTK_CONTAINER(window_.get()), ended_notice_.get());
  gtk_widget_show_all(ended_notice_.get());
  // Focus goes to the button so the keyboard can activate it.
  gtk_widget_grab_focus(try_again_);
  notice_shown_ = true;
}

void MainWindow::build_page_ended_notice() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  ended_notice_ = GObjectPtr<GtkWidget>::ref_sink(box);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(box), 24);
  // The numbers in the message come from PageRestarts, so the text states the limit that led to
  // it.
  const std::string times = std::to_string(PageRestarts::kEndsToGiveUp);
  const std::string seconds = std::to_string(PageRestarts::kPeriod.count());
  gtk_box_pack_start(GTK_BOX(box), notice_label("<big><b>界面多次意外退出</b></big>"), FALSE, FALSE,
                     0);
  gtk_box_pack_start(GTK_BOX(box),
                     notice_label("显示界面的进程在 " + seconds + " 秒内意外退出了 " + times +
                                  " 次，可能是内存不足。为免反复重启，已停止自动重新加载。"),
                     FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), notice_label("已保存的抠图结果不受影响，仍在输出文件夹中。"),
                     FALSE, FALSE, 0);
  try_again_ = gtk_button_new_with_label("重新加载界面");
  gtk_widget_set_halign(try_again_, GTK_ALIGN_CENTER);
  // This handler is removed in the destructor through try_again_.
  g_signal_connect(try_again_, "clicked", G_CALLBACK(c_entry<&on_try_again>), this);
  gtk_box_pack_start(GTK_BOX(box), try_again_, FALSE, FALSE, 12);
}

void MainWindow::show_page_again() {
  // Does nothing unless the notice is showing, so a click with the view already back has no
  // effect.
  if (!notice_shown_) return;
  notice_shown_ = false;
  gtk_container_remove(GTK_CONTAINER(window_.get()), ended_notice_.get());
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  gtk_widget_show(GTK_WIDGET(view_.get()));
  gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
  // The view comes back empty of a live page, so the start page is loaded again.
  load_start_page();
}

void MainWindow::reveal(const char* why) {
  // Reveals at most once, and never after the window has closed.
  if (revealed_ || closed_) return;
  revealed_ = true;
  if (reveal_timer_ != 0) {
    g_source_remove(reveal_timer_);
    reveal_timer_ = 0;
  }
  log_target("quorv_desktop::shell")->debug("the window shows its page ({})", why);
  gtk_widget_show_all(GTK_WIDGET(window_.get()));
  gtk_window_present(window_.get());
}

gboolean MainWindow::on_reveal_fallback(gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // Cleared first because returning G_SOURCE_REMOVE removes this source; reveal() must not remove
  // it a second time.
  w->reveal_timer_ = 0;
  w->reveal("not loaded in time");
  return G_SOURCE_REMOVE;
}

std::string MainWindow::title() const {
  const char* t = gtk_window_get_title(window_.get());
  return t != nullptr ? t : "";
}

bool MainWindow::page_is_embedded() const {
  // Before the first load the URI is null, which counts as not embedded.
  const char* uri = webkit_web_view_get_uri(view_.get());
  return uri != nullptr && is_app_url(uri);
}

void MainWindow::evaluate(const std::string& script) {
  if (closed_) return;
  // Passes no cancellable and no callback, so the script's result or error is never seen.
  webkit_web_view_evaluate_javascript(view_.get(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void MainWindow::call_function(std::string_view body, GVariant* arguments) {
  // WebKit reads the arguments without taking them: a floating reference left to it would
  // never be released, and every reply's text with it.
  GVariant* held = g_variant_ref_sink(arguments);
  if (!closed_) {
    webkit_web_view_call_async_javascript_function(view_.get(), body.data(),
                                                   static_cast<gssize>(body.size()), held, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }
  g_variant_unref(held);
}

void MainWindow::start_dragging() {
  // Button 0 means no press has been recorded yet. begin_move_drag needs the button, root position
  // and time of a real press, so the page's drag request is ignored until the view has had a
  // click.
  if (closed_ || last_press_.button == 0) return;
  gtk_window_begin_move_drag(window_.get(), static_cast<gint>(last_press_.button),
                             static_cast<gint>(last_press_.x_root),
                             static_cast<gint>(last_press_.y_root), last_press_.time);
}

void MainWindow::toggle_maximize() {
  if (closed_) return;
  if (gtk_window_is_maximized(window_.get())) {
    gtk_window_unmaximize(window_.get());
  } else {
    gtk_window_maximize(window_.get());
  }
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // closed_ is set before on_closed, which in Shell::run clears the dialog parent slot and quits
  // the loop.
  w->closed_ = true;
  if (w->setup_.on_closed) w->setup_.on_closed();
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer) {
  // Response decisions fall through to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // New-window requests are always refused. Navigations go ahead only when navigation_allowed
  // accepts the URI, and a null URI is refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
      navigation_allowed(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  log_target("quorv_desktop::shell")->warn("refused navigation to {}", uri != nullptr ? uri : "");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // At commit the view holds a new document, so the bridge is told the page changed.
  if (event == WEBKIT_LOAD_COMMITTED) w->setup_.bridge->page_changed();
  // Finished also after a failed load: the window then shows what the view holds.
  if (event == WEBKIT_LOAD_FINISHED) w->reveal("loaded");
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // Recorded for start_dragging; returning FALSE lets the click reach the page too.
  w->last_press_ = {event->button, event->x_root, event->y_root, event->time};
  return FALSE;  // the page still gets the click
}

gboolean MainWindow::on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time,
                                    gpointer) {
  if (!is_external_file_drag(context)) return FALSE;
  // External file drags are answered with a copy action.
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;  // the web view never sees the drag
}

gboolean MainWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                  guint time, gpointer self) {
  if (!is_external_file_drag(context)) return FALSE;
  auto* w = static_cast<MainWindow*>(self);
  // awaiting_drop_ marks the data that arrives next as the answer to this drop. The drop position
  // is kept here because the data handler does not use its own coordinates.
  w->awaiting_drop_ = true;
  w->drop_x_ = x;
  w->drop_y_ = y;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void MainWindow::on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  // Stopping the emission keeps the view from seeing the leave of a drag it never saw enter.
  if (is_external_file_drag(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

void MainWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                              GtkSelectionData* data, guint, guint time, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // Data that on_drag_drop did not request is left to the view's other handlers.
  if (!w->awaiting_drop_) return;
  w->awaiting_drop_ = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const DroppedFiles files = local_paths(data);
  // The drop counts as successful only when at least one path was accepted. With only refused
  // paths the event still goes out so the page can report them: one refused path gives a failed
  // finish and an event with empty paths and one refused entry.
  gtk_drag_finish(context, !files.paths.empty(), FALSE, time);
  if (files.paths.empty() && files.refused.empty()) return;
  nlohmann::ordered_json payload = {{"paths", files.paths},
                                    {"position", {{"x", w->drop_x_}, {"y", w->drop_y_}}}};
  if (!files.refused.empty()) payload["refused"] = files.refused;
  // The paths are offered to the bridge before the page hears of the drop.
  w->setup_.bridge->offer_files(files.paths);
  w->setup_.bridge->deliver_event(kFileDropEvent, payload);
}

void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // An end after the window has closed needs neither a reload nor a notice.
  if (w->closed_) return;
  // The dead page's calls still in flight are answered into nothing, not into the next page.
  w->setup_.bridge->page_changed();
  w->reveal("web process ended");
  auto log = log_target("quorv_desktop::shell");
  // PageRestarts compares this end with earlier ones and answers reload until kEndsToGiveUp ends
  // fall within kPeriod.
  if (w->restarts_.ended(PageRestarts::Clock::now()) == PageRestarts::Answer::reload) {
    log->error("the page's web process ended ({}); loading the page again",
               termination_text(reason));
    w->load_start_page();
    return;
  }
  w->show_page_ended_notice();
  log->error(
      "the page's web process ended ({}), {} times within {} s: the window shows a message "
      "instead of loading the page again",
      termination_text(reason), PageRestarts::kEndsToGiveUp, PageRestarts::kPeriod.count());
}

void MainWindow::on_try_again(GtkButton*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  log_target("quorv_desktop::shell")->info("loading the page again, as the user asked");
  // restarts_ is told to forget before the view comes back and the page is loaded again.
  w->restarts_.forget();
  w->show_page_again();
}

}  // namespace quorv::shell
