// The cache folder where results wait until the user saves them: emptied at every start, so
// nothing a user did not keep outlives the program.
//
// Threads: call before the window runs; no shared state.
#pragma once

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace quorv::app {

// Removes everything inside `folder` and keeps the folder; a missing folder is fine.
Result<void> empty_folder(const std::filesystem::path& folder);

// Empties the results folder of the application's cache, as the shell resolves it from the
// environment. Failures are logged, never fatal.
void empty_result_cache();

}  // namespace quorv::app
