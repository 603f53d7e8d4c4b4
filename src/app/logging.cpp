/*
 * Turns two environment texts into a log level and a colour mode, then installs them.
 * install_logger builds one shared standard-error colour sink that stamps UTC times. It makes that
 * sink the default logger and also rebinds every logger already in spdlog's registry to the same
 * sink and level.
 */
#include "app/logging.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace quorv::app {
namespace {

// A null pointer becomes the empty string. Surrounding whitespace is cut and each byte is lowered
// through unsigned char, so " Debug\n" becomes "debug".
std::string trimmed_lower(const char* text) {
  std::string s = text != nullptr ? text : "";
  const auto not_space = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), not_space));
  s.erase(std::find_if(s.rbegin(), s.rend(), not_space).base(), s.end());
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Any unmatched text falls through to info, including the empty string from an unset variable and
// "info" itself. "warning" is accepted as an alias of warn.
spdlog::level::level_enum parse_level(const std::string& name) {
  using L = spdlog::level::level_enum;
  if (name == "off") return L::off;
  if (name == "error") return L::err;
  if (name == "warn" || name == "warning") return L::warn;
  if (name == "debug") return L::debug;
  if (name == "trace") return L::trace;
  return L::info;
}

}  // namespace

LogSettings log_settings_from(const char* filter, const char* style) {
  LogSettings s;
  s.level = parse_level(trimmed_lower(filter));
  // Exactly these two words; any other spelling means automatic.
  const std::string_view st = style != nullptr ? style : "";
  // Unlike the filter, the style is neither trimmed nor lowered, so "Always" or " never" stays
  // automatic.
  if (st == "always") s.colors = spdlog::color_mode::always;
  if (st == "never") s.colors = spdlog::color_mode::never;
  return s;
}

LogSettings log_settings_from_env() {
  return log_settings_from(std::getenv(kLogFilterVar), std::getenv(kLogStyleVar));
}

void install_logger(const LogSettings& settings) {
  auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(settings.colors);
  sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
      "[%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %n] %v", spdlog::pattern_time_type::utc));
  auto logger = std::make_shared<spdlog::logger>("", sink);
  logger->set_level(settings.level);
  spdlog::set_default_logger(logger);
  // assign(1, sink) replaces each registered logger's sinks with the single shared sink.
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
    l->sinks().assign(1, sink);
    l->set_level(settings.level);
  });
}

}  // namespace quorv::app
