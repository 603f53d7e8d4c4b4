#include "util/json_describe.hpp"

#include <gtest/gtest.h>

namespace quorv {
namespace {

using nlohmann::json;

// Numbers written with a fraction or an exponent are named in plain decimal from 1e-5 up to
// below 1e16 (whole numbers keep ".0"), and in exponent form without "+" or leading zeros
// outside that range.
TEST(DescribeJsonValue, FloatingPointForms) {
  struct Case {
    const char* json_text;
    const char* description;
  } cases[] = {
      {"95.0", "floating point `95.0`"},
      {"1e2", "floating point `100.0`"},
      {"1e5", "floating point `100000.0`"},
      {"1e15", "floating point `1000000000000000.0`"},
      {"1e16", "floating point `1e16`"},
      {"1.5e16", "floating point `1.5e16`"},
      {"1e21", "floating point `1e21`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {"0.1", "floating point `0.1`"},
      {"0.0001", "floating point `0.0001`"},
      {"0.00001", "floating point `0.00001`"},
      {"0.000001", "floating point `1e-6`"},
      {"1.5e-7", "floating point `1.5e-7`"},
      {"123456.75", "floating point `123456.75`"},
      {"-2.5", "floating point `-2.5`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.0", "floating point `0.0`"},
      {"1e300", "floating point `1e300`"},
      {"5e-324", "floating point `5e-324`"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe_json_value(json::parse(c.json_text)), c.description) << c.json_text;
}

TEST(DescribeJsonValue, OtherKinds) {
  struct Case {
    json value;
    const char* description;
  } cases[] = {
      {json(5), "integer `5`"},
      {json(-1), "integer `-1`"},
      {json("a\"b"), "string \"a\\\"b\""},
      {json(true), "boolean `true`"},
      {json(nullptr), "null"},
      {json::object(), "map"},
      {json::array(), "sequence"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe_json_value(c.value), c.description) << c.value.dump();
}

}  // namespace
}  // namespace quorv
