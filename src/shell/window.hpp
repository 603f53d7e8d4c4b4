// The window "main" and its web view, made from the window configuration: size, centring,
// empty title, icon, the navigation rule (only the embedded page), native file drop (files
// from the file manager become the page's "file-drop" event) and window dragging. When the
// page's web process ends, the page is loaded again, or, if it keeps ending, the window shows
// a message in its place with a button to try again.
//
// Threads: main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "config/context.hpp"
#include "shell/gobject_ptr.hpp"
#include "shell/rules/page_restarts.hpp"
#include "util/result.hpp"

namespace quorv::shell {

class PageBridge;

inline constexpr std::string_view kFileDropEvent = "file-drop";

struct WindowSetup {
  const config::AppContext* context = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  PageBridge* bridge = nullptr;
  bool automation = false;
  std::function<void()> on_closed;
};

class MainWindow {
  struct Key {
    explicit Key() = default;
  };

 public:
  static Result<std::unique_ptr<MainWindow>> create(WindowSetup setup);
  MainWindow(Key, WindowSetup setup);  // through create()
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Loads the start page of the embedded interface; the window shows once the page has loaded
  // (or after kRevealFallbackMs at the latest).
  void show();

  WebKitWebView* web_view() const { return view_.get(); }
  // nullptr once the window has been closed.
  GtkWindow* gtk_window() const { return closed_ ? nullptr : window_.get(); }
  std::string_view label() const { return label_; }
  std::string title() const;

  // Whether the view currently shows the embedded page (the bridge's origin rule).
  bool page_is_embedded() const;
  void evaluate(const std::string& script);
  // Calls the function `body` in the page with `arguments` (an a{sv} dictionary, consumed if
  // floating); the body stays the same text from call to call, the values do not.
  void call_function(std::string_view body, GVariant* arguments);
  void start_dragging();
  void toggle_maximize();

 private:
  void build();
  void connect_signals();
  void reveal(const char* why);
  void load_start_page();
  // Puts the message of a page that keeps ending in the view's place, and back.
  void show_page_ended_notice();
  void build_page_ended_notice();
  void show_page_again();

  static constexpr guint kRevealFallbackMs = 8000;
  static gboolean on_reveal_fallback(gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                           gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static void on_try_again(GtkButton*, gpointer self);

  WindowSetup setup_;
  std::string label_;
  GObjectPtr<GtkWindow> window_;
  GObjectPtr<WebKitWebView> view_;
  bool closed_ = false;
  bool revealed_ = false;
  guint reveal_timer_ = 0;
  PageRestarts restarts_;
  // Shown in the view's place while the page is given up; built once, kept for a next time.
  GObjectPtr<GtkWidget> ended_notice_;
  GtkWidget* try_again_ = nullptr;  // its button, owned by it
  bool notice_shown_ = false;

  struct Press {
    guint button = 0;
    double x_root = 0;
    double y_root = 0;
    guint32 time = 0;
  } last_press_;

  bool awaiting_drop_ = false;
  int drop_x_ = 0;
  int drop_y_ = 0;
};

}  // namespace quorv::shell
