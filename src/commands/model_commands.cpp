// The rows of init_model and is_model_loaded; both run on the main thread.
#include "bridge/args.hpp"
#include "commands/bodies.hpp"
#include "models/model_init.hpp"

namespace quorv::bodies {

Reply init_model_body(CommandCall& call) {
  auto model_path = args::text(call, "modelPath");
  if (!model_path) return Reply::failure(model_path.error());
  // Read so that a wrong type is refused like any argument; the runtime picks the provider.
  auto provider = args::optional_text(call, "provider");
  if (!provider) return Reply::failure(provider.error());
  auto loaded = quorv::init_model(*model_path, call.app->model_slot());
  if (!loaded) return Reply::failure(loaded.error());
  return Reply::null();
}

Reply is_model_loaded_body(CommandCall& call) {
  return Reply::success(quorv::is_model_loaded(call.app->model_slot()));
}

}  // namespace quorv::bodies
