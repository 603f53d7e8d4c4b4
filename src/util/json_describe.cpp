#include "util/json_describe.hpp"

#include <array>
#include <charconv>

#include "util/debug_text.hpp"

namespace quorv {
namespace {

// The shortest digits that read back as v, in the form the argument error texts use: plain
// decimal from 1e-5 up to below 1e16 (whole numbers keep ".0"), else d.ddde<exp> with no "+"
// and no leading zeros (95.0, 100000.0, 0.0001, 1e16, 1.5e-7).
std::string float_text(double v) {
  std::array<char, 64> buf{};
  auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
  const std::string sci(buf.data(), ec == std::errc{} ? end : buf.data());
  const size_t e_at = sci.find('e');
  if (e_at == std::string::npos) return sci;  // inf or nan, which JSON cannot hold
  bool negative = false;
  std::string digits;
  for (size_t i = 0; i < e_at; ++i) {
    if (sci[i] == '-') negative = true;
    if (sci[i] >= '0' && sci[i] <= '9') digits += sci[i];
  }
  if (digits.find_first_not_of('0') == std::string::npos) return negative ? "-0.0" : "0.0";
  const long length = static_cast<long>(digits.size());
  const long kk = std::stol(sci.substr(e_at + 1)) + 1;  // 10^(kk-1) <= |v| < 10^kk
  const long k = kk - length;
  // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string at -O3.
  std::string out = negative ? "-" : "";
  const auto digit_count = static_cast<size_t>(length);
  if (k >= 0 && kk <= 16) {
    out.append(digits).append(static_cast<size_t>(k), '0').append(".0");
  } else if (kk > 0 && kk <= 16) {
    const auto point = static_cast<size_t>(kk);
    out.append(digits, 0, point).append(1, '.').append(digits, point, digit_count - point);
  } else if (kk > -5 && kk <= 0) {
    out.append("0.").append(static_cast<size_t>(-kk), '0').append(digits);
  } else {
    out.append(digits, 0, 1);
    if (length > 1) out.append(1, '.').append(digits, 1, digit_count - 1);
    out.append(1, 'e').append(std::to_string(kk - 1));
  }
  return out;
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

std::string to_json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quorv
