#include "util/temp_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

namespace quorv::temp_files {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = ".part-";
constexpr size_t kRandomChars = 6;

struct Registry {
  std::mutex mu;
  std::set<std::string> live;
  bool ending = false;
};

Registry& registry() {
  static Registry r;
  return r;
}

bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Removes `name` in `dir_fd` when it still is the regular file of this user that was checked
// and no process holds its lock.
bool remove_if_stale(int dir_fd, const char* name) {
  struct stat before {};
  if (::fstatat(dir_fd, name, &before, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(before.st_mode) || before.st_uid != ::geteuid()) return false;
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && opened.st_dev == before.st_dev &&
      opened.st_ino == before.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Unlinked while locked: a writer that created it meanwhile sees the link count drop to
    // zero once it gets the lock, and makes another.
    removed = ::unlinkat(dir_fd, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

std::string prefix_for(const fs::path& target) {
  std::string name = ".";  // appended, not "." + ...: GCC 12 warns falsely on that at -O3
  name += target.filename().string();
  name += kMarker;
  return name;
}

bool is_temporary_name(std::string_view file_name) {
  // "." + at least one character + ".part-" + six letters or digits.
  if (file_name.size() < 1 + 1 + kMarker.size() + kRandomChars || file_name.front() != '.')
    return false;
  const size_t random_at = file_name.size() - kRandomChars;
  for (size_t i = random_at; i < file_name.size(); ++i) {
    if (!is_alnum(file_name[i])) return false;
  }
  return file_name.substr(random_at - kMarker.size(), kMarker.size()) == kMarker &&
         file_name.find('/') == std::string_view::npos;
}

bool add(const std::string& path) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (r.ending) return false;
  r.live.insert(path);
  return true;
}

void forget(const std::string& path) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.live.erase(path);
}

std::optional<std::unique_lock<std::mutex>> hold_for_placing() {
  Registry& r = registry();
  std::unique_lock lock(r.mu);
  if (r.ending) return std::nullopt;
  return lock;
}

void remove_live() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.ending = true;
  for (const std::string& path : r.live)
    ::unlink(path.c_str());
  r.live.clear();
}

size_t remove_stale(const fs::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  const int dir_fd = ::dirfd(d);
  size_t removed = 0;
  while (const dirent* e = ::readdir(d)) {
    if (is_temporary_name(e->d_name) && remove_if_stale(dir_fd, e->d_name)) ++removed;
  }
  ::closedir(d);
  return removed;
}

void remove_stale_once(const fs::path& dir) {
  static std::mutex mu;
  static std::set<fs::path> swept;
  {
    std::lock_guard lock(mu);
    if (!swept.insert(dir.lexically_normal()).second) return;
  }
  remove_stale(dir);
}

}  // namespace quorv::temp_files
