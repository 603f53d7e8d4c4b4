#include "models/ort_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "models/immortal.hpp"
#include "models/ort_allocator.hpp"

namespace quorv {
namespace {

// The runtime's own log output is shown nowhere.
void drop_message(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

}  // namespace

void switch_off_runtime_telemetry() {
  const char* now = std::getenv(kNoTelemetryVariable);
  if (now == nullptr || std::strcmp(now, "1") != 0) ::setenv(kNoTelemetryVariable, "1", 1);
}

Result<const Ort::Env*> ort_environment() {
  static models::Immortal<std::mutex> mu;
  static models::Immortal<std::optional<Ort::Env>> env;
  std::lock_guard lock(*mu);
  if (env->has_value()) return &**env;

  // Read by the library when the environment is created (see the header).
  switch_off_runtime_telemetry();
  const OrtApi& api = Ort::GetApi();
  OrtEnv* raw = nullptr;
  Ort::Status created(api.CreateEnvWithCustomLogger(drop_message, nullptr,
                                                    ORT_LOGGING_LEVEL_VERBOSE, "default", &raw));
  if (!created.IsOK()) return fail(created.GetErrorMessage());
  env->emplace(raw);
  // A local tool sends and records nothing about its user. A refusal must not stop the model
  // from loading.
  Ort::Status telemetry(api.DisableTelemetryEvents(raw));
  // Sessions take their CPU memory from this allocator (see ort_allocator.hpp). If the runtime
  // refuses it, sessions keep their own arena: slower first runs, same results.
  Ort::Status shared(api.RegisterAllocator(raw, session_allocator()));
  return &**env;
}

}  // namespace quorv
