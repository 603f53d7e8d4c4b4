/*
 * Checks the debug text helpers: quoting with escapes, rendering of an optional string, durations
 * in their largest unit, and lossy UTF-8 repair.
 */
#include "util/debug_text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace quorv {
namespace {

TEST(DebugQuote, EscapesLikeTheConsoleLines) {
  struct Case {
    std::string_view in;
    const char* out;
  } cases[] = {
      {"#ffffff", "\"#ffffff\""},
      {"C:\\photos\\cat.jpg", "\"C:\\\\photos\\\\cat.jpg\""},
      {"a\"b", "\"a\\\"b\""},
      {"tab\there\r\n", "\"tab\\there\\r\\n\""},
      {"\x01", "\"\\u{1}\""},
      {std::string_view("a\0b", 3), "\"a\\u{0}b\""},
      {"\x7f \u0085", "\"\\u{7f} \\u{85}\""},
      {"no\u00a0break", "\"no\\u{a0}break\""},
      {"soft\u00adhyphen", "\"soft\\u{ad}hyphen\""},
      {"zero\u200bwidth", "\"zero\\u{200b}width\""},
      {"\u2028\u3000", "\"\\u{2028}\\u{3000}\""},
      {"private\ue000", "\"private\\u{e000}\""},
      {"unassigned\U000E0080", "\"unassigned\\u{e0080}\""},
      {"caf\u00e9 \u00b7 e\u0301 \U0001F600", "\"caf\u00e9 \u00b7 e\u0301 \U0001F600\""},
      {"bad\xff", "\"bad\\xff\""},
      {"模型", "\"模型\""},
      {"", "\"\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(debug_quote(c.in), c.out) << c.in;
}

TEST(DebugOptional, SomeAndNone) {
  EXPECT_EQ(debug_optional(std::nullopt), "None");
  EXPECT_EQ(debug_optional(std::string("#fff")), "Some(\"#fff\")");
}

// The largest unit that the value reaches is used, with trailing zeros trimmed from the fraction.
// For example, 843,210,600 ns gives 843.2106ms. Microseconds are written with µ as the UTF-8 bytes
// C2 B5.
TEST(DebugDuration, LargestUnitWithTrimmedFraction) {
  using std::chrono::nanoseconds;
  struct Case {
    int64_t ns;
    const char* out;
  } cases[] = {
      {2'500'000'000, "2.5s"},
      {843'210'600, "843.2106ms"},
      {1'000'000'000, "1s"},
      {12'000, "12\xC2\xB5s"},
      {7, "7ns"},
      {0, "0ns"},
      {1'000'000'001, "1.000000001s"},
      {999, "999ns"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(debug_duration(nanoseconds(c.ns)), c.out) << c.ns;
}

TEST(LossyUtf8, ReplacesInvalidBytes) {
  EXPECT_EQ(lossy_utf8("ok"), "ok");
  EXPECT_EQ(lossy_utf8("a\xFFz"), "a\xEF\xBF\xBDz");
  // One replacement character for each broken sequence: the longest start of a valid
  // sequence, or a single byte that cannot start one.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\xE2\x82z", "a\uFFFDz"},
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xF0\x9F\x98.png", "\uFFFD.png"},
      {"\xC3", "\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x82\xAC\xE2\x82", "\u20AC\uFFFD"},
      {"\x80\x80", "\uFFFD\uFFFD"},
  };
  // For "\xE0\x80\x80", E0 cannot be followed by 80, so no byte starts a valid sequence and each
  // one gets its own replacement.
  for (const auto& c : cases)
    EXPECT_EQ(lossy_utf8(c.in), c.out) << ::testing::PrintToString(c.in);
  // A lead byte with no continuation makes the text invalid.
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_TRUE(is_valid_utf8("é"));
}

}  // namespace
}  // namespace quorv
