#include "util/temp_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "util/placement_journal.hpp"

namespace quorv::temp_files {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarker = ".part-";
constexpr size_t kRandomChars = 6;
// What a temporary's name adds to its target's: the leading dot, the marker and the letters.
constexpr size_t kAdded = 1 + kMarker.size() + kRandomChars;
// The longest temporary name that keeps the whole of its target's name; every file system in
// use takes names of this length.
constexpr size_t kWholeNameUpTo = 128;
// The folder record is read whole; a larger file is not a record of ours.
constexpr size_t kMaxRecordBytes = size_t{1} << 20;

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

// Opens `name` in `dir_fd` and locks it when it is a regular file of this user that no
// process holds: the descriptor, or -1.
int open_if_stale(int dir_fd, const char* name) {
  struct stat before {};
  if (::fstatat(dir_fd, name, &before, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(before.st_mode) || before.st_uid != ::geteuid()) return -1;
  const int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && opened.st_dev == before.st_dev &&
      opened.st_ino == before.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Removes `name` in `dir_fd` when it is stale (open_if_stale).
bool remove_if_stale(int dir_fd, const char* name) {
  const int fd = open_if_stale(dir_fd, name);
  if (fd < 0) return false;
  // Unlinked while locked: a writer that created it meanwhile sees the link count drop to
  // zero once it gets the lock, and makes another.
  const bool removed = ::unlinkat(dir_fd, name, 0) == 0;
  ::close(fd);
  return removed;
}

// Finishes the placement that the stale journal `name` describes, then removes the journal.
bool recover_if_stale(int dir_fd, const char* name) {
  const int fd = open_if_stale(dir_fd, name);
  if (fd < 0) return false;
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() + static_cast<size_t>(n) > placement_journal::kMaxBytes) break;
    text.append(buf, static_cast<size_t>(n));
  }
  placement_journal::recover(dir_fd, text);
  const bool removed = ::unlinkat(dir_fd, name, 0) == 0;
  ::close(fd);
  return removed;
}

// The start of the character that ends at `end` in `text` (a byte that is no UTF-8 lead or
// continuation counts as a character of its own).
size_t previous_character(std::string_view text, size_t end) {
  size_t at = end - 1;
  for (int i = 0; i < 3 && at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; ++i)
    --at;
  return at;
}

}  // namespace

std::string prefix_for(const fs::path& target) {
  std::string file = target.filename().string();
  if (file.size() + kAdded > kWholeNameUpTo) {
    // Fewer bytes and no more characters than the target's name (UTF-16 limits included: a
    // character dropped is at least one unit, one added is one).
    size_t end = file.size();
    for (size_t i = 0; i < kAdded && end > 1; ++i)
      end = previous_character(file, end);
    file.resize(end);
  }
  std::string name = ".";  // appended, not "." + ...: GCC 12 warns falsely on that at -O3
  name += file;
  name += kMarker;
  return name;
}

int create_unique(const std::string& prefix, std::string& path) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = prefix;
    for (size_t i = 0; i < kRandomChars; ++i)
      path += kChars[pick(rng)];
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return fd;
      continue;
    }
    // Locked for as long as it is ours. A sweep that removed it between the create and the
    // lock leaves it without a name: then take another.
    // (A file system without flock leaves it unlocked.)
    ::flock(fd, LOCK_EX);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

FolderLock::FolderLock(const fs::path& dir)
    : fd_(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  wait_for_lock();
}

void FolderLock::wait_for_lock() {
  while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
}

