#include "modelstore/progress.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorv {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t MiB = 1024 * 1024;

TEST(Progress, SpeedCountsResumedBytes) {
  // 500 MiB on disk from an earlier attempt and 1 MiB received in the first second.
  auto p = make_progress(501 * MiB, 1000 * MiB, 1s);
  EXPECT_DOUBLE_EQ(p.speed_mbps, 501.0);
  EXPECT_DOUBLE_EQ(p.percentage, 50.1);
  EXPECT_EQ(p.eta_seconds, 0u) << "499 MiB at 501 MiB/s is under a second";

  auto slow = make_progress(10 * MiB, 100 * MiB, 10s);
  EXPECT_EQ(slow.eta_seconds, 90u);
}

TEST(Progress, NothingToEstimate) {
  auto no_total = make_progress(5 * MiB, 0, 2s);
  EXPECT_EQ(no_total.percentage, 0.0);
  EXPECT_EQ(no_total.eta_seconds, 0u);
  EXPECT_DOUBLE_EQ(no_total.speed_mbps, 2.5);

  auto no_time = make_progress(5 * MiB, 10 * MiB, 0ns);
  EXPECT_EQ(no_time.speed_mbps, 0.0);
  EXPECT_EQ(no_time.eta_seconds, 0u);

  auto past_total = make_progress(12 * MiB, 10 * MiB, 1s);
  EXPECT_DOUBLE_EQ(past_total.percentage, 120.0);
  EXPECT_EQ(past_total.eta_seconds, 0u);
}

TEST(Progress, EtaSaturates) {
  auto p = make_progress(1, std::numeric_limits<std::uint64_t>::max(), 100s);
  EXPECT_EQ(p.eta_seconds, std::numeric_limits<std::uint64_t>::max());
}

TEST(Progress, JsonKeyOrderAndNumberKinds) {
  auto j = to_json(make_progress(MiB, 4 * MiB, 1s));
  EXPECT_EQ(j.dump(), R"({"bytes_downloaded":1048576,"total_bytes":4194304,"percentage":25.0,)"
                      R"("speed_mbps":1.0,"eta_seconds":3})");
  EXPECT_TRUE(to_json(make_progress(0, 0, 0ns))["percentage"].is_number_float());
  EXPECT_TRUE(to_json(make_progress(0, 0, 0ns))["speed_mbps"].is_number_float());
}

TEST(ProgressThrottle, EveryHalfMebibyteThenEveryChunk) {
  const auto t0 = ProgressThrottle::Clock::now();
  constexpr std::uint64_t resumed = 3 * MiB;
  ProgressThrottle throttle(resumed, t0);
  constexpr std::uint64_t half = 512 * 1024;

  // The mark starts at the resumed count, not at zero.
  EXPECT_FALSE(throttle.due(resumed + 1000, t0 + 10ms));
  EXPECT_FALSE(throttle.due(resumed + half - 1, t0 + 20ms));
  EXPECT_TRUE(throttle.due(resumed + half, t0 + 30ms));
  EXPECT_FALSE(throttle.due(resumed + half + 100, t0 + 40ms)) << "the mark moved";
  EXPECT_TRUE(throttle.due(resumed + 2 * half + 100, t0 + 50ms));

  // From 0.2 s on, every chunk is due; the start does not move with the events.
  EXPECT_TRUE(throttle.due(resumed + 2 * half + 200, t0 + 200ms));
  EXPECT_TRUE(throttle.due(resumed + 2 * half + 300, t0 + 201ms));
  EXPECT_EQ(throttle.start(), t0);
}

}  // namespace
}  // namespace quorv
