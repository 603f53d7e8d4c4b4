// The application context: the one immutable value that start-up builds from the embedded
// files and hands to the window shell (configuration, package information, default window
// icon, embedded assets, capability).
//
// Threads: built once on the context thread, read-only afterwards from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "config/capability.hpp"

namespace quorv::config {

// Raw 8-bit RGBA, not premultiplied, rows from the top.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  WindowIcon default_icon;
  AssetTable assets;
  std::span<const ServiceGroup> capability;
};

AppContext build_context(AssetTable assets, WindowIcon icon);

}  // namespace quorv::config
