#include "models/session_loader.hpp"

#include "models/file_metadata.hpp"
#include "models/ort_environment.hpp"

namespace quorv {
namespace {

Ort::SessionOptions session_options() {
  Ort::SessionOptions options;
  // Without a device matching the policy the runtime refuses it; the session then runs on
  // its default provider, which is all inference needs.
  Ort::Status ignored(Ort::GetApi().SessionOptionsSetEpSelectionPolicy(
      options, OrtExecutionProviderDevicePolicy_MAX_EFFICIENCY));
  options.SetGraphOptimizationLevel(ORT_DISABLE_ALL);
  options.SetIntraOpNumThreads(1);
  // The environment's allocator instead of an arena per session (models/ort_allocator.hpp).
  options.AddConfigEntry("session.use_env_allocators", "1");
  return options;
}

std::vector<std::string> output_names(const Ort::Session& session) {
  Ort::AllocatorWithDefaultOptions allocator;
  std::vector<std::string> names;
  const size_t n = session.GetOutputCount();
  names.reserve(n);
  for (size_t i = 0; i < n; ++i)
    names.emplace_back(session.GetOutputNameAllocated(i, allocator).get());
  return names;
}

}  // namespace

Result<BiRefNetModel> build_birefnet_model(const std::string& model_path) {
  auto env = ort_environment();
  if (!env) return std::move(env).take_error();
  try {
    Ort::SessionOptions options = session_options();
    if (!models::file_metadata(model_path)) {
      return fail("File at `" + model_path + "` does not exist");
    }
    BiRefNetModel model;
    model.session.session = Ort::Session(**env, model_path.c_str(), options);
    model.session.output_names = output_names(model.session.session);
    return model;
  } catch (const Ort::Exception& e) {
    return fail(e.what());
  }
}

Result<void> load_birefnet_session(const std::string& model_path, ModelSlot& slot) {
  auto model = build_birefnet_model(model_path);
  if (!model) return std::move(model).take_error();
  return slot.replace(std::move(model).value());
}

}  // namespace quorv
