#include "bridge/command_runner.hpp"

#include <exception>
#include <string>

#include "util/c_entry.hpp"

namespace quorv {
void run_on_main(CommandCall& call, const SyncBody& body) noexcept {
  Reply reply;
  try {
    reply = body(call);
  } catch (...) {
    reply = Reply::failure(exception_text(std::current_exception()));
  }
  call.reply.send(std::move(reply));
}

void run_as_task(CommandCall call, TaskBody body) {
  Runtime& rt = call.app->runtime();
  auto shared = std::make_shared<CommandCall>(std::move(call));
  rt.spawn([shared = std::move(shared), body = std::move(body)]() mutable -> Task<void> {
    std::shared_ptr<CommandCall> call = std::move(shared);
    Reply reply;
    try {
      reply = co_await body(*call);
    } catch (...) {
      reply = Reply::failure(exception_text(std::current_exception()));
    }
    // The call, and with it the application handle, goes before the answer: once answered,
    // the caller may drop the last handle, and the runtime it owns must then not be
    // destroyed here, on one of its own threads.
    ReplyChannel channel = std::move(call->reply);
    call.reset();
    channel.send(std::move(reply));
  });
}

void run_in_order(CommandCall call, SyncBody body) {
  Runtime& rt = call.app->runtime();
  auto shared = std::make_shared<CommandCall>(std::move(call));
  rt.post_serial([shared = std::move(shared), body = std::move(body)]() mutable noexcept {
    Reply reply;
    try {
      reply = body(*shared);
    } catch (...) {
      reply = Reply::failure(exception_text(std::current_exception()));
    }
    // As for tasks: the call and its application handle go before the answer.
    ReplyChannel channel = std::move(shared->reply);
    shared.reset();
    channel.send(std::move(reply));
  });
}

void run_row(const CommandRow& row, CommandCall call) {
  switch (row.mode) {
    case RunMode::task:
      run_as_task(std::move(call), row.task_body);
      return;
    case RunMode::in_order:
      run_in_order(std::move(call), row.sync_body);
      return;
    case RunMode::main_thread:
      run_on_main(call, row.sync_body);
      return;
  }
}

}  // namespace quorv
