// How a command row runs its body: on the main thread, answering at once, or as a task on
// the runtime that answers when it ends. Nothing thrown by a body escapes either way.
//
// Threads: both are called on the main thread; task bodies run on runtime workers.
#pragma once

#include <functional>
#include <string_view>

#include "bridge/command_call.hpp"
#include "runtime/runtime.hpp"

namespace quorv {

struct CommandRow {
  std::string_view name;
  void (*handle)(CommandCall call);
};

using SyncBody = std::function<Reply(CommandCall&)>;
using TaskBody = std::function<Task<Reply>(CommandCall&)>;

// Runs `body` now and answers with its reply; an exception becomes a failure reply.
void run_on_main(CommandCall& call, const SyncBody& body) noexcept;

// Starts `body` as a task on the call's runtime and returns at once; the task answers.
void run_as_task(CommandCall call, TaskBody body);

// Runs `body` off the main thread and returns at once; bodies started this way run one at a
// time in the order started, so their replies keep the order of the calls.
void run_in_order(CommandCall call, SyncBody body);

}  // namespace quorv
