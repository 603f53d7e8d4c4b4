// The rows of init_model and is_model_loaded; both run on the main thread.
#include "bridge/args.hpp"
#include "commands/rows.hpp"
#include "models/model_init.hpp"

namespace quorv::rows {
namespace {

Reply init_model_body(CommandCall& call) {
  auto model_path = args::text(call, "modelPath");
  if (!model_path) return Reply::failure(model_path.error());
  // Read so that a wrong type is refused like any argument; the runtime picks the provider.
  auto provider = args::optional_text(call, "provider");
  if (!provider) return Reply::failure(provider.error());
  auto loaded = quorv::init_model(*model_path);
  if (!loaded) return Reply::failure(loaded.error());
  return Reply::null();
}

Reply is_model_loaded_body(CommandCall&) {
  return Reply::success(quorv::is_model_loaded());
}

}  // namespace

const CommandRow init_model{"init_model",
                            [](CommandCall call) { run_on_main(call, init_model_body); }};

const CommandRow is_model_loaded{"is_model_loaded",
                                 [](CommandCall call) { run_on_main(call, is_model_loaded_body); }};

}  // namespace quorv::rows
