// Named log targets ("quorv_desktop", "quorv_desktop::models", ...). Every target shares the
// sinks and the level filter that start-up configures; before that, records go to standard
// error at level info.
//
// Threads: any.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace quorv {

// The logger of `target`, created on first use from the default logger's sinks and level.
std::shared_ptr<spdlog::logger> log_target(const std::string& target);

}  // namespace quorv
