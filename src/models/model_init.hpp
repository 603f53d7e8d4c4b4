// The bodies of the two model commands: loading (or replacing) the model from a file, and
// asking whether one is loaded. Loading writes info records under "quorv_desktop::models".
//
// Threads: init_model runs on the blocking pool (one load at a time, kept so by its command
// row); is_model_loaded on the main thread. Either may wait for a running inference to
// release the model slot.
#pragma once

#include <string>

#include "models/model_slot.hpp"
#include "util/result.hpp"

namespace quorv {

// Loads the model into `slot`. Fails with "模型文件不存在: {quoted path}" or
// "模型初始化失败: {reason}"; a failure leaves any model loaded before in place.
Result<void> init_model(const std::string& model_path, ModelSlot& slot);

// True when `slot` holds a model; false when it is empty or poisoned.
bool is_model_loaded(ModelSlot& slot);

}  // namespace quorv
