#include "modelstore/progress.hpp"

#include <limits>

namespace quorv {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

double seconds(std::chrono::nanoseconds d) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = d - whole;
  return static_cast<double>(whole.count()) + static_cast<double>(nanos.count()) / 1e9;
}

// Truncates towards zero; values past the range saturate.
std::uint64_t to_u64(double v) {
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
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
                               std::chrono::nanoseconds elapsed) {
  DownloadProgress p;
  p.bytes_downloaded = downloaded;
  p.total_bytes = total;
  const double secs = seconds(elapsed);
  const auto bytes = static_cast<double>(downloaded);
  p.speed_mbps = secs > 0 ? bytes / secs / kMiB : 0.0;
  p.percentage = total > 0 ? bytes / static_cast<double>(total) * 100.0 : 0.0;
  if (total > 0 && p.speed_mbps > 0) {
    const std::uint64_t remaining = downloaded < total ? total - downloaded : 0;
    p.eta_seconds = to_u64(static_cast<double>(remaining) / (kMiB * p.speed_mbps));
  }
  return p;
}

bool ProgressThrottle::due(std::uint64_t downloaded, Clock::time_point now) {
  const bool step = downloaded >= mark_ && downloaded - mark_ >= kStepBytes;
  if (!step && now - start_ < kQuietPeriod) return false;
  mark_ = downloaded;
  return true;
}

}  // namespace quorv
