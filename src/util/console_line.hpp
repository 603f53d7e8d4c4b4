// Trace lines on standard output. Each line goes out in one write and is flushed at once,
// so lines from several threads never mix mid-line and none is lost if the process dies.
// Threads: any.
#pragma once

#include <string_view>

namespace quorv {

void console_line(std::string_view line);

}  // namespace quorv
