// The gate that keeps this process's downloads one at a time: they share the partial file and
// the cancel flag. Other processes are kept out by the lock file (download_lock.hpp).
#pragma once

#include "runtime/task_gate.hpp"

namespace quorv {

using DownloadGate = TaskGate;

// The gate all downloads of this process pass.
TaskGate& download_gate();

}  // namespace quorv
