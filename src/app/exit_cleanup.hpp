// This process's temporary files go on every way out: the normal end and the fatal exits
// (quick_exit_with), and SIGTERM, SIGINT and SIGHUP, after which the signal still ends the
// process as it would have. A crash leaves them to the sweep of the next start.
//
// Threads: install once on the main thread before other threads start.
#pragma once

namespace quorv::app {

void install_exit_cleanup();

}  // namespace quorv::app
