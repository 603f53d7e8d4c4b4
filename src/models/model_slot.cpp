#include "models/model_slot.hpp"

#include "models/immortal.hpp"

namespace quorv {
namespace {

ModelSlot& new_model_slot() {
  // Never destroyed: a session must not be released after the runtime's own exit handlers.
  static models::Immortal<ModelSlot> slot;
  return *slot;
}

}  // namespace

ModelSlot& ProcessModelSlot::operator*() const {
  return new_model_slot();
}

Result<void> ModelSlot::replace(BiRefNetModel model) {
  std::lock_guard lock(mu_);
  if (poisoned_) return fail("Mutex poisoned");
  model_.emplace(std::move(model));  // the old session is freed first, under the lock
  usable_.store(true, std::memory_order_release);
  return {};
}

}  // namespace quorv
