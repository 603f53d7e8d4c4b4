// The interface files and the window icon, compiled into the program at build time from the
// interface's build output and icons/32x32.png (the definitions are generated).
//
// Threads: any (immutable data).
#pragma once

#include "config/asset_table.hpp"
#include "config/context.hpp"

namespace quorv::embedded {

// Entries keyed by URL path, each brotli-compressed.
config::AssetTable asset_table();

// 32x32 RGBA, 4096 bytes.
config::WindowIcon window_icon();

}  // namespace quorv::embedded
