// How one JSON value is read as a record member's type, with the readers' error texts
// ("invalid type: {}, expected {}", "invalid value: {}, expected {}").
//
// Threads: any; no shared state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace quorv::records {

Result<std::string> read_text(const nlohmann::json& v);

// A JSON integer 0..4294967295. Out-of-range integers are invalid values; numbers written
// with a fraction or exponent are of the wrong type.
Result<uint32_t> read_u32(const nlohmann::json& v);

Result<bool> read_bool(const nlohmann::json& v);

// Null is no value; anything else is read as T.
template <class T, class Reader>
Result<std::optional<T>> read_optional(const nlohmann::json& v, Reader reader) {
  if (v.is_null()) return std::optional<T>{};
  Result<T> r = reader(v);
  if (!r) return std::move(r).take_error();
  return std::optional<T>{std::move(r).value()};
}

Result<std::optional<std::string>> read_optional_text(const nlohmann::json& v);
Result<std::optional<uint32_t>> read_optional_u32(const nlohmann::json& v);
Result<std::optional<bool>> read_optional_bool(const nlohmann::json& v);

}  // namespace quorv::records
