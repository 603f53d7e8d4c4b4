// The fixed application configuration: names, version, the one window, security settings and
// package information. Everything here is a build-time constant; nothing is read at run time.
//
// Threads: any (immutable values).
#pragma once

#include <optional>
#include <string_view>

namespace quorv::config {

inline constexpr std::string_view kProductName = "Quorv Desktop";
inline constexpr std::string_view kVersion = "0.3.0";
// Names the application's data folder under the user's data directory.
inline constexpr std::string_view kIdentifier = "com.quorv.studio";

struct SemVer {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  friend constexpr bool operator==(const SemVer&, const SemVer&) = default;
};

// "0.3.0" -> {0, 3, 0}; nullopt unless exactly three dot-separated decimal numbers.
std::optional<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string_view name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct WindowConfig {
  std::string_view label = "main";
  std::string_view start_page = "index.html";
  std::string_view title = "";
  int width = 1400;  // logical pixels, inner size
  int height = 900;
  int min_width = 1000;
  int min_height = 700;
  bool center = true;
  bool resizable = true;
  bool decorations = true;
  bool transparent = true;  // the page paints its own background
  bool file_drop = true;    // files dropped from the file manager become the file-drop event
  bool focused = true;
  bool visible = true;
  bool zoom_hotkeys = false;
  bool devtools = false;
};

struct SecurityConfig {
  std::optional<std::string_view> content_security_policy;  // none: nothing is added to pages
  bool asset_protocol = true;
  std::string_view asset_scope = "**";  // every local path
  bool freeze_prototype = false;
};

struct AppConfig {
  std::string_view product_name = kProductName;
  std::string_view version = kVersion;
  std::string_view identifier = kIdentifier;
  WindowConfig main_window;
  SecurityConfig security;
  bool global_script_interface = true;
};

const AppConfig& app_config();
const PackageInfo& package_info();

}  // namespace quorv::config
