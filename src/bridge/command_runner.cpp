#include "bridge/command_runner.hpp"

#include <exception>
#include <new>
#include <string>

namespace quorv {
namespace {

std::string describe_exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

void run_on_main(CommandCall& call, const SyncBody& body) noexcept {
  Reply reply;
  try {
    reply = body(call);
  } catch (...) {
    reply = Reply::failure(describe_exception(std::current_exception()));
  }
  call.reply.send(std::move(reply));
}

void run_as_task(CommandCall call, TaskBody body) {
  Runtime& rt = call.app->runtime();
  auto shared = std::make_shared<CommandCall>(std::move(call));
  rt.spawn([shared, body = std::move(body)]() -> Task<void> {
    Reply reply;
    try {
      reply = co_await body(*shared);
    } catch (...) {
      reply = Reply::failure(describe_exception(std::current_exception()));
    }
    shared->reply.send(std::move(reply));
  });
}

}  // namespace quorv
