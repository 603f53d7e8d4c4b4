// Building an inference session from a model file and putting the model into a slot. The slow read
// of the file happens without the slot's lock; the lock is taken only to exchange the models.
//
// Threads: any (the commands call it on the main thread).
#pragma once

#include <string>

#include "models/birefnet_model.hpp"
#include "models/model_slot.hpp"
#include "util/result.hpp"

namespace quorv {

// A model with a fresh session, or the runtime's error message. "File at `{}` does not
// exist" when the path names nothing whose metadata can be read; "File at `{}` is not a
// regular file" for a FIFO, device or socket.
Result<BiRefNetModel> build_birefnet_model(const std::string& model_path);

// Whether the file at `model_path` is a model that inference can run: the runtime builds a
// session from it, and it takes a float input "input_image" and gives a float output
// "output_image". Fails with the reason. Costs what a load costs (the session is released).
Result<void> check_model_file(const std::string& model_path);

// Builds the model and puts it into `slot`, releasing the one that was there. Fails with the
// build's text or "Mutex poisoned".
Result<void> load_birefnet_session(const std::string& model_path, ModelSlot& slot);

}  // namespace quorv
