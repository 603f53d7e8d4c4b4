/*
 * Derives the data, cache and download folders from environment values passed in as arguments.
 * Each prefers its XDG variable and falls back to a folder under the home value. Each fails when
 * neither value is an absolute path.
 */
#include "shell/rules/known_folders.hpp"

namespace quorv::shell {
namespace {

namespace fs = std::filesystem;

// Null, empty and relative values are all unusable, since only a leading '/' counts.
bool usable(const char* dir) {
  return dir != nullptr && dir[0] == '/';
}

}  // namespace

Result<fs::path> app_data_dir_from(const char* xdg_data_home, const char* home,
                                   std::string_view identifier) {
  // The XDG rule: a relative value is invalid and is ignored.
  if (usable(xdg_data_home)) return fs::path(xdg_data_home) / identifier;
  // For example, an unset XDG_DATA_HOME with home "/home/u" and identifier "app" gives
  // "/home/u/.local/share/app".
  if (usable(home)) return fs::path(home) / ".local" / "share" / identifier;
  return fail("unknown path");
}

Result<fs::path> app_cache_dir_from(const char* xdg_cache_home, const char* home,
                                    std::string_view identifier) {
  if (usable(xdg_cache_home)) return fs::path(xdg_cache_home) / identifier;
  if (usable(home)) return fs::path(home) / ".cache" / identifier;
  return fail("unknown path");
}

// Unlike the other two, no identifier is appended, so the XDG download folder is used exactly as
// given.
Result<fs::path> download_dir_from(const char* xdg_download_dir, const char* home) {
  if (usable(xdg_download_dir)) return fs::path(xdg_download_dir);
  if (usable(home)) return fs::path(home) / "Downloads";
  return fail("unknown path");
}

}  // namespace quorv::shell
