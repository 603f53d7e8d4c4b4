// A FIFO for tests of code that must not wait on one. Should a reader block on it (the fault
// under test), a writer is opened and closed after a grace period so that the reader sees the
// end of the data and the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quorv::testing {

class ReleasedFifo {
 public:
  explicit ReleasedFifo(std::filesystem::path path,
                        std::chrono::milliseconds grace = std::chrono::seconds(3))
      : path_(std::move(path)) {
    created_ = ::mkfifo(path_.c_str(), 0600) == 0;
    watcher_ = std::thread([this, grace] {
      const auto release_at = std::chrono::steady_clock::now() + grace;
      std::unique_lock lock(mu_);
      while (!cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
        if (std::chrono::steady_clock::now() < release_at) continue;
        // Succeeds only while a reader holds the FIFO open, that is, waits on it.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          released_ = true;
          ::close(fd);
        }
      }
    });
  }
  ~ReleasedFifo() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    watcher_.join();
  }
  ReleasedFifo(const ReleasedFifo&) = delete;
  ReleasedFifo& operator=(const ReleasedFifo&) = delete;

  bool created() const { return created_; }
  const std::filesystem::path& path() const { return path_; }
  // Whether a reader had to be released.
  bool released() const { return released_.load(); }

 private:
  std::filesystem::path path_;
  bool created_ = false;
  std::atomic<bool> released_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread watcher_;
};

}  // namespace quorv::testing
