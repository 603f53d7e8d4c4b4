// Layout conversions by the codec's standard rules: grey is copied into red, green and blue,
// a 16-bit sample v becomes (v + 128) / 257, a layout without alpha reads as alpha 255, and
// dropping alpha keeps the colour as it is.
#pragma once

#include "imaging/image.hpp"

namespace quorv {

Image to_rgb8(const Image& src);
Image to_rgba8(const Image& src);
Image to_gray8(const Image& src);

}  // namespace quorv
