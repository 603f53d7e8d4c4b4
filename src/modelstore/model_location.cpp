#include "modelstore/model_location.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "modelstore/store_settings.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace fs = std::filesystem;

Result<fs::path> models_dir(AppHandle& app) {
  auto data = app.paths().app_data_dir();
  if (!data) return std::move(data).take_error();
  fs::path dir = *data / "models";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    // A file where the folder should be is mkdir's EEXIST; libstdc++ reports ENOTDIR.
    std::error_code probe;
    if (fs::exists(fs::symlink_status(dir, probe)) && !fs::is_directory(dir, probe)) {
      return fail(os_error_text(EEXIST));
    }
    return fail(os_error_text(ec));
  }
  return dir;
}

Result<fs::path> model_path(AppHandle& app) {
  auto dir = models_dir(app);
  if (!dir) return dir;
  return *dir / model_file_name();
}

fs::path partial_path(const fs::path& model) {
  // The file name is the last named component: "models/" and "models/." name "models".
  fs::path named = model;
  while (named.has_relative_path() && (named.filename().empty() || named.filename() == ".")) {
    named = named.parent_path();
  }
  // A path without a file name (a root, or one ending in "..") has no extension to replace.
  if (!named.has_relative_path() || named.filename() == "..") return model;
  named.replace_extension("tmp");
  return named;
}

std::optional<std::uint64_t> file_length(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace quorv
