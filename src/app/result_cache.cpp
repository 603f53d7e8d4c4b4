#include "app/result_cache.hpp"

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

void empty_result_cache() {
  auto cache = shell::app_cache_dir_from(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"),
                                         config::kIdentifier);
  if (!cache) return;
  const fs::path folder = *cache / kResultCacheFolder;
  if (auto r = empty_folder(folder); !r) {
    log_target("quorv_desktop")->warn("Failed to empty {}: {}", path_text(folder), r.error());
  }
}

}  // namespace quorv::app
