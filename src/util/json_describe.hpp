// How a JSON value is named in argument error texts: string "abc", integer `5`,
// floating point `95.0`, boolean `true`, null, map, sequence.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quorv {

std::string describe_json_value(const nlohmann::json& value);

// "invalid type: {found}, expected {expected}"
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected);

// JSON text of any value; invalid UTF-8 inside strings becomes U+FFFD instead of throwing.
std::string to_json_text(const nlohmann::json& value);
std::string to_json_text(const nlohmann::ordered_json& value);

}  // namespace quorv
