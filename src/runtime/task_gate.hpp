// Lets runtime tasks through one at a time, in the order they arrived (downloads, which share
// the partial file and the cancel flag; model loads, which must not overlap). Waiting
// suspends the task; it holds neither a runtime worker nor a blocking-pool thread.
//
// Threads: enter() from runtime tasks; a Pass may be dropped on any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "runtime/runtime.hpp"

namespace quorv {

class TaskGate {
 public:
  // Held while its task runs; the next waiter goes on when it is dropped.
  class Pass {
   public:
    explicit Pass(TaskGate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->leave();
    }

   private:
    TaskGate* gate_;
  };

  // Resumes (on the task's own executor) once every earlier holder has left, in order.
  Task<Pass> enter();

  // How many tasks wait for the gate now.
  std::size_t waiting();

 private:
  void leave();

  std::mutex mu_;
  bool held_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace quorv
