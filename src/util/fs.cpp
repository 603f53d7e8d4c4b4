#include "util/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "util/debug_text.hpp"
#include "util/huge_pages.hpp"

namespace quorv {
namespace fs = std::filesystem;

namespace {

// Files from this size on (photos, models) are read into huge pages.
constexpr size_t kHugePageHintBytes = size_t{4} << 20;

// Creates `prefix` followed by six random letters or digits, exclusively, with mode 0666 as
// the umask leaves it. Returns the descriptor (or -1 with errno) and the name in `path`.
int create_unique(const std::string& prefix, std::string& path) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 rng{std::random_device{}()};
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = prefix;
    for (int i = 0; i < 6; ++i)
      path += kChars[pick(rng)];
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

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
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::string name = ".";  // appended, not "." + ...: GCC 12 warns falsely on that at -O3
  name += target.filename().string();
  name += ".part-";
  // A new file takes the permissions of a plain create (0666 less the umask) from the
  // kernel; an existing target's permissions are copied below. Not mkstemp: its 0600 would
  // need the umask to correct it, and reading the umask means changing it for every thread.
  std::string templ;
  const int fd = create_unique((dir / name).string(), templ);
  if (fd < 0) return fail(os_error_text(errno));
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    ::unlink(templ.c_str());
    return fail(os_error_text(err));
  }
  if (keep_mode) ::fchmod(fd, *keep_mode);
  return AtomicFile(target, fs::path(templ), f);
}

AtomicFile::AtomicFile(AtomicFile&& o) noexcept
    : target_(std::move(o.target_)),
      temp_(std::move(o.temp_)),
      file_(std::exchange(o.file_, nullptr)),
      committed_(std::exchange(o.committed_, true)) {}

AtomicFile::~AtomicFile() {
  discard();
}

void AtomicFile::discard() noexcept {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!committed_ && !temp_.empty()) {
    ::unlink(temp_.c_str());
    committed_ = true;
  }
}

Result<void> AtomicFile::write(std::span<const uint8_t> bytes) {
  if (file_ == nullptr) return fail(os_error_text(EBADF));
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    return fail(os_error_text(errno != 0 ? errno : EIO));
  }
  return {};
}

Result<void> AtomicFile::commit() {
  if (file_ == nullptr) return fail(os_error_text(EBADF));
  std::FILE* f = std::exchange(file_, nullptr);
  const bool flushed = std::fflush(f) == 0;
  const int flush_err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) {
    const int err = !flushed ? flush_err : errno;
    discard();
    return fail(os_error_text(err != 0 ? err : EIO));
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    return fail(os_error_text(err));
  }
  committed_ = true;
  return {};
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
