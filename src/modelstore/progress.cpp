/*
 * Turns byte counts into progress reports. RateWindow keeps timestamped totals over kSpan to
 * measure speed, make_progress derives percentage, speed and remaining time, and ProgressThrottle
 * decides when a report is due.
 */
#include "modelstore/progress.hpp"

#include <limits>

namespace quorv {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double seconds(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = d - whole;
  // Whole seconds and the nanosecond remainder are converted separately, keeping the fraction
  // exact for long spans.
  return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

// Samples closer together than this are merged: a fast transfer writes hundreds of chunks a
// second.
constexpr std::chrono::milliseconds kSampleStep{50};

// Truncates towards zero; values past the range saturate.
std::uint64_t to_u64(double v) {
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  // !(v > 0) also catches NaN, so NaN and negative values give 0.
  if (!(v > 0)) return 0;
  if (v >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

}  // namespace

nlohmann::ordered_json to_json(const DownloadProgress& p) {
  nlohmann::ordered_json j;
  j["bytes_downloaded"] = p.bytes_downloaded;
  j["total_bytes"] = p.total_bytes;
  j["percentage"] = p.percentage;
  j["speed_mbps"] = p.speed_mbps;
  j["eta_seconds"] = p.eta_seconds;
  return j;
}

DownloadProgress make_progress(std::uint64_t downloaded, std::uint64_t total,
                               double bytes_per_second) {
  DownloadProgress p;
  p.bytes_downloaded = downloaded;
  p.total_bytes = total;
  const auto bytes = static_cast<double>(downloaded);
  const double rate = bytes_per_second > 0 ? bytes_per_second : 0.0;
  p.speed_mbps = rate / kMiB;
  p.percentage = total > 0 ? bytes / static_cast<double>(total) * 100.0 : 0.0;
  if (total > 0 && rate > 0) {
    const std::uint64_t remaining = downloaded < total ? total - downloaded : 0;
    // Example: 100 MiB of 200 MiB at 2 MiB/s gives 50 percent and 50 seconds.
    p.eta_seconds = to_u64(static_cast<double>(remaining) / rate);
  }
  return p;
}

void RateWindow::add(std::uint64_t received, Clock::time_point now) {
  // The first sample is never merged, so the oldest point stays fixed; later samples under
  // kSampleStep apart just update the newest total.
  if (samples_.size() > 1 && now - samples_.back().first < kSampleStep) {
    samples_.back().second = received;
  } else {
    samples_.emplace_back(now, received);
  }
  while (samples_.size() > 2 && samples_[1].first <= now - kSpan)
    samples_.pop_front();
}

double RateWindow::bytes_per_second(Clock::time_point now) const {
  const auto& latest = samples_.back();
  auto base = samples_.front();
  // The base is the newest sample at or before now - kSpan, else the oldest. Example: 10 MiB at
  // the base, 16 MiB three seconds later gives 2 MiB/s.
  for (const auto& s : samples_) {
    if (s.first > now - kSpan) break;
    base = s;
  }
  const double secs = seconds(now - base.first);
  if (secs <= 0 || latest.second <= base.second) return 0.0;
  return static_cast<double>(latest.second - base.second) / secs;
}

bool ProgressThrottle::due(std::uint64_t downloaded, Clock::time_point now) {
  const bool step = downloaded >= mark_ && downloaded - mark_ >= kStepBytes;
  // A call is due after kStepBytes more bytes since the last report, or once kQuietPeriod has
  // passed since start_.
  if (!step && now - start_ < kQuietPeriod) return false;
  mark_ = downloaded;
  return true;
}

}  // namespace quorv
