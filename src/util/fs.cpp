#include "util/fs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "util/debug_text.hpp"
#include "util/huge_pages.hpp"
#include "util/placement_journal.hpp"
#include "util/temp_files.hpp"

namespace quorv {
namespace fs = std::filesystem;

namespace {

// Files from this size on (photos, models) are read into huge pages.
constexpr size_t kHugePageHintBytes = size_t{4} << 20;

// Closes the descriptor when the reading ends.
using FdGuard = FileDescriptor;

std::string too_large(uint64_t size, uint64_t max_bytes) {
  return "File too large: " + std::to_string(size) + " bytes, more than the " +
         std::to_string(max_bytes / (1024 * 1024)) + " MiB read at once";
}

// Up to `size` bytes into `data`, retrying when a signal interrupts; 0 at the end.
Result<size_t> read_some(int fd, uint8_t* data, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd >= 0) ::close(fd);
}

Result<size_t> read_up_to(int fd, uint8_t* data, size_t size) {
  size_t used = 0;
  while (used < size) {
    auto n = read_some(fd, data + used, size - used);
    if (!n) return std::move(n).take_error();
    if (*n == 0) break;
    used += *n;
  }
  return used;
}

Result<int> open_regular_file(const fs::path& path) {
  // The system call would stop at the NUL and open a shorter, different path.
  if (path.native().find('\0') != std::string::npos) return fail(os_error_text(ENOENT));
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(errno));
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("Not a regular file");
  } else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    err = errno;
  }
  if (err != 0) {
    ::close(fd);
    return fail(os_error_text(err));
  }
  return fd;
}

std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
    return os_error_text(ec.value());
  }
  return ec.message();
}

std::string path_text(const fs::path& path) {
  return lossy_utf8(path.native());
}

std::string not_utf8_path_text(std::string_view path) {
  return "path is not valid UTF-8: " + debug_quote(path);
}

Result<std::string> page_path_text(const fs::path& path) {
  if (!is_valid_utf8(path.native())) return fail(not_utf8_path_text(path.native()));
  return path.native();
}

Result<std::vector<uint8_t>> read_whole_file(const fs::path& path, uint64_t max_bytes) {
  auto opened = open_regular_file(path);
  if (!opened) return std::move(opened).take_error();
  const FdGuard guard{*opened};
  const int fd = guard.fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return fail(too_large(st.st_size, max_bytes));
  // Read straight into the result; the size is a hint only, the file may change meanwhile.
  // The advice goes before the buffer's first touch (resize zero-fills), or it has no effect.
  std::vector<uint8_t> out;
  out.reserve(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : size_t{1} << 16);
  if (out.capacity() >= kHugePageHintBytes) advise_huge_pages(out.data(), out.capacity());
  out.resize(out.capacity());
  size_t used = 0;
  for (;;) {
    if (used == out.size()) {
      if (used > max_bytes) return fail(too_large(used, max_bytes));
      out.resize(out.size() * 2);
    }
    auto n = read_some(fd, out.data() + used, out.size() - used);
    if (!n) return std::move(n).take_error();
    if (*n == 0) break;
    used += *n;
  }
  if (used > max_bytes) return fail(too_large(used, max_bytes));
  out.resize(used);
  return out;
}

Result<std::vector<uint8_t>> read_whole_file(const fs::path& path) {
  return read_whole_file(path, UINT64_MAX);
}

Result<AtomicFile> AtomicFile::create(const fs::path& requested) {
  // A link is written through, as an overwrite would: the file it names is replaced.
  fs::path target = requested;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(requested, ec))) {
    const fs::path resolved = fs::weakly_canonical(requested, ec);
    if (!ec) target = resolved;
  }
  // Probe the target the way an overwrite would open it, without changing it, and keep its
  // permissions for the replacement.
  std::optional<mode_t> keep_mode;
  if (struct stat st{}; ::stat(target.c_str(), &st) == 0) {
    const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) return fail(os_error_text(errno));
    ::close(probe);
    keep_mode = st.st_mode & 07777;
  }
  return open_beside(std::move(target), keep_mode);
}

Result<AtomicFile> AtomicFile::create_new(const fs::path& target) {
  return open_beside(target, std::nullopt);
}

Result<AtomicFile> AtomicFile::open_beside(fs::path target, std::optional<mode_t> keep_mode) {
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  // A new file takes the permissions of a plain create (0666 less the umask) from the
  // kernel; an existing target's permissions are copied below. Not mkstemp: its 0600 would
  // need the umask to correct it, and reading the umask means changing it for every thread.
  std::string templ;
  const int fd = temp_files::create_unique((dir / temp_files::prefix_for(target)).string(), templ);
  if (fd < 0) return fail(os_error_text(errno));
  if (!temp_files::add(templ)) {
    ::unlink(templ.c_str());
    ::close(fd);
    return fail("the program is ending");
  }
  // After the create: a record pruned meanwhile cannot drop this folder (temp_files.hpp).
  temp_files::note_folder(dir);
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    const int err = errno;
    ::unlink(templ.c_str());
    ::close(fd);
    temp_files::forget(templ);
    return fail(os_error_text(err));
  }
  if (keep_mode) ::fchmod(fd, *keep_mode);
  return AtomicFile(std::move(target), fs::path(templ), f);
}

AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      file_(std::exchange(o.file_, nullptr)),
      finished_(o.finished_),
      placed_(std::exchange(o.placed_, true)) {}

AtomicFile::~AtomicFile() {
  discard();
}

void AtomicFile::discard() noexcept {
  if (!placed_ && !temp_.empty()) {
    // Unlinked before the close, while still locked: no sweep takes it for someone else's.
    ::unlink(temp_.c_str());
    temp_files::forget(temp_.native());
  }
  placed_ = true;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void AtomicFile::placed() noexcept {
  temp_files::forget(temp_.native());
  placed_ = true;
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

Result<void> AtomicFile::write(std::span<const uint8_t> bytes) {
  if (file_ == nullptr || finished_) return fail(os_error_text(EBADF));
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return fail(os_error_text(errno != 0 ? errno : EIO));
  }
  return {};
}

Result<void> AtomicFile::finish() {
  if (file_ == nullptr) return fail(os_error_text(EBADF));
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) {
    const int err = errno != 0 ? errno : EIO;
    discard();
    return fail(os_error_text(err));
  }
  finished_ = true;
  return {};
}

Result<void> AtomicFile::commit() {
  if (auto f = finish(); !f) return f;
  AtomicFile* one[] = {this};
  if (auto failure = place_together(one)) return fail(std::move(failure->text));
  return {};
}

// One file on its way into place, and how to take the step back.
struct FilePlacement {
  enum class Step { None, Created, Exchanged, Replaced };

  explicit FilePlacement(AtomicFile& f) : file(&f) {}
  FilePlacement(const FilePlacement&) = delete;
  FilePlacement& operator=(const FilePlacement&) = delete;
  ~FilePlacement() {
    if (old_fd >= 0) ::close(old_fd);
  }

  const char* temp() const { return file->temp_.c_str(); }
  const char* target() const { return file->target_.c_str(); }

  // Whether `target` still is the file this process wrote (nobody replaced it meanwhile).
  bool target_is_ours() const {
    struct stat ours {};
    struct stat there {};
    return ::fstat(::fileno(file->file_), &ours) == 0 && ::lstat(target(), &there) == 0 &&
           ours.st_dev == there.st_dev && ours.st_ino == there.st_ino;
  }

  // Renames the temporary to the target only when no entry of that name exists: 0, EEXIST
  // when one does, or another errno.
  int move_if_free() {
    if (::renameat2(AT_FDCWD, temp(), AT_FDCWD, target(), RENAME_NOREPLACE) == 0) return created();
    int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
    // A file system without that rename: a hard link is taken or refused in one step too.
    if (::link(temp(), target()) == 0) {
      ::unlink(temp());
      return created();
    }
    err = errno;
    if (err == EEXIST) return EEXIST;
    // Nor hard links (some FAT or FUSE file systems): check, then rename.
    struct stat st {};
    if (::lstat(target(), &st) == 0) return EEXIST;
    return ::rename(temp(), target()) == 0 ? created() : errno;
  }

  int created() {
    step = Step::Created;
    return 0;
  }

