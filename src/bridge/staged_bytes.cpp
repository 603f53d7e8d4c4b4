/*
 * One locked slot with a counter token: put bumps the counter, so only the newest token matches,
 * and take empties the slot.
 */
#include "bridge/staged_bytes.hpp"

#include <utility>

namespace quorv {

std::string StagedBytes::put(StagedData bytes) {
  std::lock_guard lock(mutex_);
  bytes_ = std::move(bytes);
  return std::to_string(++last_);
}

StagedData StagedBytes::take(std::string_view token) {
  std::lock_guard lock(mutex_);
  if (!bytes_ || token != std::to_string(last_)) return nullptr;
  return std::exchange(bytes_, nullptr);
}

StagedBytes& staged_bytes() {
  static StagedBytes store;
  return store;
}

}  // namespace quorv
