// The asynchronous task runtime: worker threads that run coroutine tasks, and a separate pool
// for blocking work. Anything that waits on the disk, the network or the model (file reads and
// writes, transfers, inference) goes through spawn_blocking and never sits on a worker; a
// task waiting for a dialog holds no thread at all (it awaits a one-shot channel).
//
// Threads: spawn(), spawn_blocking() and block_on() may be called from any thread.
// A task suspended in co_await holds no thread.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorv {

template <class T = void>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  // workers = 0 picks the number of cores (at least 2).
  explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 8);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::thread_pool::executor_type executor() { return workers_.get_executor(); }

  // Starts a task without waiting for it. An exception that escapes the task is logged;
  // tasks are expected to answer their own failures.
  void spawn(std::function<Task<void>()> make_task);

  // Runs job on the blocking pool, one such job at a time, in the order posted. job must not
  // throw.
  void post_serial(std::function<void()> job);

  // Runs job on the blocking pool without waiting for it. job must not throw.
  void post_blocking(std::function<void()> job);

  // Runs f() on the blocking pool; the awaiting task resumes on its own executor with the
  // result, or with f's exception rethrown.
  // Callers: build the lambda (and any other argument with a destructor) as a named local
  // before the co_await. GCC 12 destroys temporaries of a co_await full-expression twice.
  template <class F>
  Task<std::invoke_result_t<F&>> spawn_blocking(F f) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      auto job = [f = std::move(f)]() mutable -> Task<void> {
        f();
        co_return;
      };
      return asio::co_spawn(blocking_.get_executor(), std::move(job), asio::use_awaitable);
    } else {
      // Asio hands results through a default-constructed slot; optional gives every R one.
      auto job = [f = std::move(f)]() mutable -> Task<std::optional<R>> { co_return f(); };
      return unwrap<R>(
          asio::co_spawn(blocking_.get_executor(), std::move(job), asio::use_awaitable));
    }
  }

  // Blocks the calling thread (which must not be a worker) until the task ends.
  template <class T>
  T block_on(std::function<Task<T>()> make_task) {
    if constexpr (std::is_void_v<T>) {
      asio::co_spawn(executor(), make_task(), asio::use_future).get();
    } else {
      auto wrapped = [make_task = std::move(make_task)]() -> Task<std::optional<T>> {
        co_return co_await make_task();
      };
      return std::move(*asio::co_spawn(executor(), wrapped(), asio::use_future).get());
    }
  }

  // Stops accepting work and joins every thread. Idempotent; the destructor calls it.
  void shutdown();

 private:
  template <class R>
  static Task<R> unwrap(asio::awaitable<std::optional<R>> result) {
    std::optional<R> r = co_await std::move(result);
    co_return std::move(*r);
  }

  asio::thread_pool workers_;
  asio::thread_pool blocking_;
  asio::strand<asio::thread_pool::executor_type> serial_;
  bool stopped_ = false;
};

}  // namespace quorv
