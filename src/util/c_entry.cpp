#include "util/c_entry.hpp"

#include <new>

#include "util/log.hpp"

namespace quorv {

std::string exception_text(std::exception_ptr e) noexcept {
  try {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      return "out of memory";
    } catch (const std::exception& ex) {
      return ex.what();
    } catch (...) {
      return "unknown error";
    }
  } catch (...) {
    // Copying what() ran out of memory.
    return "out of memory";
  }
}

void log_escaped_exception(std::string_view where, std::exception_ptr e) noexcept {
  try {
    log_target("quorv_desktop")->error("{} ended by an exception: {}", where, exception_text(e));
  } catch (...) {
    // Nothing is left to tell it to.
  }
}

}  // namespace quorv
