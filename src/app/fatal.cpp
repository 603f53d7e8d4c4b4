#include "app/fatal.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>

namespace quorv::app {

void fatal_exit(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  quick_exit_with(kFatalExitCode);
}

void quick_exit_with(int code) {
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace quorv::app
