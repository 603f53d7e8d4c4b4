// The one trampoline through which C libraries call C++: nothing escapes it.
#include "util/c_entry.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace quorv {
namespace {

TEST(ExceptionText, NamesWhatWasThrown) {
  const auto text_of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return exception_text(std::current_exception());
    }
  };
  EXPECT_EQ(text_of(std::runtime_error("disk gone")), "disk gone");
  EXPECT_EQ(text_of(std::bad_alloc()), "out of memory");
  EXPECT_EQ(text_of(42), "unknown error");
}

int answer_or_throw(int v) {
  if (v < 0) throw std::runtime_error("negative");
  return v * 2;
}

void always_throws(int*) {
  throw std::logic_error("broken");
}

TEST(CEntry, AnExceptionBecomesTheZeroAnswer) {
  constexpr auto entry = c_entry<&answer_or_throw>;
  static_assert(noexcept(entry(1)));
  EXPECT_EQ(entry(21), 42);
  EXPECT_EQ(entry(-1), 0);
  int n = 0;
  c_entry<&always_throws>(&n);  // returns instead of unwinding into the caller
}

TEST(GuardedCall, HandsTheTextToTheCallsErrorHandler) {
  std::string seen;
  const auto keep = [&](std::exception_ptr e) { seen = exception_text(e); };
  EXPECT_EQ(guarded_call(7, keep, [] { return answer_or_throw(-5); }), 7);
  EXPECT_EQ(seen, "negative");
  seen.clear();
  EXPECT_EQ(guarded_call(7, keep, [] { return answer_or_throw(5); }), 10);
  EXPECT_EQ(seen, "");
  // A handler that throws as well is logged, and the fallback still comes back.
  EXPECT_EQ(guarded_call(
                -1, [](std::exception_ptr) { throw std::runtime_error("again"); },
                [] { return answer_or_throw(-5); }),
            -1);
}

}  // namespace
}  // namespace quorv
