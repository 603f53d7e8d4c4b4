// Showing a file in the file manager: the desktop's FileManager1 D-Bus service selects it;
// without one, xdg-open opens its folder.
//
// Threads: the main thread, whose main loop receives the service's answer.
#pragma once

#include <string>

#include "util/result.hpp"

namespace quorv::shell {

// Fails only when nothing could be started; the error is the operating system's
// text. Returns without
// waiting for the file manager: the request to the service is answered on the main loop, and
// a service that then fails hands over to xdg-open.
Result<void> show_in_file_manager(const std::string& target);

}  // namespace quorv::shell
