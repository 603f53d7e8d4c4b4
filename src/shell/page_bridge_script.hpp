// The page-side bridge script (page_bridge.js), compiled in at build time.
#pragma once

namespace quorv::shell {

extern const char* const kPageBridgeScript;

}  // namespace quorv::shell
