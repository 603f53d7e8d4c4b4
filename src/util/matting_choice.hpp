// The typed choices of a matting run: records/ reads them from the settings' texts once, and
// imaging/ takes them as they are, so no text is compared below the records.
#pragma once

namespace quorv {

// Whether the mask's alpha is kept or inverted.
enum class MaskMode { foreground, background };

// What a picture without alpha (JPEG) is flattened onto.
enum class BackgroundKind { white, color, checkerboard };

}  // namespace quorv
