// The rows of init_model and is_model_loaded. A load reads the whole model (about 900 MB) and
// builds its session, which takes seconds: it runs as a task whose work goes to the blocking
// pool, so the window keeps drawing; loads pass one at a time, in call order, so two never
// overlap and the last one called is the model that stays. is_model_loaded stays on the main
// thread.
#include "bridge/args.hpp"
#include "commands/bodies.hpp"
#include "models/model_init.hpp"
#include "runtime/task_gate.hpp"

namespace quorv::bodies {
namespace {

TaskGate& load_gate() {
  static TaskGate gate;
  return gate;
}

}  // namespace

Task<Reply> init_model_body(CommandCall& call) {
  auto model_path = args::text(call, "modelPath");
  if (!model_path) co_return Reply::failure(model_path.error());
  // Read so that a wrong type is refused like any argument; the runtime picks the provider.
  auto provider = args::optional_text(call, "provider");
  if (!provider) co_return Reply::failure(provider.error());
  TaskGate::Pass pass = co_await load_gate().enter();
  ModelSlot& slot = call.app->model_slot();
  // A named work item: see spawn_blocking.
  auto work = [&slot, path = std::move(*model_path)] { return quorv::init_model(path, slot); };
  auto loaded = co_await call.app->runtime().spawn_blocking(work);
  if (!loaded) co_return Reply::failure(loaded.error());
  co_return Reply::null();
}

Reply is_model_loaded_body(CommandCall& call) {
  return Reply::success(quorv::is_model_loaded(call.app->model_slot()));
}

}  // namespace quorv::bodies
