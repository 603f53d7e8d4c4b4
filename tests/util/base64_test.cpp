/*
 * Checks base64 encoding and decoding against each other and against exact decoder error texts,
 * then the data URL wrapper. The helper below turns every decode into one string, so success and
 * failure cases share a single expected column.
 */
#include "util/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorv {
namespace {

// On failure the result is "ERR " followed by the error text, otherwise the decoded bytes, so an
// empty input that decodes gives "".
std::string decoded(std::string_view b64) {
  auto r = base64_decode(b64);
  if (!r) return "ERR " + r.error();
  return std::string(r->begin(), r->end());
}

TEST(Base64, EncodesWithPadding) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  // Each case is checked in both directions: the bytes encode to the text and the text decodes
  // back to the bytes.
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.in.begin(), c.in.end());
    EXPECT_EQ(base64_encode(bytes), c.out);
    EXPECT_EQ(decoded(c.out), c.in);
  }
}

// Errors give the byte value in decimal and its offset. In "Zh==" the 'h' (104) leaves nonzero
// bits below the single decoded byte, so it is refused as a last symbol.
TEST(Base64, CanonicalDecoderErrors) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Zm9v\nYg==", "ERR Invalid symbol 10, offset 4."},
      {"Zm 9v", "ERR Invalid symbol 32, offset 2."},
      {"Zm9v-_==", "ERR Invalid symbol 45, offset 4."},
      {"Zg", "ERR Invalid padding"},
      {"Zm8", "ERR Invalid padding"},
      {"Zm9vY", "ERR Invalid input length: 5"},
      {"Zh==", "ERR Invalid last symbol 104, offset 1."},
      {"Zm9=", "ERR Invalid last symbol 57, offset 2."},
      {"Zg=a", "ERR Invalid symbol 61, offset 2."},
      {"=Zg=", "ERR Invalid symbol 61, offset 0."},
      {"Zm9vZg===", "ERR Invalid symbol 61, offset 6."},
      {"Z===", "ERR Invalid symbol 61, offset 1."},
      {"Zm9v\n", "ERR Invalid symbol 10, offset 4."},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decoded(c.in), c.out) << c.in;
}

TEST(Base64, DataUrl) {
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  // The four bytes encode as "iVBORw==", and an empty payload leaves only the prefix.
  EXPECT_EQ(data_url("image/png", png), "data:image/png;base64,iVBORw==");
  EXPECT_EQ(data_url("image/png", {}), "data:image/png;base64,");
}

}  // namespace
}  // namespace quorv
