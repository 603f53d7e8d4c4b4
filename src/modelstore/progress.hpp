// Download progress: the DownloadProgress record sent with "model-download-progress", the
// throttle that decides after each written chunk whether an event is due, and the recent
// rate its speed and time left come from.
//
// Threads: any; a ProgressThrottle belongs to one transfer.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace quorv {

struct DownloadProgress {
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t total_bytes = 0;  // 0 when no size is known
  double percentage = 0;          // may pass 100
  double speed_mbps = 0;          // MiB per second received lately (see RateWindow)
  std::uint64_t eta_seconds = 0;  // 0 when it cannot be estimated
};

// {bytes_downloaded, total_bytes, percentage, speed_mbps, eta_seconds}
nlohmann::ordered_json to_json(const DownloadProgress& progress);

// `downloaded` counts the bytes kept from an earlier attempt too; the speed is the recent rate
// of this attempt alone (bytes per second), and the time left is the rest at that rate.
DownloadProgress make_progress(std::uint64_t downloaded, std::uint64_t total,
                               double bytes_per_second);

// The rate of the bytes received in one transfer attempt over the last few seconds. Bytes
// kept from an earlier attempt are not received, so a resume does not inflate it, and while
// nothing arrives it falls to 0 within the span.
class RateWindow {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSpan{3};

  explicit RateWindow(Clock::time_point start) { samples_.emplace_back(start, 0); }

  // `received`: the bytes of this attempt so far, never less than at the last call.
  void add(std::uint64_t received, Clock::time_point now);
  double bytes_per_second(Clock::time_point now) const;

 private:
  // Oldest first; the first is the newest one at least kSpan old (or the start).
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

// An event is due once the count has grown by 512 KiB since the last one, or at every chunk
// once 0.2 s have passed since the start (the start does not move; the mark does).
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint64_t kStepBytes = 512 * 1024;
  static constexpr std::chrono::milliseconds kQuietPeriod{200};

  ProgressThrottle(std::uint64_t start_count, Clock::time_point start)
      : mark_(start_count), start_(start) {}

  // True when an event is due for `downloaded` at `now`; the mark then moves to it.
  bool due(std::uint64_t downloaded, Clock::time_point now);
  Clock::time_point start() const { return start_; }

 private:
  std::uint64_t mark_;
  Clock::time_point start_;
};

}  // namespace quorv
