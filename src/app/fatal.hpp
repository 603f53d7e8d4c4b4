// Fatal start-up failures: one line on standard error and exit code 101, without clean-up.
//
// Threads: any.
#pragma once

#include <string_view>

namespace quorv::app {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal_exit(std::string_view text);

// Removes this process's temporary files, flushes standard output and error and ends the
// process at once with `code`. Nothing else runs: no static destructors, no joins of threads
// that may still be inside a task.
[[noreturn]] void quick_exit_with(int code);

}  // namespace quorv::app
