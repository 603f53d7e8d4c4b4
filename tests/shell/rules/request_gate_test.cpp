// The page's requests while a blocking dialog is open: held, then handled in their order of
// arrival from the main loop once the last dialog has closed; a held request that opens a
// dialog of its own holds those that follow it.
#include "shell/rules/request_gate.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorv::shell {
namespace {

// A main loop of our own: scheduled functions run when the test says so.
struct Loop {
  std::deque<std::function<void()>> posted;
  void run() {
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
    }
  }
};

struct Fixture {
  Loop loop;
  std::vector<std::string> handled;
  // Requests whose handling opens a blocking dialog; `during` runs while it is open.
  std::string opens_dialog;
  std::function<void()> during;
  std::shared_ptr<DialogBlock> dialogs = std::make_shared<DialogBlock>();
  std::unique_ptr<RequestGate> gate = std::make_unique<RequestGate>(
      dialogs,
      [this](std::string_view r) {
        handled.emplace_back(r);
        if (r == opens_dialog) {
          dialogs->run([&] {
            if (during) during();
          });
        }
      },
      [this](std::function<void()> fn) { loop.posted.push_back(std::move(fn)); });
};

TEST(RequestGate, WithoutADialogRequestsAreHandledAtOnce) {
  Fixture f;
  f.gate->submit("a");
  f.gate->submit("b");
  EXPECT_EQ(f.handled, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(f.loop.posted.empty());
}

TEST(RequestGate, RequestsWaitForTheDialogThenRunInOrderFromTheLoop) {
  Fixture f;
  f.dialogs->run([&] {
    f.gate->submit("a");
    f.gate->submit("b");
    EXPECT_TRUE(f.handled.empty());
    EXPECT_EQ(f.gate->waiting(), 2u);
  });
  EXPECT_TRUE(f.handled.empty()) << "not from inside the dialog's closing";
  // A request between the close and the release still queues behind the earlier ones.
  f.gate->submit("c");
  f.loop.run();
  EXPECT_EQ(f.handled, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(f.gate->waiting(), 0u);
}

TEST(RequestGate, NestedDialogsReleaseWhenTheLastCloses) {
  Fixture f;
  f.dialogs->run([&] {
    f.dialogs->run([&] { f.gate->submit("a"); });
    f.loop.run();
    EXPECT_TRUE(f.handled.empty());
  });
  f.loop.run();
  EXPECT_EQ(f.handled, (std::vector<std::string>{"a"}));
}

TEST(RequestGate, AHeldRequestThatOpensADialogHoldsTheRest) {
  Fixture f;
  f.opens_dialog = "pick";
  f.during = [&] {
    f.gate->submit("during");
    // While this dialog is open nothing after "pick" has run.
    EXPECT_EQ(f.handled, (std::vector<std::string>{"first", "pick"}));
  };
  f.dialogs->run([&] {
    f.gate->submit("first");
    f.gate->submit("pick");
    f.gate->submit("after");
  });
  f.loop.run();
  EXPECT_EQ(f.handled, (std::vector<std::string>{"first", "pick", "after", "during"}));
  EXPECT_EQ(f.gate->waiting(), 0u);
}

TEST(RequestGate, AGateThatIsGoneHandlesNothingLater) {
  Fixture f;
  f.dialogs->run([&] { f.gate->submit("a"); });
  f.gate.reset();
  f.loop.run();
  EXPECT_TRUE(f.handled.empty());
}

TEST(RequestGate, ClearedRequestsAreNeverHandled) {
  Fixture f;
  f.dialogs->run([&] {
    f.gate->submit("old page");
    f.gate->clear();
    f.gate->submit("new page");
  });
  f.loop.run();
  EXPECT_EQ(f.handled, (std::vector<std::string>{"new page"}));
}

}  // namespace
}  // namespace quorv::shell
