/*
 * Admits tasks one at a time in arrival order. enter() suspends the coroutine and either takes a
 * free gate at once or queues a resume callback. It then returns a Pass; dropping the Pass calls
 * leave(), which hands the still-held gate to the oldest waiter, or frees the gate when none
 * waits.
 */
#include "runtime/task_gate.hpp"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>

#include <memory>

namespace quorv {

Task<TaskGate::Pass> TaskGate::enter() {
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
      [this](auto handler) {
        // std::function needs a copyable target; the handler itself is move-only.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The resume posts the handler rather than calling it, so the coroutine continues on its
        // own executor and not inside the thread that ran leave() or enter().
        std::function<void()> resume = [shared] {
          auto ex = asio::get_associated_executor(*shared);
          asio::post(ex, std::move(*shared));
        };
        std::unique_lock lock(mu_);
        if (held_) {
          waiters_.push_back(std::move(resume));
          return;
        }
        held_ = true;
        lock.unlock();
        resume();
      },
      asio::use_awaitable);
  co_return Pass(this);
}

void TaskGate::leave() {
  std::function<void()> next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    // The gate stays held: it passes straight to the next waiter.
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  // This runs after the lock is released; it only posts, so the next holder starts later, on its
  // own executor.
  next();
}

std::size_t TaskGate::waiting() {
  std::lock_guard lock(mu_);
  return waiters_.size();
}

}  // namespace quorv
