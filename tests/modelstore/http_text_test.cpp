/*
 * Checks three HTTP text helpers. status_text pairs a code with its standard reason phrase or a
 * fallback. parse_content_length accepts plain decimal lengths that fit in uint64.
 * parse_content_range yields first, last and an optional complete length.
 */
#include "modelstore/http_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quorv {
namespace {

TEST(StatusText, StandardPhraseOrUnknown) {
  EXPECT_EQ(status_text(416), "416 Range Not Satisfiable");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  // 599 lies in the 5xx range but has no standard phrase, so the fallback text follows the number.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

struct LengthCase {
  std::string value;
  std::optional<std::uint64_t> expected;
};

TEST(ContentLength, ReadStrictly) {
  // Accepted are surrounding spaces, one leading plus, zero and exactly the uint64 maximum.
  // Rejected are one past the maximum, a minus or doubled sign, inner spaces, hex, exponents,
  // non-digit bytes and empty input.
  const LengthCase cases[] = {
      {"123", 123},
      {" 123 ", 123},
      {"+42", 42},
      {"0", 0},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"", std::nullopt},
      {"12 34", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12\x01", std::nullopt},
      {"12\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_content_length(c.value), c.expected) << "value: " << c.value;
  }
}

TEST(ContentRange, FirstLastAndCompleteLength) {
  auto r = parse_content_range("bytes 100-999/1000");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 100u);
  EXPECT_EQ(r->last, 999u);
  EXPECT_EQ(r->complete, 1000u);

  // An asterisk for the complete length still parses, with complete left empty.
  auto unknown = parse_content_range("bytes 0-9/*");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->complete);

  // Rejected are a form without first-last, a unit other than bytes, first after last, a missing
  // complete length and empty input.
  for (const char* bad : {"bytes */1000", "items 0-9/10", "bytes 9-0/10", "bytes 0-9", ""}) {
    EXPECT_FALSE(parse_content_range(bad)) << bad;
  }
}

}  // namespace
}  // namespace quorv
