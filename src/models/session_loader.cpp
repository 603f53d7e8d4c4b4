/*
 * Builds inference sessions from a model file through the shared runtime environment and turns the
 * runtime's exceptions into failed results. build_birefnet_model is the common first step: it gets
 * the environment, rejects paths with no readable metadata or of a kind that is neither a regular
 * file nor a folder, then creates the session and records its output names. check_model_file
 * builds a session only to check its input and output by name and element type.
 * load_birefnet_session builds the model and hands it to the slot.
 */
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
  // Each operator of the session runs on a single thread.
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

// Generic over how names and types are fetched, so the same search serves the session's inputs and
// its outputs. Only the first tensor whose name matches is judged; a match that is not a tensor,
// or holds non-float elements, gives false, as does no match at all.
bool has_float_tensor(const std::string& wanted, size_t count, auto name_of, auto type_of) {
  Ort::AllocatorWithDefaultOptions allocator;
  for (size_t i = 0; i < count; ++i) {
    // The allocated name stays alive until the end of this full expression, so the comparison
    // reads valid memory.
    if (name_of(i, allocator).get() != wanted) continue;
    const Ort::TypeInfo type = type_of(i);
    return type.GetONNXType() == ONNX_TYPE_TENSOR &&
           type.GetTensorTypeAndShapeInfo().GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT;
  }
  return false;
}

}  // namespace

Result<BiRefNetModel> build_birefnet_model(const std::string& model_path) {
  auto env = ort_environment();
  if (!env) return std::move(env).take_error();
  // The Ort C++ API reports failures by throwing Ort::Exception, caught below and returned as the
  // runtime's message.
  try {
    Ort::SessionOptions options = session_options();
    const auto metadata = models::file_metadata(model_path);
    // Any failure to read the metadata, not only a missing file, is reported as "does not exist".
    if (!metadata) return fail("File at `" + model_path + "` does not exist");
    // The runtime would wait on a FIFO for a writer, or read a device for ever. A folder goes
    // on to the runtime, whose message names it.
    if (!S_ISREG(metadata->st_mode) && !S_ISDIR(metadata->st_mode)) {
      return fail("File at `" + model_path + "` is not a regular file");
    }
    BiRefNetModel model;
    model.session.session = Ort::Session(**env, model_path.c_str(), options);
    model.session.output_names = output_names(model.session.session);
    return model;
  } catch (const Ort::Exception& e) {
    return fail(e.what());
  }
}

Result<void> check_model_file(const std::string& model_path) {
  // A full load with the same options as a real session; the model, and with it the session, is
  // released when this function returns.
  auto model = build_birefnet_model(model_path);
  if (!model) return std::move(model).take_error();
  try {
    const Ort::Session& s = model->session.session;
    const bool input = has_float_tensor(
        "input_image", s.GetInputCount(),
        [&](size_t i, auto& a) { return s.GetInputNameAllocated(i, a); },
        [&](size_t i) { return s.GetInputTypeInfo(i); });
    if (!input) return fail("the model takes no float input named `input_image`");
    const bool output = has_float_tensor(
        "output_image", s.GetOutputCount(),
        [&](size_t i, auto& a) { return s.GetOutputNameAllocated(i, a); },
        [&](size_t i) { return s.GetOutputTypeInfo(i); });
    if (!output) return fail("the model gives no float output named `output_image`");
    return {};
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
