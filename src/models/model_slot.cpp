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

bool ModelSlot::holds_model() {
  std::lock_guard lock(mu_);
  return !poisoned_ && model_.has_value();
}

Result<void> ModelSlot::replace(BiRefNetModel model) {
  std::unique_lock lock(mu_);
  if (poisoned_) {
    lock.unlock();
    return fail("Mutex poisoned");
  }
  model_.reset();  // the old session is freed while the lock is held
  model_.emplace(std::move(model));
  return {};
}

}  // namespace quorv
