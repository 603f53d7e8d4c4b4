// The two inner loops of the Lanczos3 resize. Both add their taps in index order with a
// separate multiply and add, in every code path (AVX2, SSE2, plain), so a sample's value does
// not depend on the instruction set or on which thread computes it.
//
// Threads: any; the functions only touch the memory they are given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/resample_weights.hpp"

namespace quorv {

// acc[i] = sum over k < taps of w[k] * rows[k][i], for i < n.
void vertical_pass(const uint8_t* const* rows, const float* w, uint32_t taps, size_t n, float* acc);
void vertical_pass(const uint16_t* const* rows, const float* w, uint32_t taps, size_t n,
                   float* acc);

// One output row from a row of filtered floats (interleaved, `channels` per pixel): each
// output sample is the weighted sum along x, clamped to the sample range and rounded half
// away from zero. The row must be followed by horizontal_padding() readable zero floats.
size_t horizontal_padding(const AxisWeights& wx, unsigned channels);
void horizontal_pass(const float* acc, const AxisWeights& wx, unsigned channels, uint8_t* out);
void horizontal_pass(const float* acc, const AxisWeights& wx, unsigned channels, uint16_t* out);

}  // namespace quorv
