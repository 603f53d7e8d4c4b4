// The task runtime and the one-shot channel: results and exceptions cross threads intact,
// and a channel whose sender goes away closes instead of hanging its receiver.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"

namespace quorv {
namespace {

class RuntimeTest : public ::testing::Test {
 protected:
  Runtime rt{2, 2};
};

TEST_F(RuntimeTest, SpawnBlockingAnswersTheResultFromAnotherThread) {
  const auto caller = std::this_thread::get_id();
  auto [value, ran_on] =
      rt.block_on<std::pair<int, std::thread::id>>([&]() -> Task<std::pair<int, std::thread::id>> {
        co_return co_await rt.spawn_blocking([] {
          return std::pair{42, std::this_thread::get_id()};
        });
      });
  EXPECT_EQ(value, 42);
  EXPECT_NE(ran_on, caller);
}

TEST_F(RuntimeTest, SpawnBlockingOwnsWhatItsFunctionCapturedAndHandsBackTheResult) {
  // The function holds a picture by value and answers a buffer of its own; the caller must
  // get that buffer intact after the function and its captures are gone, each destroyed
  // exactly once. (The function is a named value: GCC 12 mishandles a temporary with a
  // destructor inside a co_await expression, whatever the callee does.)
  for (int round = 0; round < 5; ++round) {
    auto sum = rt.block_on<double>([&]() -> Task<double> {
      std::vector<uint8_t> picture(1 << 20, 7);
      auto work = [copy = picture]() mutable {
        std::vector<float> out(copy.size(), 0.5f);
        copy.clear();
        return out;
      };
      std::vector<float> mask = co_await rt.spawn_blocking(std::move(work));
      double total = 0;
      for (float v : mask)
        total += v;
      co_return total;
    });
    EXPECT_EQ(sum, 0.5 * (1 << 20));
  }
}

TEST_F(RuntimeTest, SpawnBlockingRethrowsInTheAwaitingTask) {
  std::string caught;
  rt.block_on<void>([&]() -> Task<void> {
    try {
      co_await rt.spawn_blocking([]() -> int { throw std::runtime_error("blocking failed"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  EXPECT_EQ(caught, "blocking failed");
}

TEST_F(RuntimeTest, BlockOnPassesAnExceptionToTheCaller) {
  EXPECT_THROW(rt.block_on<int>([]() -> Task<int> {
    throw std::logic_error("task failed");
    co_return 0;
  }),
               std::logic_error);
}

TEST_F(RuntimeTest, SpawnReturnsAtOnceAndAFailedTaskLeavesTheRuntimeWorking) {
  rt.spawn([]() -> Task<void> {
    throw std::runtime_error("escaped");
    co_return;
  });
  std::promise<int> done;
  auto future = done.get_future();
  std::promise<void> gate;
  auto gate_future = gate.get_future().share();
  rt.spawn([&, gate_future]() -> Task<void> {
    gate_future.wait();
    done.set_value(7);
    co_return;
  });
  // spawn did not wait for the task, which is still held at the gate.
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  gate.set_value();
  EXPECT_EQ(future.get(), 7);
}

TEST_F(RuntimeTest, OneShotDeliversAValueSentFromAnotherThread) {
  OneShot<std::string> ch(rt.executor());
  auto sender = ch.sender();
  std::thread([sender] { sender.send("hello"); }).join();
  auto got = rt.block_on<std::optional<std::string>>([&]() { return ch.receive(); });
  EXPECT_EQ(got, "hello");
}

TEST_F(RuntimeTest, OneShotKeepsTheFirstOfTwoSends) {
  OneShot<int> ch(rt.executor());
  auto sender = ch.sender();
  auto copy = sender;
  sender.send(1);
  copy.send(2);
  EXPECT_EQ(rt.block_on<std::optional<int>>([&]() { return ch.receive(); }), 1);
}

TEST_F(RuntimeTest, OneShotClosesWhenEverySenderIsDroppedUnsent) {
  OneShot<int> ch(rt.executor());
  std::promise<std::optional<int>> result;
  auto future = result.get_future();
  {
    auto sender = ch.sender();
    auto copy = sender;
    rt.spawn([&]() -> Task<void> { result.set_value(co_await ch.receive()); });
  }
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(future.get(), std::nullopt);
}

}  // namespace
}  // namespace quorv
