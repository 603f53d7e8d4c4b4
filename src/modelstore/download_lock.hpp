// The lock that keeps downloads of other processes (a second window on the same home) off the
// partial file: an exclusive flock on a lock file beside it, held for the whole download from
// before the partial file's length is read until the finished file is in place. The lock
// file is never deleted: a deleted lock file would let two holders lock two different files.
//
// Threads: any; one owner per DownloadLock. The lock goes with the process, however it ends.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "util/result.hpp"

namespace quorv {

class DownloadLock {
 public:
  // Takes the lock, waiting while another holder keeps it. `on_wait` is called once if the
  // wait lasts; a set `cancel` ends the wait with "下载已取消". Other errors: the OS text.
  static Result<DownloadLock> acquire(const std::filesystem::path& lock_file,
                                      const std::atomic<bool>& cancel,
                                      const std::function<void()>& on_wait);

  // The lock if nobody holds it now.
  static std::optional<DownloadLock> try_acquire(const std::filesystem::path& lock_file);

  DownloadLock(DownloadLock&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), waited_(other.waited_) {}
  DownloadLock& operator=(DownloadLock&&) = delete;
  DownloadLock(const DownloadLock&) = delete;
  DownloadLock& operator=(const DownloadLock&) = delete;
  ~DownloadLock();

  // Whether another holder had it when acquire() was called.
  bool waited() const { return waited_; }

 private:
  explicit DownloadLock(int fd) : fd_(fd) {}
  int fd_ = -1;
  bool waited_ = false;
};

// model.tmp -> model.tmp.lock
std::filesystem::path lock_path(const std::filesystem::path& partial);

}  // namespace quorv
