// What the window does when its page's web process ends (killed for memory, crashed): load the
// page again, unless the page has ended too often of late, when loading it again would only
// loop and the window shows a message instead.
//
// Threads: one owner thread (the main thread in the shell).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace quorv::shell {

class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;

  // The page is given up when it has ended this many times within kPeriod.
  static constexpr std::size_t kEndsToGiveUp = 3;
  static constexpr std::chrono::seconds kPeriod{60};

  enum class Answer { reload, give_up };

  // Notes an end of the page at `now` and says what to do about it.
  Answer ended(Clock::time_point now);

  // The user asks for the page again after it was given up: earlier ends no longer count.
  void forget() { ends_.clear(); }

 private:
  // The ends within the last kPeriod, oldest first; never more than kEndsToGiveUp.
  std::deque<Clock::time_point> ends_;
};

}  // namespace quorv::shell
