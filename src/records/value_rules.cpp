/*
 * Reads single JSON values as text, u32 or boolean. It also wraps each as an optional member,
 * where null means absent. Every refusal is a Result error that describes the offending value.
 */
#include "records/value_rules.hpp"

#include <limits>

#include "util/json_describe.hpp"

namespace quorv::records {

Result<std::string> read_text(const nlohmann::json& v) {
  if (!v.is_string()) return fail(invalid_type_text(v, "a string"));
  return v.get<std::string>();
}

Result<uint32_t> read_u32(const nlohmann::json& v) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  const auto invalid_value = [&] {
    return fail("invalid value: " + describe_json_value(v) + ", expected u32");
  };
  // Non-negative integers are stored unsigned, so 4294967296 lands here and fails as an invalid
  // value. Signed-stored integers go to the next branch, where -1 is refused the same way. 1.5 and
  // 1e3 are floats and reach the final invalid-type error.
  if (v.is_number_unsigned()) {
    const uint64_t n = v.get<uint64_t>();
    if (n > kMax) return invalid_value();
    return static_cast<uint32_t>(n);
  }
  if (v.is_number_integer()) {
    const int64_t n = v.get<int64_t>();
    if (n < 0 || static_cast<uint64_t>(n) > kMax) return invalid_value();
    return static_cast<uint32_t>(n);
  }
  return fail(invalid_type_text(v, "u32"));
}

Result<bool> read_bool(const nlohmann::json& v) {
  if (!v.is_boolean()) return fail(invalid_type_text(v, "a boolean"));
  return v.get<bool>();
}

Result<std::optional<std::string>> read_optional_text(const nlohmann::json& v) {
  return read_optional<std::string>(v, read_text);
}

Result<std::optional<uint32_t>> read_optional_u32(const nlohmann::json& v) {
  return read_optional<uint32_t>(v, read_u32);
}

Result<std::optional<bool>> read_optional_bool(const nlohmann::json& v) {
  return read_optional<bool>(v, read_bool);
}

}  // namespace quorv::records
