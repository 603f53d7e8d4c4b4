// The window's answer to its page's web process ending: the page is loaded again, unless it
// has ended three times within a minute, when loading it again would only loop.
#include "shell/rules/page_restarts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorv::shell {
namespace {

using Answer = PageRestarts::Answer;
using std::chrono::milliseconds;

struct End {
  long long at_ms;  // since the first observation
  Answer answer;
  bool user_retries_first = false;
};

TEST(PageRestarts, ReloadsUntilThePageEndsTooOftenWithinAMinute) {
  constexpr Answer R = Answer::reload;
  constexpr Answer G = Answer::give_up;
  struct Case {
    std::string what;
    std::vector<End> ends;
  } cases[] = {
      {"one end", {{0, R}}},
      {"two ends in a second", {{0, R}, {500, R}}},
      {"three ends in a minute", {{0, R}, {20'000, R}, {40'000, G}}},
      {"three ends at once", {{0, R}, {0, R}, {0, G}}},
      {"the third just inside the minute", {{0, R}, {1'000, R}, {59'999, G}}},
      {"the first a whole minute before the third", {{0, R}, {1'000, R}, {60'000, R}}},
      {"ends spread over hours", {{0, R}, {3'600'000, R}, {7'200'000, R}, {10'800'000, R}}},
      // Only the last minute counts: an old end does not add to new ones.
      {"old ends drop out", {{0, R}, {50'000, R}, {100'000, R}, {105'000, G}}},
      // Given up, it stays given up while it keeps ending.
      {"keeps ending after the message", {{0, R}, {1'000, R}, {2'000, G}, {3'000, G}}},
      // The user's own try starts the count afresh.
      {"the user asks again",
       {{0, R}, {1'000, R}, {2'000, G}, {3'000, R, true}, {4'000, R}, {5'000, G}}},
  };
  for (const Case& c : cases) {
    PageRestarts restarts;
    const PageRestarts::Clock::time_point start{milliseconds(1'000'000)};
    for (size_t i = 0; i < c.ends.size(); ++i) {
      const End& e = c.ends[i];
      if (e.user_retries_first) restarts.forget();
      EXPECT_EQ(restarts.ended(start + milliseconds(e.at_ms)), e.answer)
          << c.what << ", end " << i + 1;
    }
  }
}

}  // namespace
}  // namespace quorv::shell
