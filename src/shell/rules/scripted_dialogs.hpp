// Scripted dialog answers for tests that drive the real program: when the environment
// variable QUORV_TEST_DIALOG_ANSWERS names a JSON file, no dialog is shown and each dialog
// takes the next answer of its queue instead:
//
//   {"pick_files": [["/a.png", "/b.jpg"], null],   // open dialog for files; null = cancel
//    "pick_folder": ["/out", null],                // folder dialog
//    "save_file": ["/tmp/x.png", null]}            // save dialog
//
// An empty queue answers "cancelled". The script replaces only the user's choice: the dialog
// service builds each request as for the native dialog, and when QUORV_TEST_DIALOG_REQUESTS
// names a file, each request is appended to it as one JSON line (request_record) before its
// answer is taken.
//
// Threads: any (the queues and the record are locked).
#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/rules/dialog_request.hpp"
#include "util/result.hpp"

namespace quorv::shell {

inline constexpr const char* kDialogAnswersVar = "QUORV_TEST_DIALOG_ANSWERS";
inline constexpr const char* kDialogRequestsVar = "QUORV_TEST_DIALOG_REQUESTS";

class ScriptedDialogs {
 public:
  using Paths = std::vector<std::filesystem::path>;

  static Result<ScriptedDialogs> parse(std::string_view json_text);
  static Result<ScriptedDialogs> load(const std::filesystem::path& file);

  ScriptedDialogs() = default;
  ScriptedDialogs(ScriptedDialogs&& other) noexcept;
  ScriptedDialogs& operator=(ScriptedDialogs&&) = delete;

  std::optional<Paths> next_files();
  std::optional<std::filesystem::path> next_folder();
  std::optional<std::filesystem::path> next_save();

  // Appends every request that answer() takes to `file` (created when missing).
  Result<void> record_requests_to(const std::filesystem::path& file);

  // Records `request`, then answers it from the queue of its kind: files, a folder (one path)
  // or a save path (one path).
  std::optional<Paths> answer(const DialogRequest& request);

 private:
  std::mutex mu_;
  std::ofstream record_;
  std::deque<std::optional<Paths>> files_;
  std::deque<std::optional<std::filesystem::path>> folders_;
  std::deque<std::optional<std::filesystem::path>> saves_;
};

}  // namespace quorv::shell
