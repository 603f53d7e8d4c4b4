// The one way from any thread back to the GTK main thread: the function runs on the main
// loop, after the caller's current work.
//
// Threads: post_to_main() from any thread; the function runs on the main thread.
#pragma once

#include <functional>

namespace quorv::shell {

void post_to_main(std::function<void()> fn);

}  // namespace quorv::shell
