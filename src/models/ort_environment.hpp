// The process-wide ONNX Runtime environment, shared by every session. Created at the first
// session build with a logger that drops the runtime's messages, then kept until the
// process ends; sessions may be released during exit, so the environment never is.
//
// Threads: any; creation is serialised by its own lock.
#pragma once

#include <onnxruntime_cxx_api.h>

#include "util/result.hpp"

namespace quorv {

// The environment, created on the first call. A failed creation answers the runtime's
// message and is tried again by the next call.
Result<const Ort::Env*> ort_environment();

}  // namespace quorv
