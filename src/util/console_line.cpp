#include "util/console_line.hpp"

#include <cstdio>
#include <string>

namespace quorv {

void console_line(std::string_view line) {
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  // One locked write and flush: the stream lock keeps concurrent lines whole.
  ::flockfile(stdout);
  std::fwrite(whole.data(), 1, whole.size(), stdout);
  std::fflush(stdout);
  ::funlockfile(stdout);
}

}  // namespace quorv
