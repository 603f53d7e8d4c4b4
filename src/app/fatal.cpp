#include "app/fatal.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>

#include "util/temp_files.hpp"

namespace quorv::app {

void fatal_exit(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  quick_exit_with(kFatalExitCode);
}

void quick_exit_with(int code) {
  // Half-written files of tasks still running go; the finished ones are in place.
  temp_files::remove_live();
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace quorv::app
