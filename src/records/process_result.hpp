// Writing ProcessResult as process_image's JSON reply: one compact object, members in
// declaration order, an absent mask as null.
//
// Threads: any; no shared state.
#pragma once

#include <string>

#include "records/records.hpp"

namespace quorv {

std::string serialize_process_result(const ProcessResult& result);

}  // namespace quorv
