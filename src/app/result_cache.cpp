#include "app/result_cache.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "config/app_config.hpp"
#include "platform/app_handle.hpp"
#include "shell/rules/known_folders.hpp"
#include "util/fs.hpp"
#include "util/log.hpp"

namespace quorv::app {

namespace fs = std::filesystem;

Result<void> empty_folder(const fs::path& folder) {
  std::error_code ec;
  // symlink_status: a link in the folder's place is not followed into someone else's files.
  const fs::file_status st = fs::symlink_status(folder, ec);
  if (!fs::exists(st)) return {};
  if (!fs::is_directory(st)) return fail("not a folder: " + path_text(folder));
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code remove_ec;
    fs::remove_all(it->path(), remove_ec);
    if (remove_ec) return fail(os_error_text(remove_ec));
  }
  if (ec) return fail(os_error_text(ec));
  return {};
}

bool empty_unless_in_use(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder.parent_path(), ec);
  const fs::path lock = folder.parent_path() / (folder.filename().string() + ".lock");
  // Deliberately never closed: the lock lasts exactly as long as the process.
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  const bool alone = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (alone) {
    if (auto r = empty_folder(folder); !r) {
      log_target("quorv_desktop")->warn("Failed to empty {}: {}", path_text(folder), r.error());
    }
  }
  // Shared from now on, as every other running window holds it. (Between the two locks a
  // window starting meanwhile may empty the folder: this one has written nothing there yet.)
  if (fd >= 0) ::flock(fd, LOCK_SH);
  return alone;
}

void empty_result_cache() {
  auto cache = shell::app_cache_dir_from(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"),
                                         config::kIdentifier);
  if (!cache) return;
  empty_unless_in_use(*cache / kResultCacheFolder);
}

}  // namespace quorv::app
