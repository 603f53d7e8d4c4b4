/*
 * Drops ends older than kPeriod, records this end, and answers give_up once kEndsToGiveUp fall
 * within it.
 */
#include "shell/rules/page_restarts.hpp"

namespace quorv::shell {

PageRestarts::Answer PageRestarts::ended(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= kPeriod)
    ends_.pop_front();
  ends_.push_back(now);
  if (ends_.size() < kEndsToGiveUp) return Answer::reload;
  ends_.pop_front();
  return Answer::give_up;
}

}  // namespace quorv::shell
