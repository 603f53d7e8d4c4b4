// Keeps downloads one at a time: they share the partial file and the cancel flag, so a second
// download waits until the earlier one has ended. Waiting suspends the task; it holds neither
// a runtime worker nor a blocking-pool thread.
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

class DownloadGate {
 public:
  // Held while a download runs; the next waiter goes on when it is dropped.
  class Pass {
   public:
    explicit Pass(DownloadGate* gate) : gate_(gate) {}
    Pass(Pass&& other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    Pass& operator=(Pass&&) = delete;
    Pass(const Pass&) = delete;
    ~Pass() {
      if (gate_ != nullptr) gate_->leave();
    }

   private:
    DownloadGate* gate_;
  };

  // Resumes (on the task's own executor) once every earlier holder has left, in order.
  Task<Pass> enter();

  // How many downloads wait for the gate now.
  std::size_t waiting();

 private:
  void leave();

  std::mutex mu_;
  bool held_ = false;
  std::deque<std::function<void()>> waiters_;
};

// The gate all downloads of this process pass.
DownloadGate& download_gate();

}  // namespace quorv
