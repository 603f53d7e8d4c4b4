// The short-lived thread that builds the application context at start-up: started with an
// 8 MiB stack, given the embedded asset table, and waited for.
//
// Threads: called on the main thread, which blocks until the context thread ends.
#pragma once

#include <cstddef>
#include <functional>

#include "config/context.hpp"
#include "util/result.hpp"

namespace quorv::app {

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Runs `body` on a new thread named `name` with a stack of `stack_size` bytes and waits for
// it. Fails with "unable to create thread with 8MiB stack: <system error>" when the thread
// cannot start, and with the escaped exception's text when `body` throws.
Result<void> run_on_thread(const char* name, std::size_t stack_size, std::function<void()> body);

// The context thread's body: builds the context from the table and the embedded icon.
config::AppContext context_thread_body(config::AssetTable table);

// Starts the context thread with `table` and returns the context it built. The failure text is
// the whole fatal message for standard error.
Result<config::AppContext> build_context_on_thread(config::AssetTable table);

}  // namespace quorv::app
