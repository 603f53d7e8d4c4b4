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

using SyncBody = std::function<Reply(CommandCall&)>;
using TaskBody = std::function<Task<Reply>(CommandCall&)>;

// Runs `body` now and answers with its reply; an exception becomes a failure reply.
void run_on_main(CommandCall& call, const SyncBody& body) noexcept;

// Starts `body` as a task on the call's runtime and returns at once; the task answers.
void run_as_task(CommandCall call, TaskBody body);

// Runs `body` off the main thread and returns at once; bodies started this way run one at a
// time in the order started, so their replies keep the order of the calls.
void run_in_order(CommandCall call, SyncBody body);

enum class RunMode { main_thread, in_order, task };

// One command: its name, how it runs and its body. Only the body that matches `mode` is set.
struct CommandRow {
  std::string_view name;
  RunMode mode;
  Reply (*sync_body)(CommandCall&) = nullptr;  // main_thread and in_order
  Task<Reply> (*task_body)(CommandCall&) = nullptr;
};

constexpr CommandRow on_main(std::string_view name, Reply (*body)(CommandCall&)) {
  return {name, RunMode::main_thread, body, nullptr};
}
constexpr CommandRow in_order(std::string_view name, Reply (*body)(CommandCall&)) {
  return {name, RunMode::in_order, body, nullptr};
}
constexpr CommandRow as_task(std::string_view name, Task<Reply> (*body)(CommandCall&)) {
  return {name, RunMode::task, nullptr, body};
}

// Runs `call` the row's way: answered before this returns on the main thread, or later off
// it.
void run_row(const CommandRow& row, CommandCall call);

}  // namespace quorv
