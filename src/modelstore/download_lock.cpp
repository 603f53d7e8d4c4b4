#include "modelstore/download_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "util/fs.hpp"

namespace quorv {
namespace {

using namespace std::chrono_literals;

// Polled rather than blocking in flock(): a cancel must end the wait.
constexpr auto kPoll = 100ms;
// A holder that lets go within this is not worth a word to the user (a cancel deleting the
// partial file holds it for a moment).
constexpr auto kQuietWait = 500ms;

Result<int> open_lock_file(const std::filesystem::path& file) {
  // O_CLOEXEC: a program launched meanwhile (the file manager) must not inherit the lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  return fd;
}

// True when taken; false when another holder has it; an error otherwise.
Result<bool> try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    return fail(os_error_text(errno));
  }
  return true;
}

}  // namespace

Result<DownloadLock> DownloadLock::acquire(const std::filesystem::path& lock_file,
                                           const std::atomic<bool>& cancel,
                                           const std::function<void()>& on_wait) {
  auto fd = open_lock_file(lock_file);
  if (!fd) return std::move(fd).take_error();
  DownloadLock lock(*fd);
  const auto since = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    auto taken = try_lock(lock.fd_);
    if (!taken) return std::move(taken).take_error();
    if (*taken) return lock;
    lock.waited_ = true;
    if (cancel.load()) return fail("下载已取消");
    if (!told && std::chrono::steady_clock::now() - since >= kQuietWait) {
      told = true;
      if (on_wait) on_wait();
    }
    std::this_thread::sleep_for(kPoll);
  }
}

std::optional<DownloadLock> DownloadLock::try_acquire(const std::filesystem::path& lock_file) {
  auto fd = open_lock_file(lock_file);
  if (!fd) return std::nullopt;
  DownloadLock lock(*fd);
  auto taken = try_lock(lock.fd_);
  if (!taken || !*taken) return std::nullopt;
  return lock;
}

DownloadLock::~DownloadLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::filesystem::path lock_path(const std::filesystem::path& partial) {
  auto out = partial;
  out += ".lock";
  return out;
}

}  // namespace quorv
