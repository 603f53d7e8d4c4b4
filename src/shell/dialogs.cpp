/*
 * Turns dialog requests into file choosers and delivers the choice either from a modal run or
 * through an async callback. Dialogs sends each service call to a Presenter: the native one builds
 * a GtkFileChooserNative, and the scripted one answers from its script without any window.
 * Blocking picks run through the DialogBlock. save_file hops to the main thread and drops its
 * callback if the window is gone, while open shows at once. Each async chooser lives in a heap
 * PendingDialog that its response-signal connection owns.
 */
#include "shell/dialogs.hpp"

#include <cctype>
#include <string>

#include "shell/gobject_ptr.hpp"
#include "shell/main_thread.hpp"
#include "shell/rules/dialog_request.hpp"
#include "shell/rules/request_gate.hpp"
#include "util/c_entry.hpp"

namespace quorv::shell {
namespace {

namespace fs = std::filesystem;
using Chooser = GObjectPtr<GtkFileChooserNative>;

// "png" -> "*.[pP][nN][gG]": GTK's patterns are case-sensitive, the filters are not meant to be.
std::string any_case_pattern(const std::string& ext) {
  // Letters become bracket pairs, lower case first, and anything else passes through unchanged, so
  // "mp4" gives "*.[mM][pP]4".
  std::string out = "*.";
  for (char c : ext) {
    // The value is cast to unsigned char because isalpha, tolower and toupper are undefined for
    // negative values other than EOF.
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
  // The constructor's full reference is adopted, so destroying the Chooser releases the dialog.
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
  // Both the list and each name are newly allocated. Each name is freed by its GCharPtr right
  // after being copied into a path, and the list nodes are freed afterwards.
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
  for (GSList* it = names; it != nullptr; it = it->next) {
    GCharPtr name(static_cast<char*>(it->data));
    out.emplace_back(name.get());
  }
  g_slist_free(names);
  return out;
}

// Keeps the chooser referenced and carries the callback from show_async until the response
// arrives.
struct PendingDialog {
  Chooser chooser;
  std::function<void(std::optional<ShellDialogs::Paths>)> done;
};

void on_dialog_response(GtkNativeDialog* d, gint response, gpointer data) {
  auto* p = static_cast<PendingDialog*>(data);
  std::optional<ShellDialogs::Paths> answer;
  // Cancel, close and any other non-accept response give an empty optional, and so does an accept
  // that names no file.
  if (response == GTK_RESPONSE_ACCEPT) {
    auto paths = chosen_paths(GTK_FILE_CHOOSER_NATIVE(d));
    if (!paths.empty()) answer = std::move(paths);
  }
  // The callback is moved out before the disconnect below, because that disconnect runs
  // free_pending_dialog and destroys p along with everything in it.
  auto done = std::move(p->done);
  // Our reference to the chooser goes only after its signal emission has ended.
  post_to_main([chooser = std::make_shared<Chooser>(std::move(p->chooser))] {});
  g_signal_handlers_disconnect_by_data(d, data);  // frees `p`
  // done runs last, after p has been freed, so it may open another dialog without touching this
  // one's state.
  if (done) done(std::move(answer));
}

void free_pending_dialog(gpointer data, GClosure*) {
  // Runs when the connection is removed: the unique_ptr deletes the PendingDialog together with
  // its callback and its chooser reference.
  std::unique_ptr<PendingDialog> reclaimed(static_cast<PendingDialog*>(data));
}

// Shows `chooser` without blocking; `done` gets the answer on the main thread. The chooser
// stays alive (owned by the pending response) until it answered.
void show_async(Chooser chooser, std::function<void(std::optional<ShellDialogs::Paths>)> done) {
  auto pending =
      std::make_unique<PendingDialog>(PendingDialog{std::move(chooser), std::move(done)});
  GtkNativeDialog* dialog = GTK_NATIVE_DIALOG(pending->chooser.get());
  // Ownership passes to the signal connection: release() hands over the raw pointer as user data,
  // and free_pending_dialog reclaims it. The chooser reference inside keeps the dialog alive while
  // it is shown.
  g_signal_connect_data(dialog, "response", G_CALLBACK(c_entry<&on_dialog_response>),
                        pending.release(), c_entry<&free_pending_dialog>, GConnectFlags{});
  gtk_native_dialog_show(dialog);
}

// Shows a built request and hands back the choice: the native chooser, or a test's script.
class Presenter {
 public:
  using Paths = ShellDialogs::Paths;
  using Done = ShellDialogs::OpenDone;

  virtual ~Presenter() = default;
  // Returns once the dialog has closed.
  virtual std::optional<Paths> run(const DialogRequest& request, GtkWindow* parent) = 0;
  // Returns at once; `done` runs from the main loop once the dialog has closed.
  virtual void show(const DialogRequest& request, GtkWindow* parent, Done done) = 0;
};

// Folder maps to select-folder with "_Select", Save maps to save with "_Save", and any other kind
// stays open with "_Open". Each optional field is applied only when it is set, and an unset title
// is passed as nullptr.
Chooser build_chooser(const DialogRequest& r, GtkWindow* parent) {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = "_Open";
  if (r.kind == DialogKind::Folder) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    accept = "_Select";
  } else if (r.kind == DialogKind::Save) {
    action = GTK_FILE_CHOOSER_ACTION_SAVE;
    accept = "_Save";
  }
  auto c = new_chooser(parent, action, r.title ? r.title->c_str() : nullptr, accept);
  auto* chooser = GTK_FILE_CHOOSER(c.get());
  if (r.multiple) gtk_file_chooser_set_select_multiple(chooser, TRUE);
  if (r.confirm_overwrite) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (r.suggested_name) gtk_file_chooser_set_current_name(chooser, r.suggested_name->c_str());
  if (r.folder) gtk_file_chooser_set_current_folder(chooser, r.folder->c_str());
  add_filters(c.get(), r.filters);
  return c;
}

class NativePresenter final : public Presenter {
 public:
  std::optional<Paths> run(const DialogRequest& request, GtkWindow* parent) override {
    auto c = build_chooser(request, parent);
    // This spins a nested loop until the dialog answers, so run() returns only after the user has
    // closed it.
    const int response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(c.get()));
    if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
    auto paths = chosen_paths(c.get());
    // An accepted dialog with no files counts as no answer, the same rule the async response
    // handler keeps.
    if (paths.empty()) return std::nullopt;
    return paths;
  }

