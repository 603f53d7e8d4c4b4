// How a task command answers: once, from its task, holding nothing of the call by then.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "bridge/command_runner.hpp"
#include "support/fake_app.hpp"

namespace quorv {
namespace {

using testing::FakeApp;

Task<Reply> succeeding(CommandCall&) {
  co_return Reply::null();
}
Task<Reply> failing(CommandCall&) {
  co_return Reply::failure("no");
}
Task<Reply> throwing(CommandCall&) {
  throw std::runtime_error("thrown");
  co_return Reply::null();
}

struct Answer {
  Reply reply;
  long app_holders = 0;  // owners of the application handle while the answer is sent
};

// The answer is sent only after the task has let go of the call: a caller that drops its
// handle on receiving the answer must be the last owner, or the runtime the handle owns
// would be destroyed on one of its own threads.
TEST(RunAsTask, AnswersOnceAfterReleasingTheCall) {
  struct Case {
    const char* what;
    TaskBody body;
    bool ok;
    const char* json;
  } cases[] = {
      {"success", succeeding, true, "null"},
      {"failure", failing, false, "\"no\""},
      {"exception", throwing, false, "\"thrown\""},
  };
  for (const auto& c : cases) {
    auto app = std::make_shared<FakeApp>();
    std::weak_ptr<AppHandle> watch = app;
    auto answered = std::make_shared<std::promise<Answer>>();
    CommandCall call;
    call.name = "task";
    call.app = app;
    call.reply = ReplyChannel([answered, watch](Reply r) {
      answered->set_value({std::move(r), watch.use_count()});
    });
    run_as_task(std::move(call), c.body);
    const Answer a = answered->get_future().get();
    EXPECT_EQ(a.reply.ok, c.ok) << c.what;
    EXPECT_EQ(a.reply.json, c.json) << c.what;
    EXPECT_EQ(a.app_holders, 1) << c.what << ": only the caller holds the handle";
  }
}

}  // namespace
}  // namespace quorv
