// The mask as a grey PNG data URL, as the page receives it with every result.
//
// Threads: any; no shared state.
#pragma once

#include <string>

#include "imaging/alpha_mask.hpp"
#include "imaging/image.hpp"
#include "util/result.hpp"

namespace quorv {

// 8-bit grey picture of the mask: each value x 255 in single precision, clamped and
// truncated, so k / 255 gives back k.
Image mask_to_gray_image(const AlphaMask& mask);

// "data:image/png;base64,..." or "Failed to encode mask PNG: {}".
Result<std::string> mask_to_data_url(const AlphaMask& mask);

}  // namespace quorv
