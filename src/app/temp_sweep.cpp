/*
 * Removes leftover temporaries at start without holding up the main thread.
 * start_temporaries_sweep first points temp_files at the record file in the data folder, when one
 * resolves. A detached thread then sweeps the default folder and each recorded folder and prunes
 * the record.
 */
#include "app/temp_sweep.hpp"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "config/app_config.hpp"
#include "shell/rules/known_folders.hpp"
#include "util/log.hpp"
#include "util/temp_files.hpp"

namespace quorv::app {
namespace fs = std::filesystem;

size_t sweep_temporaries(const std::optional<fs::path>& default_folder) {
  size_t removed = 0;
  if (default_folder) removed += temp_files::remove_stale(*default_folder);
  for (const fs::path& dir : temp_files::recorded_folders()) {
    std::error_code ec;
    // On a symlink_status error the status is not a directory, so unreadable or missing entries
    // are skipped just like links.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) continue;
    removed += temp_files::remove_stale(dir);
  }
  temp_files::prune_folder_record();
  return removed;
}

void start_temporaries_sweep(std::optional<fs::path> default_folder) {
  auto data = shell::app_data_dir_from(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                       config::kIdentifier);
  if (data) temp_files::set_folder_record(*data / kFolderRecordName);
  // Detached: nothing waits for the sweep, and its count is only logged.
  std::thread([folder = std::move(default_folder)] {
    const size_t removed = sweep_temporaries(folder);
    log_target("quorv_desktop")->debug("removed {} stale temporaries", removed);
  }).detach();
}

}  // namespace quorv::app
