/*
 * Tests the download progress figures and the two helpers that feed them. make_progress turns
 * downloaded bytes, a total and a rate into speed in MiB/s, a percentage and a whole-second ETA.
 * to_json emits these in a fixed key order with floats kept as floats. RateWindow measures the
 * rate from recent cumulative counts of the current attempt, and ProgressThrottle decides when an
 * event is due, counting from the bytes already on disk.
 */
#include "modelstore/progress.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorv {
namespace {

using namespace std::chrono_literals;
constexpr std::uint64_t MiB = 1024 * 1024;

// The mebibyte as a double, so that speed_mbps is the rate divided by this.
constexpr double kMiBd = 1024.0 * 1024.0;

TEST(Progress, FiguresFromTheRate) {
  struct Case {
    const char* what;
    std::uint64_t downloaded, total;
    double rate;  // bytes per second
    double speed_mbps, percentage;
    std::uint64_t eta;
  };
  // percentage is downloaded over total times 100, is not capped, and is 0 when the total is 0.
  // ETA is the remaining bytes over the rate, truncated to whole seconds, and 0 when either is 0.
  // For example, 90 MiB left at 1 MiB/s gives 90, and one byte left gives 0.
  const Case cases[] = {
      // 500 MiB on disk from an earlier attempt, 1 MiB/s now: 499 MiB left take 499 s.
      {"after a resume", 501 * MiB, 1000 * MiB, 1 * kMiBd, 1.0, 50.1, 499},
      {"slow", 10 * MiB, 100 * MiB, 1 * kMiBd, 1.0, 10.0, 90},
      {"no total", 5 * MiB, 0, 2.5 * kMiBd, 2.5, 0.0, 0},
      {"nothing arrives", 5 * MiB, 10 * MiB, 0.0, 0.0, 50.0, 0},
      {"past the total", 12 * MiB, 10 * MiB, 1 * kMiBd, 1.0, 120.0, 0},
      {"rest under a second", 10 * MiB - 1, 10 * MiB, 1 * kMiBd, 1.0,
       double(10 * MiB - 1) / (10 * MiB) * 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = make_progress(c.downloaded, c.total, c.rate);
    EXPECT_EQ(p.bytes_downloaded, c.downloaded);
    EXPECT_EQ(p.total_bytes, c.total);
    EXPECT_DOUBLE_EQ(p.speed_mbps, c.speed_mbps);
    EXPECT_DOUBLE_EQ(p.percentage, c.percentage);
    EXPECT_EQ(p.eta_seconds, c.eta);
  }
}

TEST(Progress, EtaSaturates) {
  // One byte of a uint64-max total at 0.01 bytes per second gives a quotient beyond uint64, which
  // must clamp to the maximum.
  auto p = make_progress(1, std::numeric_limits<std::uint64_t>::max(), 0.01);
  EXPECT_EQ(p.eta_seconds, std::numeric_limits<std::uint64_t>::max());
}

TEST(Progress, JsonKeyOrderAndNumberKinds) {
  auto j = to_json(make_progress(MiB, 4 * MiB, kMiBd));
  // 1 of 4 MiB at 1 MiB/s gives 25 percent, and the 3 MiB left take 3 s. Whole doubles still print
  // with .0.
  EXPECT_EQ(j.dump(), R"({"bytes_downloaded":1048576,"total_bytes":4194304,"percentage":25.0,)"
                      R"("speed_mbps":1.0,"eta_seconds":3})");
  // Even for all-zero inputs, percentage and speed must be float kinds, not integers.
  EXPECT_TRUE(to_json(make_progress(0, 0, 0))["percentage"].is_number_float());
  EXPECT_TRUE(to_json(make_progress(0, 0, 0))["speed_mbps"].is_number_float());
}

TEST(RateWindow, RecentBytesOfThisAttemptOnly) {
  const auto t0 = RateWindow::Clock::now();
  RateWindow w(t0);
  EXPECT_EQ(w.bytes_per_second(t0), 0.0) << "nothing yet";
  // 1 MiB a second for five seconds (received in this attempt; any resumed bytes are not
  // counted by the caller).
  for (int i = 1; i <= 50; ++i)
    w.add(std::uint64_t(i) * MiB / 10, t0 + i * 100ms);
  // The cumulative counts rise by 0.1 MiB every 100 ms, which is 1 MiB/s.
  EXPECT_NEAR(w.bytes_per_second(t0 + 5s), kMiBd, kMiBd * 0.01);
  // Then twice as fast: after the span only the new rate counts.
  for (int i = 1; i <= 40; ++i)
    w.add(5 * MiB + std::uint64_t(i) * MiB / 5, t0 + 5s + i * 100ms);
  // By 9 s the earlier, slower samples have left the window, so only the 0.2 MiB per 100 ms pace
  // counts.
  EXPECT_NEAR(w.bytes_per_second(t0 + 9s), 2 * kMiBd, kMiBd * 0.05);
}

TEST(RateWindow, FallsToZeroWhileNothingArrives) {
  const auto t0 = RateWindow::Clock::now();
  RateWindow w(t0);
  for (int i = 1; i <= 30; ++i)
    w.add(std::uint64_t(i) * MiB / 10, t0 + i * 100ms);
  const auto last = t0 + 3s;
  double before = w.bytes_per_second(last);
  EXPECT_NEAR(before, kMiBd, kMiBd * 0.01);
  // With no new samples the rate shrinks at every step but stays above zero until kSpan has passed
  // since the last sample.
  for (auto quiet : {500ms, 1000ms, 2000ms, 2900ms}) {
    const double now = w.bytes_per_second(last + quiet);
    EXPECT_LT(now, before) << quiet.count() << " ms without data";
    EXPECT_GT(now, 0.0) << quiet.count() << " ms without data";
    before = now;
  }
  EXPECT_EQ(w.bytes_per_second(last + RateWindow::kSpan), 0.0);
  EXPECT_EQ(w.bytes_per_second(last + 60s), 0.0);
}

TEST(ProgressThrottle, EveryHalfMebibyteThenEveryChunk) {
  const auto t0 = ProgressThrottle::Clock::now();
  constexpr std::uint64_t resumed = 3 * MiB;
  ProgressThrottle throttle(resumed, t0);
  constexpr std::uint64_t half = 512 * 1024;

  // The mark starts at the resumed count, not at zero.
  EXPECT_FALSE(throttle.due(resumed + 1000, t0 + 10ms));
  EXPECT_FALSE(throttle.due(resumed + half - 1, t0 + 20ms));
  // Due at half a MiB past the mark, and the mark then moves to the reported count, so the next
  // event needs another half MiB beyond it.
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
