// Reading the argument records from a command's JSON: an object by key, an array by member
// position, any other value refused. Each reader answers the record whole or the error text
// that the bridge puts into the failure reply.
//
// Threads: any; no shared state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

#include "records/records.hpp"
#include "util/result.hpp"

namespace quorv {

// Object, array, or "invalid type: {}, expected struct ...".
Result<ProcessParams> read_process_params(const nlohmann::json& value);
Result<MattingSettings> read_matting_settings(const nlohmann::json& value);
Result<ThumbnailParams> read_thumbnail_params(const nlohmann::json& value);

// Member number of a MattingSettings key in declaration order; 10 for any other key.
size_t matting_settings_field_index(std::string_view key);

}  // namespace quorv
