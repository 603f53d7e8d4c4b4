// The process-wide logger: records (time, level, target, text) to standard error, configured
// from the environment once, before anything else runs. Standard output stays free for the
// commands' trace lines.
//
// QUORV_LOG        level filter: off, error, warn, info (default), debug, trace
// QUORV_LOG_STYLE  exactly "always" forces colours, "never" turns them off, anything else
//                  (other case, blanks) is automatic
//
// Threads: install_logger() on the main thread at start; logging itself from any thread.
#pragma once

#include <spdlog/common.h>

namespace quorv::app {

inline constexpr const char* kLogFilterVar = "QUORV_LOG";
inline constexpr const char* kLogStyleVar = "QUORV_LOG_STYLE";

struct LogSettings {
  spdlog::level::level_enum level = spdlog::level::info;
  spdlog::color_mode colors = spdlog::color_mode::automatic;
};

// Unset or unknown filter values mean info.
LogSettings log_settings_from(const char* filter, const char* style);
LogSettings log_settings_from_env();

// Installs the default logger with these settings; targets made earlier by log_target() are
// moved onto the same sink and level, and later ones copy them.
void install_logger(const LogSettings& settings);

}  // namespace quorv::app
