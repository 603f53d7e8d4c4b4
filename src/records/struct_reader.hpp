// The one way every argument record is read from JSON: an object walked in key order (the
// map's own order) with unknown keys skipped and required members tested afterwards in
// declaration order, or an array holding every member in declaration order.
//
// Threads: any; no shared state.
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <bitset>
#include <span>
#include <string>
#include <string_view>

#include "records/value_rules.hpp"
#include "util/json_describe.hpp"
#include "util/result.hpp"

namespace quorv::records {

inline constexpr size_t kMaxFields = 16;

template <class R>
struct Field {
  std::string_view key;
  bool required;
  Result<void> (*read)(const nlohmann::json& value, R& into);
};

// Stores a value read by `reader` into `into.*member`.
template <auto Member, auto Reader, class R>
Result<void> store(const nlohmann::json& value, R& into) {
  auto r = Reader(value);
  if (!r) return std::move(r).take_error();
  into.*Member = std::move(r).value();
  return {};
}

// Member number of `key`, or fields.size() for a key that names no member.
template <class R>
size_t field_index(std::span<const Field<R>> fields, std::string_view key) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  return fields.size();
}

template <class R>
Result<R> read_object(const nlohmann::json& object, std::span<const Field<R>> fields) {
  R record{};
  std::bitset<kMaxFields> seen;
  for (const auto& [key, value] : object.items()) {
    const size_t i = field_index(fields, key);
    if (i >= fields.size()) continue;
    if (seen[i]) return fail("duplicate field `" + key + "`");
    seen[i] = true;
    if (auto r = fields[i].read(value, record); !r) return std::move(r).take_error();
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) {
      return fail("missing field `" + std::string(fields[i].key) + "`");
    }
  }
  return record;
}

// `expecting` is the record's description, e.g. "struct ThumbnailParams".
template <class R>
Result<R> read_array(const nlohmann::json& array, std::span<const Field<R>> fields,
                     std::string_view expecting) {
  R record{};
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i >= array.size()) {
      return fail("invalid length " + std::to_string(i) + ", expected " + std::string(expecting) +
                  " with " + std::to_string(fields.size()) + " elements");
    }
    if (auto r = fields[i].read(array[i], record); !r) return std::move(r).take_error();
  }
  if (array.size() > fields.size()) {
    return fail("invalid length " + std::to_string(array.size()) +
                ", expected fewer elements in array");
  }
  return record;
}

// An object by key, an array holding the first `array_fields` members in order (all of them by
// default), any other value refused by the record's description.
template <class R>
Result<R> read_record(const nlohmann::json& value, std::span<const Field<R>> fields,
                      std::string_view expecting, size_t array_fields = kMaxFields) {
  if (value.is_object()) return read_object<R>(value, fields);
  if (value.is_array()) {
    return read_array<R>(value, fields.first(std::min(array_fields, fields.size())), expecting);
  }
  return fail(invalid_type_text(value, expecting));
}

}  // namespace quorv::records
