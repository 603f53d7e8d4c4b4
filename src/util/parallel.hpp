// Splits a range of rows over the machine's cores. Each row is processed by exactly one
// thread with the same arithmetic as on one thread, so results never depend on the split.
//
// Threads: any; runs `body` on short-lived threads and returns when all rows are done.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace quorv {

// Calls body(begin, end) on disjoint sub-ranges of [0, rows). Small ranges (fewer than
// `min_rows_per_thread` per thread) run on the calling thread, and so do the sub-ranges of
// threads that cannot be started. An exception thrown by a body is rethrown here after every
// thread has ended.
inline void parallel_rows(size_t rows, const std::function<void(size_t, size_t)>& body,
                          size_t min_rows_per_thread = 16, unsigned max_threads = 0) {
  unsigned hw = max_threads != 0 ? max_threads : std::max(1u, std::thread::hardware_concurrency());
  const size_t by_size = std::max<size_t>(1, rows / std::max<size_t>(1, min_rows_per_thread));
  const unsigned n = static_cast<unsigned>(std::min<size_t>(hw, by_size));
  if (n <= 1) {
    body(0, rows);
    return;
  }
  std::vector<std::exception_ptr> errors(n);
  std::vector<std::thread> threads;
  threads.reserve(n - 1);
  const size_t chunk = (rows + n - 1) / n;
  auto run = [&](unsigned i) {
    const size_t b = std::min(rows, i * chunk), e = std::min(rows, b + chunk);
    try {
      if (b < e) body(b, e);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  unsigned started = 1;
  try {
    for (; started < n; ++started)
      threads.emplace_back(run, started);
  } catch (...) {
    // No thread to be had (a process near its limit): the rest of the rows run here rather
    // than the running threads being torn down unjoined.
  }
  run(0);
  for (unsigned i = started; i < n; ++i)
    run(i);
  for (auto& t : threads)
    t.join();
  for (auto& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace quorv
