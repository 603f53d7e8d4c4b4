// Mask inference: one decoded image through the loaded model to its matte at the image's own
// size. infer_mask holds the model slot's lock for its whole run, so inferences are
// serialised; run_inference is the unit of blocking work that process_image hands out.
//
// Threads: any thread of the blocking pool; never the main thread (it would hold the window
// while the model runs).
#pragma once

#include "imaging/alpha_mask.hpp"
#include "imaging/image.hpp"
#include "models/mask_grid.hpp"
#include "models/model_slot.hpp"
#include "util/result.hpp"

namespace quorv {

// The H x W 8-bit mask of `image` (any layout, W and H at least 1). Fails with "Mutex
// poisoned", "Session not initialized", the runtime's error text, or the reason the output
// cannot be read as a mask.
Result<ByteGrid> infer_mask(Image image, ModelSlot& slot);

// infer_mask with its two trace lines on standard output, answering the mask as 0..1
// floats. Fails with "模型未初始化，请先加载模型" when no model is loaded, or
// "推理失败: {}" around infer_mask's error.
Result<AlphaMask> run_inference(Image image, ModelSlot& slot);

}  // namespace quorv
