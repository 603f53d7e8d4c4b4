#include "util/json_describe.hpp"

#include <array>
#include <charconv>

#include "util/debug_text.hpp"

namespace quorv {
namespace {

// Shortest round-trip form with a decimal point kept for whole numbers (95.0, 1e21, 0.1).
std::string float_text(double v) {
  std::array<char, 64> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  std::string s(buf.data(), ec == std::errc{} ? end : buf.data());
  if (const auto e = s.find("e+"); e != std::string::npos) s.erase(e + 1, 1);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::string:
      return "string " + debug_quote(value.get_ref<const std::string&>());
    case T::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case T::number_float:
      return "floating point `" + float_text(value.get<double>()) + "`";
    case T::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::null:
      return "null";
    case T::object:
      return "map";
    case T::array:
      return "sequence";
    case T::binary:
      return "byte array";
    case T::discarded:
      break;
  }
  return "null";
}

std::string invalid_type_text(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string to_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quorv
