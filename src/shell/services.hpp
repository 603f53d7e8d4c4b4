// The shell's own services that the page calls directly ("plugin:<service>|<operation>"):
// app name and version, events, the open dialog and window dragging. The capability check
// has already passed when one of these runs.
//
// Threads: main thread.
#pragma once

#include "bridge/command_call.hpp"

namespace quorv::shell {

class PageBridge;

// Runs the service named by `call.name` and answers the call (now or when a dialog closes).
// False, with the call untouched, when the shell has no such service.
bool run_service(CommandCall& call, PageBridge& bridge);

}  // namespace quorv::shell
