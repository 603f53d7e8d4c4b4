// The process-wide ONNX Runtime environment, shared by every session. Created at the first
// session build with a logger that drops the runtime's messages and with the runtime's
// telemetry switched off, then kept until the process ends; sessions may be released during
// exit, so the environment never is.
//
// Telemetry: the library we ship (the CPU build of onnxruntime-node) carries a telemetry
// client that, when an environment is created, writes /tmp/mat-debug-<pid>.log and a device id
// and event store under ~/.cache/Microsoft/DeveloperTools/.onnxruntime, whatever
// DisableTelemetryEvents says afterwards. Only the variable ORT_DISABLE_TELEMETRY=1, read at
// that moment, keeps it from starting; switch_off_runtime_telemetry sets it.
//
// Threads: any; creation is serialised by its own lock. switch_off_runtime_telemetry changes
// the environment: the program calls it first thing in main, before other threads exist, so
// the call at environment creation finds it set and changes nothing.
#pragma once

#include <onnxruntime_cxx_api.h>

#include "util/result.hpp"

namespace quorv {

inline constexpr const char* kNoTelemetryVariable = "ORT_DISABLE_TELEMETRY";

// Sets ORT_DISABLE_TELEMETRY=1 unless it already is.
void switch_off_runtime_telemetry();

// The environment, created on the first call. A failed creation answers the runtime's
// message and is tried again by the next call.
Result<const Ort::Env*> ort_environment();

}  // namespace quorv
