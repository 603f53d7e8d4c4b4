/*
 * Hands out named loggers, each built once from the default logger's sinks and level.
 */
#include "util/log.hpp"

#include <mutex>

namespace quorv {

std::shared_ptr<spdlog::logger> log_target(const std::string& target) {
  static std::mutex mu;
  // Lookup and registration happen under one lock, so each name is registered only once.
  std::lock_guard lock(mu);
  if (auto existing = spdlog::get(target)) return existing;
  auto base = spdlog::default_logger();
  auto logger =
      std::make_shared<spdlog::logger>(target, base->sinks().begin(), base->sinks().end());
  logger->set_level(base->level());
  spdlog::register_logger(logger);
  return logger;
}

}  // namespace quorv
