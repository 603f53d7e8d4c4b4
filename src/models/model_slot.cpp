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
  std::lock_guard lock(mu_);
  if (poisoned_) return fail("Mutex poisoned");
  model_.emplace(std::move(model));  // the old session is freed first, under the lock
  return {};
}

}  // namespace quorv
