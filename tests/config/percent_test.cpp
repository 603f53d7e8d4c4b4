#include <gtest/gtest.h>

#include "config/percent.hpp"

namespace quorv::config {
namespace {

struct DecodeCase {
  const char* in;
  std::string exact;
  std::string lossy;
};

TEST(PercentDecode, ExactAndLossy) {
  const DecodeCase cases[] = {
      {"plain", "plain", "plain"},
      {"%41%62", "Ab", "Ab"},
      {"logo%2Epng", "logo.png", "logo.png"},
      {"%2F%2ftmp", "//tmp", "//tmp"},
      {"%E4%B8%AD", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      // Malformed escapes stay literal.
      {"%", "%", "%"},
      {"%4", "%4", "%4"},
      {"a%zzb", "a%zzb", "a%zzb"},
      {"%%41", "%A", "%A"},
      // A lone high byte survives exact decoding and is replaced by lossy decoding.
      {"x%FFy", "x\xFFy", "x\xEF\xBF\xBDy"},
      {"%C3", "\xC3", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(percent_decode(c.in), c.exact);
    EXPECT_EQ(percent_decode_lossy(c.in), c.lossy);
  }
}

}  // namespace
}  // namespace quorv::config
