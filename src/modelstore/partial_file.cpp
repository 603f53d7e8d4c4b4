/*
 * Wraps the partial download file's descriptor. open() creates it or empties it, write_all
 * appends, and length() reads the size through the descriptor. sync_and_close() ends its use,
 * leaving -1 so the destructor closes nothing.
 */
#include "modelstore/partial_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/fs.hpp"

namespace quorv {

Result<PartialFile> PartialFile::open(const std::filesystem::path& path, bool restart) {
  // O_APPEND puts every write at the end, so a resumed transfer continues after the bytes already
  // there; the umask narrows 0666.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  if (restart) flags |= O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  return PartialFile(fd);
}

PartialFile& PartialFile::operator=(PartialFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

PartialFile::~PartialFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> PartialFile::write_all(std::span<const char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (n == 0) return fail("failed to write whole buffer");
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return {};
}

Result<void> PartialFile::sync_and_close() {
  // The descriptor is taken out first so the object counts as closed whatever fails next. errno is
  // saved right after fsync because close() may overwrite it, and an EINTR from close is not
  // reported.
  const int fd = std::exchange(fd_, -1);
  if (fd < 0) return fail(os_error_text(EBADF));
  const int synced = ::fsync(fd);
  const int sync_err = errno;
  const int closed = ::close(fd);
  if (synced != 0) return fail(os_error_text(sync_err));
  if (closed != 0 && errno != EINTR) return fail(os_error_text(errno));
  return {};
}

Result<std::uint64_t> PartialFile::length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return fail(os_error_text(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace quorv
