// Writing ProcessResult as process_image's JSON reply: one compact object, members in
// declaration order, an absent mask as null.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <string>

#include "records/records.hpp"

namespace quorv {

std::string serialize_process_result(const ProcessResult& result);

// The fileSize member's value: a decimal 64-bit unsigned integer.
std::string serialize_file_size_field(uint64_t size);

}  // namespace quorv
