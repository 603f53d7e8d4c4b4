// The compute pool: the one set of threads that runs row-parallel work (resampling,
// compositing, conversions, mask grids, PNG filtering and deflate). Sized to the cores, or to
// QUORV_CONCURRENCY when that is set to a positive number, once, at first use; like the model
// slot and the logger it is one process-wide object, because the pure imaging functions that
// use it are called from tasks, benchmarks and tests alike.
//
// Threads: any thread may call run() and parallel_rows(), also from inside a job; the caller
// takes jobs itself until none are left, so a busy or missing pool only makes work slower,
// never stuck. Nothing here blocks on anything but the jobs it runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quorv {

class ComputePool {
 public:
  // `threads` counts the caller: threads - 1 workers are started (fewer when the system
  // refuses more).
  explicit ComputePool(unsigned threads);
  ~ComputePool();
  ComputePool(const ComputePool&) = delete;
  ComputePool& operator=(const ComputePool&) = delete;

  // Threads that may run one batch at once, the caller included.
  unsigned concurrency() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Calls job(i) for every i in [0, count), on at most `max_parallel` threads at once (0: as
  // many as the pool has), handing out indices one at a time. An exception thrown by a job is
  // rethrown here after every job has ended.
  void run(size_t count, const std::function<void(size_t)>& job, unsigned max_parallel = 0);

  // The process's pool.
  static ComputePool& shared();

 private:
  struct Batch;
  void work();

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// Calls body(begin, end) on disjoint sub-ranges of [0, rows) through the shared pool. Each row
// is processed by exactly one thread with the same arithmetic as on one thread, so results
// never depend on the split. Small ranges (fewer than `min_rows_per_thread` per thread) run on
// the calling thread. An exception thrown by a body is rethrown after every range has ended.
void parallel_rows(size_t rows, const std::function<void(size_t, size_t)>& body,
                   size_t min_rows_per_thread = 16, unsigned max_threads = 0);

}  // namespace quorv
