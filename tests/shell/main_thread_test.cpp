// Work posted to the main loop runs through the C main loop: an exception in it is logged and
// the loop goes on with the next piece of work.
#include "shell/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace quorv::shell {
namespace {

TEST(PostToMain, AThrowingPieceOfWorkDoesNotEndTheLoop) {
  std::vector<int> ran;
  post_to_main([&] {
    ran.push_back(1);
    throw std::runtime_error("posted work failed");
  });
  post_to_main([&] { ran.push_back(2); });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ran.size() < 2 && std::chrono::steady_clock::now() < limit)
    g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quorv::shell
