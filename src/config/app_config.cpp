/*
 * Holds the fixed application configuration and package information as function-local constants,
 * and parses the dotted version text into numbers.
 */
#include "config/app_config.hpp"

#include <charconv>

namespace quorv::config {
namespace {

bool take_number(std::string_view& text, unsigned& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars rejects a sign on unsigned values and reports out-of-range numbers, so "-1" or a
  // value above UINT_MAX fail here.
  if (ec != std::errc() || ptr == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(ptr - text.data()));
  return true;
}

bool take_dot(std::string_view& text) {
  if (text.empty() || text.front() != '.') return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

// Leading zeros are accepted, so "01.2.3" gives {1, 2, 3}; "1.2" and "1.2.3-beta" fail.
std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  if (!take_number(text, v.major) || !take_dot(text) || !take_number(text, v.minor) ||
      !take_dot(text) || !take_number(text, v.patch) || !text.empty()) {
    return std::nullopt;
  }
  return v;
}

const AppConfig& app_config() {
  // Built once on first call; C++ makes that initialisation thread-safe.
  static const AppConfig config;
  return config;
}

const PackageInfo& package_info() {
  // The version constant always parses; a failure here would be a build mistake.
  static const PackageInfo info{
      .name = kProductName,
      .version = parse_semver(kVersion).value(),
      .authors = "quorv-dev",
      .description = "Quorv Desktop - AI Image Matting Tool",
      .package_name = "quorv-desktop",
  };
  return info;
}

}  // namespace quorv::config
