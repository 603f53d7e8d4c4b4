// Scripted dialog answers for tests that drive the real program: when the environment
// variable QUORV_TEST_DIALOG_ANSWERS names a JSON file, no dialog is shown and each dialog
// takes the next answer of its queue instead:
//
//   {"pick_files": [["/a.png", "/b.jpg"], null],   // open dialog for files; null = cancel
//    "pick_folder": ["/out", null],                // folder dialog
//    "save_file": ["/tmp/x.png", null]}            // save dialog
//
// An empty queue answers "cancelled".
//
// Threads: any (the queues are locked).
#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace quorv::shell {

inline constexpr const char* kDialogAnswersVar = "QUORV_TEST_DIALOG_ANSWERS";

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

 private:
  std::mutex mu_;
  std::deque<std::optional<Paths>> files_;
  std::deque<std::optional<std::filesystem::path>> folders_;
  std::deque<std::optional<std::filesystem::path>> saves_;
};

}  // namespace quorv::shell
