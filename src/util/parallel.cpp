/*
 * Runs indexed jobs on worker threads plus the caller. run() queues one entry per helper, all
 * sharing one Batch, and every thread draws indices from the batch's atomic counter. The caller
 * waits until all indices have ended, then rethrows the first exception. parallel_rows cuts rows
 * into equal chunks, one index each.
 */
#include "util/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <system_error>

namespace quorv {

// One run() call: indices handed out one at a time; the caller waits until all have ended.
struct ComputePool::Batch {
  const std::function<void(size_t)>* job = nullptr;
  size_t count = 0;
  std::atomic<size_t> next{0};
  std::atomic<size_t> ended{0};
  std::mutex mu;
  std::condition_variable all_ended;
  std::exception_ptr error;  // the first one thrown

  // Runs jobs until none are left to hand out.
  void take_jobs() {
    // next++ gives each index to exactly one thread. A worker that pops this batch after the last
    // index is gone returns at once, and the shared_ptr keeps the batch alive for it.
    for (size_t i = next++; i < count; i = next++) {
      try {
        (*job)(i);
      } catch (...) {
        std::lock_guard lock(mu);
        if (!error) error = std::current_exception();
      }
      // Only the thread ending the last index notifies, and it does so under mu, so the notify
      // cannot fall between the caller's check of ended and its wait.
      if (ended.fetch_add(1) + 1 == count) {
        std::lock_guard lock(mu);
        all_ended.notify_all();
      }
    }
  }
};

ComputePool::ComputePool(unsigned threads) {
  for (unsigned i = 1; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // fewer threads only make the work slower: callers take every job left
    }
  }
}

ComputePool::~ComputePool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_)
    t.join();
}

void ComputePool::work() {
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The queue is empty here only when stopping: entries still queued are drained before the
      // worker exits.
      if (queue_.empty()) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
    }
    batch->take_jobs();
  }
}

void ComputePool::run(size_t count, const std::function<void(size_t)>& job, unsigned max_parallel) {
  if (count == 0) return;
  const unsigned limit = max_parallel != 0 ? max_parallel : concurrency();
  // Example: count 3, max_parallel 8, concurrency 4 gives a minimum of 3, so 2 helpers join the
  // caller.
  const size_t helpers = std::min<size_t>({count, limit, concurrency()}) - 1;
  auto batch = std::make_shared<Batch>();
  batch->job = &job;
  batch->count = count;
  if (helpers > 0) {
    {
      std::lock_guard lock(mu_);
      for (size_t i = 0; i < helpers; ++i)
        queue_.push_back(batch);
    }
    if (helpers == 1) {
      wake_.notify_one();
    } else {
      wake_.notify_all();
    }
  }
  batch->take_jobs();
  {
    std::unique_lock lock(batch->mu);
    batch->all_ended.wait(lock, [&] { return batch->ended.load() == count; });
  }
  if (batch->error) std::rethrow_exception(batch->error);
}

ComputePool& ComputePool::shared() {
  static ComputePool pool([] {
    // Unparsable text gives 0, and any value outside 1..1024 falls back to the core count, at
    // least 1.
    if (const char* set = std::getenv("QUORV_CONCURRENCY"); set != nullptr) {
      const long n = std::strtol(set, nullptr, 10);
      if (n > 0 && n <= 1024) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
  }());
  return pool;
}

void parallel_rows(size_t rows, const std::function<void(size_t, size_t)>& body,
                   size_t min_rows_per_thread, unsigned max_threads) {
  ComputePool& pool = ComputePool::shared();
  const unsigned threads = max_threads != 0 ? max_threads : pool.concurrency();
  const size_t by_size = std::max<size_t>(1, rows / std::max<size_t>(1, min_rows_per_thread));
  const auto n = static_cast<unsigned>(std::min<size_t>(threads, by_size));
  if (n <= 1) {
    body(0, rows);
    return;
  }
  // Example: 100 rows, 16 per thread, 8 threads gives by_size 6, n 6 and chunk 17, so the ranges
  // run from 0–17 up to 85–100.
  const size_t chunk = (rows + n - 1) / n;
  pool.run(
      n,
      [&](size_t i) {
        // With 9 rows in 4 chunks of 3, index 3 gets b = e = 9 and calls nothing.
        const size_t b = std::min(rows, i * chunk), e = std::min(rows, b + chunk);
        if (b < e) body(b, e);
      },
      n);
}

}  // namespace quorv
