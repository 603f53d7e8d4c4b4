#include "util/parallel.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quorv {
namespace {

TEST(ParallelRows, EveryRowRunsExactlyOnceForAnySplit) {
  struct Case {
    size_t rows, min_rows;
    unsigned max_threads;
  } cases[] = {{0, 16, 4}, {1, 16, 4}, {100, 1, 7}, {100, 16, 0}, {5, 1, 64}, {1000, 3, 3}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> seen(c.rows);
    parallel_rows(
        c.rows,
        [&](size_t b, size_t e) {
          for (size_t i = b; i < e; ++i)
            ++seen[i];
        },
        c.min_rows, c.max_threads);
    for (size_t i = 0; i < c.rows; ++i)
      EXPECT_EQ(seen[i], 1) << c.rows << " rows, row " << i;
  }
}

TEST(ParallelRows, ABodysExceptionIsRethrownAfterTheOthersEnd) {
  std::atomic<int> done{0};
  EXPECT_THROW(parallel_rows(
                   64,
                   [&](size_t b, size_t) {
                     if (b == 0) throw std::runtime_error("row 0");
                     ++done;
                   },
                   1, 8),
               std::runtime_error);
  EXPECT_EQ(done, 7);
}

// A job that splits its own work again finishes, on a pool of any size, even one with no
// workers: the callers take the jobs no thread is free for.
TEST(ComputePool, NestedRunsFinishOnAnyPoolSize) {
  for (unsigned threads : {1u, 2u, 4u}) {
    ComputePool pool(threads);
    std::vector<std::atomic<int>> seen(8 * 8);
    pool.run(8, [&](size_t i) { pool.run(8, [&](size_t j) { ++seen[i * 8 + j]; }); });
    for (size_t k = 0; k < seen.size(); ++k)
      EXPECT_EQ(seen[k], 1) << threads << " threads, job " << k;
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Caps the address space `margin` bytes above what the process holds, so that only as many
// thread stacks as fit can be mapped, then runs 64 rows over 16 threads; exits 0 when every
// row ran once.
[[noreturn]] void run_rows_with_address_margin(rlim_t margin) {
  std::vector<int> seen(64, 0);  // allocated before the cap
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t cap = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + margin;
  rlimit lim{};
  lim.rlim_cur = lim.rlim_max = cap;
  if (::setrlimit(RLIMIT_AS, &lim) != 0) std::_Exit(2);
  parallel_rows(
      64,
      [&](size_t b, size_t e) {
        for (size_t i = b; i < e; ++i)
          ++seen[i];
      },
      1, 16);
  for (int s : seen) {
    if (s != 1) std::_Exit(3);
  }
  std::fputs("all-rows\n", stderr);
  std::_Exit(0);
}

// The rows of threads that cannot be started run on the calling thread, whether the first
// start fails or a later one while others run, instead of the process ending.
TEST(ParallelRows, RowsRunHereWhenThreadsCannotBeStarted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const rlim_t margin : {rlim_t{1} << 20, rlim_t{20} << 20}) {
    EXPECT_EXIT(run_rows_with_address_margin(margin), ::testing::ExitedWithCode(0), "all-rows")
        << "margin " << margin;
  }
}
#endif

}  // namespace
}  // namespace quorv