  void show(const DialogRequest& request, GtkWindow* parent, Done done) override {
    show_async(build_chooser(request, parent), std::move(done));
  }
};

class ScriptedPresenter final : public Presenter {
 public:
  explicit ScriptedPresenter(ScriptedDialogs answers) : answers_(std::move(answers)) {}

  std::optional<Paths> run(const DialogRequest& request, GtkWindow*) override {
    // No window is involved, so the parent is ignored and the script's answer for this request
    // returns immediately.
    return answers_.answer(request);
  }

  void show(const DialogRequest& request, GtkWindow*, Done done) override {
    // Answered from the loop, as a real dialog is, never inside the caller.
    post_to_main([done = std::move(done), answer = answers_.answer(request)]() mutable {
      done(std::move(answer));
    });
  }

 private:
  ScriptedDialogs answers_;
};

// Keeps only the first path; a missing answer and an empty list both give nullopt.
std::optional<fs::path> first(std::optional<ShellDialogs::Paths> paths) {
  if (!paths || paths->empty()) return std::nullopt;
  return std::move(paths->front());
}

class Dialogs final : public ShellDialogs {
 public:
  Dialogs(ParentWindow parent, std::shared_ptr<DialogBlock> block,
          std::unique_ptr<Presenter> presenter)
      : parent_(std::move(parent)), block_(std::move(block)), presenter_(std::move(presenter)) {}

  std::optional<Paths> pick_files(const std::vector<DialogFilter>& filters) override {
    return run_blocking(files_request(filters));
  }

  std::optional<fs::path> pick_folder() override { return first(run_blocking(folder_request())); }

  void save_file(SaveDialogRequest request, SaveDialogCallback done) override {
    // The request is built on the caller's thread, and showing it waits for the main thread. The
    // lambda captures this, so the Dialogs object has to outlive the posted work.
    post_to_main(
        [this, request = save_request(std::move(request)), done = std::move(done)]() mutable {
          GtkWindow* parent = parent_();
          if (parent == nullptr) return;  // the window is gone: drop `done` unanswered
          // The path list is narrowed to a single path before the save callback sees it.
          presenter_->show(request, parent, [done = std::move(done)](std::optional<Paths> answer) {
            done(first(std::move(answer)));
          });
        });
  }

  void open(const OpenDialogOptions& options, OpenDone done) override {
    // Unlike save_file, this neither checks the parent nor holds the page; done receives the full
    // path list.
    presenter_->show(open_request(options), parent_(), std::move(done));
  }

 private:
  // The presenter call is handed to the block as a lambda that captures by reference, and whatever
  // block_->run returns is passed back.
  std::optional<Paths> run_blocking(const DialogRequest& request) {
    // The page's requests wait until it closes.
    return block_->run([&] { return presenter_->run(request, parent_()); });
  }

  ParentWindow parent_;
  std::shared_ptr<DialogBlock> block_;
  // This is the only member that differs between the native and scripted services.
  std::unique_ptr<Presenter> presenter_;
};

}  // namespace

std::unique_ptr<ShellDialogs> make_native_dialogs(ParentWindow parent,
                                                  std::shared_ptr<DialogBlock> block) {
  return std::make_unique<Dialogs>(std::move(parent), std::move(block),
                                   std::make_unique<NativePresenter>());
}

std::unique_ptr<ShellDialogs> make_scripted_dialogs(ParentWindow parent,
                                                    std::shared_ptr<DialogBlock> block,
                                                    ScriptedDialogs answers) {
  // This is the same Dialogs as the native one; only the presenter changes, so the script decides
  // each answer.
  return std::make_unique<Dialogs>(std::move(parent), std::move(block),
                                   std::make_unique<ScriptedPresenter>(std::move(answers)));
}

}  // namespace quorv::shell
