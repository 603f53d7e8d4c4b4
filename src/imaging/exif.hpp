// EXIF orientation: reading the orientation tag from a TIFF-structured EXIF block and turning
// stored pixels upright. The parser trusts nothing in the block: every offset is bounds-checked
// and anything malformed reads as "no orientation".
//
// Threads: any; pure functions.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/image.hpp"

namespace quorv {

// The orientation tag (1..8) of IFD0, or 1 when the block is absent, malformed or the value is
// out of range. Accepts the TIFF header directly or behind an "Exif\0\0" prefix.
int exif_orientation(std::span<const uint8_t> exif);

// Returns the image as a viewer shows it for the given orientation (1..8; anything else leaves
// it unchanged). Orientations 5..8 swap width and height. May throw std::bad_alloc.
Image apply_orientation(Image image, int orientation);

}  // namespace quorv
