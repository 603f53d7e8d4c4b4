// Showing a file in the file manager: the desktop's FileManager1 D-Bus service selects it;
// without one, xdg-open opens its folder.
//
// Threads: any (GDBus and g_spawn are thread-safe).
#pragma once

#include <string>

#include "util/result.hpp"

namespace quorv::shell {

// Fails only when nothing could be started; the error is the system's text.
Result<void> show_in_file_manager(const std::string& target);

}  // namespace quorv::shell
