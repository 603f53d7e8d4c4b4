#include "shell/dialogs.hpp"

#include <cctype>
#include <string>
#include <thread>

#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/rules/request_gate.hpp"
#include "util/c_entry.hpp"

namespace quorv::shell {
namespace {

namespace fs = std::filesystem;
using Chooser = GObjectPtr<GtkFileChooserNative>;

// "png" -> "*.[pP][nN][gG]": GTK's patterns are case-sensitive, the filters are not meant to be.
std::string any_case_pattern(const std::string& ext) {
  std::string out = "*.";
  for (char c : ext) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

Chooser new_chooser(GtkWindow* parent, GtkFileChooserAction action, const char* title,
                    const char* accept) {
  return Chooser::adopt(gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel"));
}

void add_filters(GtkFileChooserNative* chooser, const std::vector<DialogFilter>& filters) {
  for (const DialogFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser sinks it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }
}

ShellDialogs::Paths chosen_paths(GtkFileChooserNative* chooser) {
  ShellDialogs::Paths out;
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
  for (GSList* it = names; it != nullptr; it = it->next) {
    GCharPtr name(static_cast<char*>(it->data));
    out.emplace_back(name.get());
  }
  g_slist_free(names);
  return out;
}

std::optional<ShellDialogs::Paths> run_blocking(GtkFileChooserNative* chooser) {
  int response = GTK_RESPONSE_CANCEL;
  {
    const BlockingDialogScope blocking;  // the page's requests wait until it closes
    response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
  }
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  auto paths = chosen_paths(chooser);
  if (paths.empty()) return std::nullopt;
  return paths;
}

struct PendingDialog {
  Chooser chooser;
  std::function<void(std::optional<ShellDialogs::Paths>)> done;
};

void on_dialog_response(GtkNativeDialog* d, gint response, gpointer data) {
  auto* p = static_cast<PendingDialog*>(data);
  std::optional<ShellDialogs::Paths> answer;
  if (response == GTK_RESPONSE_ACCEPT) {
    auto paths = chosen_paths(GTK_FILE_CHOOSER_NATIVE(d));
    if (!paths.empty()) answer = std::move(paths);
  }
  auto done = std::move(p->done);
  // Our reference to the chooser goes only after its signal emission has ended.
  post_to_main([chooser = std::make_shared<Chooser>(std::move(p->chooser))] {});
  g_signal_handlers_disconnect_by_data(d, data);  // frees `p`
  if (done) done(std::move(answer));
}

void free_pending_dialog(gpointer data, GClosure*) {
  std::unique_ptr<PendingDialog> reclaimed(static_cast<PendingDialog*>(data));
}

// Shows `chooser` without blocking; `done` gets the answer on the main thread. The chooser
// stays alive (owned by the pending response) until it answered.
void show_async(Chooser chooser, std::function<void(std::optional<ShellDialogs::Paths>)> done) {
  auto pending =
      std::make_unique<PendingDialog>(PendingDialog{std::move(chooser), std::move(done)});
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->chooser.get());
  g_signal_connect_data(dialog, "response", G_CALLBACK(c_entry<&on_dialog_response>),
                        pending.release(), c_entry<&free_pending_dialog>, GConnectFlags{});
  gtk_native_dialog_show(dialog);
}

class NativeDialogs final : public ShellDialogs {
 public:
  explicit NativeDialogs(ParentWindow parent) : parent_(std::move(parent)) {}

  std::optional<Paths> pick_files(const std::vector<DialogFilter>& filters) override {
    auto c = new_chooser(parent_(), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, "_Open");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(c.get()), TRUE);
    add_filters(c.get(), filters);
    return run_blocking(c.get());
  }

  std::optional<fs::path> pick_folder() override {
    auto c = new_chooser(parent_(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, "_Select");
    auto paths = run_blocking(c.get());
    if (!paths) return std::nullopt;
    return paths->front();
  }

  void save_file(SaveDialogRequest request, SaveDialogCallback done) override {
    post_to_main([this, request = std::move(request), done = std::move(done)]() mutable {
      GtkWindow* parent = parent_();
      if (parent == nullptr) return;  // the window is gone: drop `done` unanswered
      auto c = new_chooser(parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, "_Save");
      gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(c.get()), TRUE);
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(c.get()), request.default_name.c_str());
      add_filters(c.get(), request.filters);
      show_async(std::move(c), [done = std::move(done)](std::optional<Paths> answer) mutable {
        std::optional<fs::path> path;
        if (answer) path = answer->front();
        // The callback may block on a channel: never on the main thread.
        std::thread([done = std::move(done), path = std::move(path)] { done(path); }).detach();
      });
    });
  }

  void open(const OpenDialogOptions& options, OpenDone done) override {
    const auto action =
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto c = new_chooser(parent_(), action, options.title ? options.title->c_str() : nullptr,
                         options.directory ? "_Select" : "_Open");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(c.get()), options.multiple);
    if (options.default_path) {
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(c.get()), options.default_path->c_str());
    }
    add_filters(c.get(), options.filters);
    show_async(std::move(c), std::move(done));
  }

 private:
  ParentWindow parent_;
};

class ScriptedDialogService final : public ShellDialogs {
 public:
  explicit ScriptedDialogService(ScriptedDialogs answers) : answers_(std::move(answers)) {}

  std::optional<Paths> pick_files(const std::vector<DialogFilter>&) override {
    return answers_.next_files();
  }
  std::optional<fs::path> pick_folder() override { return answers_.next_folder(); }

  void save_file(SaveDialogRequest, SaveDialogCallback done) override {
    std::thread([done = std::move(done), path = answers_.next_save()] { done(path); }).detach();
  }

  void open(const OpenDialogOptions& options, OpenDone done) override {
    std::optional<Paths> answer;
    if (options.directory) {
      if (auto folder = answers_.next_folder()) answer = Paths{*folder};
    } else {
      answer = answers_.next_files();
    }
    // Answer from the loop, as a real dialog would, never inside the caller.
    post_to_main([done = std::move(done), answer = std::move(answer)]() mutable {
      done(std::move(answer));
    });
  }

 private:
  ScriptedDialogs answers_;
};

}  // namespace

std::unique_ptr<ShellDialogs> make_native_dialogs(ParentWindow parent) {
  return std::make_unique<NativeDialogs>(std::move(parent));
}

std::unique_ptr<ShellDialogs> make_scripted_dialogs(ScriptedDialogs answers) {
  return std::make_unique<ScriptedDialogService>(std::move(answers));
}

}  // namespace quorv::shell