std::vector<FolderLock> lock_folders(const std::vector<fs::path>& dirs) {
  struct Opened {
    dev_t dev;
    ino_t ino;
    int fd;
  };
  std::vector<Opened> opened;
  for (const fs::path& dir : dirs) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) continue;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      continue;
    }
    opened.push_back({st.st_dev, st.st_ino, fd});
  }
  std::sort(opened.begin(), opened.end(), [](const Opened& a, const Opened& b) {
    return std::tie(a.dev, a.ino) < std::tie(b.dev, b.ino);
  });
  std::vector<FolderLock> locks;
  for (size_t i = 0; i < opened.size(); ++i) {
    // A second descriptor of a folder already locked would wait for this process itself.
    if (i > 0 && opened[i].dev == opened[i - 1].dev && opened[i].ino == opened[i - 1].ino) {
      ::close(opened[i].fd);
      continue;
    }
    locks.push_back(FolderLock(opened[i].fd));
    locks.back().wait_for_lock();
  }
  return locks;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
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
  const FolderLock lock(dir);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return 0;
  const int dir_fd = ::dirfd(d);
  size_t removed = 0;
  // Placements first: finishing one leaves temporaries that the second pass removes.
  std::vector<std::string> journals;
  while (const dirent* e = ::readdir(d)) {
    if (placement_journal::is_journal_name(e->d_name)) journals.emplace_back(e->d_name);
  }
  for (const std::string& name : journals) {
    if (recover_if_stale(dir_fd, name.c_str())) ++removed;
  }
  ::rewinddir(d);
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

namespace {

struct FolderRecord {
  std::mutex mu;
  fs::path file;
};

FolderRecord& folder_record() {
  static FolderRecord r;
  return r;
}

// The record's file, opened and locked exclusively (the descriptor, or -1), and its folders.
struct OpenRecord {
  int fd = -1;
  std::vector<std::string> folders;
  OpenRecord(const OpenRecord&) = delete;
  OpenRecord& operator=(const OpenRecord&) = delete;
  explicit OpenRecord(const fs::path& file) {
    if (file.empty()) return;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    std::string text;
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      if (text.size() > kMaxRecordBytes) {  // not a record of ours: left as it is
        ::close(std::exchange(fd, -1));
        return;
      }
    }
    // Only whole entries: the end of one cut short by a crash is dropped.
    for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1) {
      if (end > at && text[at] == '/') folders.push_back(text.substr(at, end - at));
    }
  }
  ~OpenRecord() {
    if (fd >= 0) ::close(fd);
  }
  bool write() const {
    std::string text;
    for (const std::string& f : folders) {
      text += f;
      text += '\0';
    }
    if (::ftruncate(fd, 0) != 0) return false;
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = ::pwrite(fd, text.data() + at, text.size() - at, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
};

// Whether `dir` is a folder, not a link to one, that holds a file of a temporary's name.
bool holds_temporaries(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    if (is_temporary_name(e->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

void set_folder_record(fs::path file) {
  FolderRecord& r = folder_record();
  std::lock_guard lock(r.mu);
  r.file = std::move(file);
}

void note_folder(const fs::path& dir) {
  FolderRecord& r = folder_record();
  std::lock_guard lock(r.mu);
  if (r.file.empty()) return;
  // The folder itself, not a link to it: the sweep does not follow links.
  std::error_code ec;
  const fs::path real = fs::canonical(dir.empty() ? fs::path(".") : dir, ec);
  if (ec) return;
  // Read again each time, not remembered: another process may have pruned it meanwhile.
  OpenRecord record(r.file);
  if (record.fd < 0) return;
  for (const std::string& f : record.folders) {
    if (f == real.native()) return;
  }
  record.folders.push_back(real.native());
  record.write();
}

std::vector<fs::path> recorded_folders() {
  FolderRecord& r = folder_record();
  std::lock_guard lock(r.mu);
  OpenRecord record(r.file);
  return {record.folders.begin(), record.folders.end()};
}

void prune_folder_record() {
  FolderRecord& r = folder_record();
  std::lock_guard lock(r.mu);
  OpenRecord record(r.file);
  if (record.fd < 0) return;
  // Under the record's lock: a temporary made after this look adds its folder back (note_folder
  // runs after the temporary exists and waits for this lock).
  std::erase_if(record.folders, [](const std::string& f) { return !holds_temporaries(f); });
  record.write();
}

}  // namespace quorv::temp_files
