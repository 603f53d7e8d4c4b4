/*
 * Sizes and builds the worker pool, the blocking pool and the serial strand on the blocking pool.
 * It posts jobs to them and stops and joins both pools once.
 */
#include "runtime/runtime.hpp"

#include <asio/post.hpp>

#include <algorithm>
#include <thread>

#include "util/c_entry.hpp"

namespace quorv {
namespace {

// 0 asks for the core count, raised to at least 2, which also covers hardware_concurrency
// reporting 0.
unsigned worker_count(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(2u, std::thread::hardware_concurrency());
}

}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : workers_(worker_count(workers)),
      blocking_(std::max(1u, blocking_threads)),
      serial_(asio::make_strand(blocking_.get_executor())) {}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::spawn(std::function<Task<void>()> make_task) {
  asio::co_spawn(
      executor(), [make_task = std::move(make_task)]() -> Task<void> { co_await make_task(); },
      [](std::exception_ptr e) {
        // The completion handler gets a non-null pointer only for an escaped exception, which is
        // logged rather than rethrown.
        if (e) log_escaped_exception("a task", e);
      });
}

void Runtime::post_serial(std::function<void()> job) {
  asio::post(serial_, std::move(job));
}

void Runtime::post_blocking(std::function<void()> job) {
  asio::post(blocking_, std::move(job));
}

void Runtime::shutdown() {
  // stopped_ makes a second call return at once, such as the destructor's call after an explicit
  // one.
  if (stopped_) return;
  stopped_ = true;
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
}

}  // namespace quorv
