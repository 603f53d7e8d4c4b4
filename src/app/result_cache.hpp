// The cache folder where results wait until the user saves them: emptied at start, so nothing
// a user did not keep outlives the program, unless another window (process) is still running
// and showing results from it. Each running process holds a shared lock on "results.lock"
// beside the folder; only a process that finds nobody holding it empties the folder.
//
// Threads: call before the window runs; no shared state.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace quorv::app {

// Removes everything inside `folder` and keeps the folder; a missing folder is fine.
Result<void> empty_folder(const std::filesystem::path& folder);

// Empties `folder` unless another process holds its lock, then holds the lock shared until the
// process ends. Answers whether it emptied. Failures are logged, never fatal.
bool empty_unless_in_use(const std::filesystem::path& folder);

// empty_unless_in_use on the results folder of the application's cache, as the shell
// resolves it from the environment.
void empty_result_cache();

}  // namespace quorv::app