  // Puts the file at its target, replacing what is there in a way that can be taken back.
  int replace() {
    for (int attempt = 0; attempt < 8; ++attempt) {
      struct stat st {};
      if (::lstat(target(), &st) != 0) {
        if (errno != ENOENT) return errno;
        const int err = move_if_free();
        if (err == EEXIST) continue;  // created meanwhile: replace that
        return err;
      }
      if (S_ISDIR(st.st_mode)) return EISDIR;
      // The replaced file waits at the temporary's name until every file is in place; its
      // lock keeps a sweep of another window from taking it for a stale temporary.
      old_fd = ::open(target(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (old_fd >= 0) ::flock(old_fd, LOCK_EX | LOCK_NB);
      if (::renameat2(AT_FDCWD, temp(), AT_FDCWD, target(), RENAME_EXCHANGE) == 0) {
        step = Step::Exchanged;
        struct stat old {};
        if (::lstat(temp(), &old) == 0 && S_ISDIR(old.st_mode)) {  // a folder came meanwhile
          undo();
          return EISDIR;
        }
        return 0;
      }
      const int err = errno;
      if (old_fd >= 0) ::close(std::exchange(old_fd, -1));
      if (err == ENOENT) continue;  // removed meanwhile: create it
      if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return err;
      // No exchange on this file system: a plain rename, which cannot be taken back.
      if (::rename(temp(), target()) != 0) return errno;
      step = Step::Replaced;
      return 0;
    }
    return EAGAIN;
  }

  void undo() {
    if (step == Step::Exchanged) {
      ::renameat2(AT_FDCWD, temp(), AT_FDCWD, target(), RENAME_EXCHANGE);
    } else if (step == Step::Created && target_is_ours()) {
      ::rename(target(), temp());
    }
    step = Step::None;
  }

  // Every file is in place: the replaced entry at the temporary's name goes.
  void complete() {
    if (step == Step::Exchanged) ::unlink(temp());
    file->placed();
  }

  // The journal's line of this file, for a sweep after a crash.
  placement_journal::Entry journal_entry(bool if_free) const {
    placement_journal::Entry e;
    e.target = file->target_.filename().native();
    e.temp = file->temp_.filename().native();
    struct stat st {};
    if (::fstat(::fileno(file->file_), &st) == 0) {
      e.dev = st.st_dev;
      e.ino = st.st_ino;
    }
    e.if_free = if_free;
    return e;
  }

  // The folder the file goes into (its temporary's too).
  fs::path folder() const {
    fs::path dir = file->target_.parent_path();
    return dir.empty() ? fs::path(".") : dir;
  }

  AtomicFile* file;
  Step step = Step::None;
  int old_fd = -1;
};

namespace {

std::atomic<void (*)(size_t)> g_after_placing_one{nullptr};

enum class PlaceMode { Replace, IfFree };

// Places every file or none; EEXIST from IfFree means a name was taken.
std::optional<PlaceFailure> place_all(std::span<AtomicFile* const> files, PlaceMode mode) {
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i] == nullptr || !files[i]->finished()) return PlaceFailure{i, os_error_text(EBADF)};
  }
  std::vector<std::unique_ptr<FilePlacement>> steps;
  std::set<fs::path> folders;
  for (AtomicFile* f : files) {
    steps.push_back(std::make_unique<FilePlacement>(*f));
    folders.insert(steps.back()->folder());
  }
  // Other processes placing files into these folders, or sweeping them, wait until every file
  // is in place: no pair of another window lands between these renames. Taken before the
  // list's lock, so that the end of the program never waits for another process.
  const auto locks = temp_files::lock_folders({folders.begin(), folders.end()});
  auto hold = temp_files::hold_for_placing();
  if (!hold) return PlaceFailure{0, "the program is ending"};
  // Several files in one folder: a journal lets the sweep after a crash complete them.
  const auto journal = [&]() -> std::optional<placement_journal::Journal> {
    if (files.size() < 2 || folders.size() != 1) return std::nullopt;
    std::vector<placement_journal::Entry> entries;
    for (const auto& s : steps)
      entries.push_back(s->journal_entry(mode == PlaceMode::IfFree));
    return placement_journal::Journal::begin(*folders.begin(), entries);
  }();
  for (size_t i = 0; i < files.size(); ++i) {
    const int err = mode == PlaceMode::Replace ? steps[i]->replace() : steps[i]->move_if_free();
    if (err != 0) {
      for (size_t j = i + 1; j-- > 0;)
        steps[j]->undo();
      return PlaceFailure{
          i, err == EEXIST && mode == PlaceMode::IfFree ? std::string() : os_error_text(err)};
    }
    if (auto hook = g_after_placing_one.load()) hook(i);
  }
  // Every file is in place; the list of live temporaries has its own lock again.
  hold.reset();
  for (auto& s : steps)
    s->complete();
  return std::nullopt;
}

}  // namespace

void set_after_placing_one(void (*hook)(size_t index)) {
  g_after_placing_one.store(hook);
}

std::optional<PlaceFailure> place_together(std::span<AtomicFile* const> files) {
  return place_all(files, PlaceMode::Replace);
}

Result<bool> place_if_free(std::span<AtomicFile* const> files) {
  auto failure = place_all(files, PlaceMode::IfFree);
  if (!failure) return true;
  if (failure->text.empty()) return false;
  return fail(std::move(failure->text));
}

Result<void> write_file_atomically(const fs::path& target, std::span<const uint8_t> bytes) {
  auto file = AtomicFile::create(target);
  if (!file) return std::move(file).take_error();
  if (auto w = file->write(bytes); !w) return w;
  return file->commit();
}

Result<void> copy_file_atomically(const fs::path& source, const fs::path& target) {
  auto opened = open_regular_file(source);
  if (!opened) return std::move(opened).take_error();
  const FdGuard guard{*opened};
  auto file = AtomicFile::create(target);
  if (!file) return std::move(file).take_error();
  uint8_t buf[1 << 16];
  for (;;) {
    auto n = read_some(guard.fd, buf, sizeof buf);
    if (!n) return std::move(n).take_error();
    if (*n == 0) break;
    if (auto w = file->write({buf, *n}); !w) return w;
  }
  return file->commit();
}

}  // namespace quorv
