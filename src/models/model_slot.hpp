// The process-wide model slot: one lock guarding at most one loaded model, plus the lock's
// poisoned mark. An unexpected exception that escapes while the lock is held (an inference
// ending by a fault) poisons the slot for the rest of the process.
//
// Threads: any. The lock is held for a whole inference; nothing else is locked under it.
// holds_model() does not take it: the window's main thread asks, and must not wait out an
// inference for the answer.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "models/birefnet_model.hpp"
#include "util/result.hpp"

namespace quorv {

class ModelSlot {
 public:
  ModelSlot() = default;
  ModelSlot(const ModelSlot&) = delete;
  ModelSlot& operator=(const ModelSlot&) = delete;

  // Whether a model is loaded; false once poisoned. Answers at once, also during an inference.
  bool holds_model() const { return usable_.load(std::memory_order_acquire); }

  // Puts `model` in place of the held one (released under the lock). Poisoned: fails with
  // "Mutex poisoned" and `model` is released after the lock.
  Result<void> replace(BiRefNetModel model);

  // Runs fn(model) -> Result<T> under the lock. Fails with "Mutex poisoned" or "Session not
  // initialized" without calling fn. An exception escaping fn poisons the slot and goes on.
  template <class F>
  auto with_model(F&& fn) -> std::invoke_result_t<F&, BiRefNetModel&>;

 private:
  std::mutex mu_;
  std::optional<BiRefNetModel> model_;
  bool poisoned_ = false;
  // A model is held and the slot is not poisoned; written under the lock.
  std::atomic<bool> usable_ = false;
};

template <class F>
auto ModelSlot::with_model(F&& fn) -> std::invoke_result_t<F&, BiRefNetModel&> {
  std::lock_guard lock(mu_);
  if (poisoned_) return fail("Mutex poisoned");
  if (!model_) return fail("Session not initialized");
  try {
    return fn(*model_);
  } catch (...) {
    poisoned_ = true;
    usable_.store(false, std::memory_order_release);
    throw;
  }
}

// Access to the one slot of the process, created empty on first use and never destroyed:
// BIREFNET_MODEL->holds_model().
class ProcessModelSlot {
 public:
  ModelSlot& operator*() const;
  ModelSlot* operator->() const { return &**this; }
};

inline constexpr ProcessModelSlot BIREFNET_MODEL{};

}  // namespace quorv
