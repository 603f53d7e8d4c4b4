// The network's input tensor data: three planes R, G, B of S x S floats, each 8-bit sample
// p as (p / 255 - mean) / std_dev in single precision.
//
// Threads: any; no shared state.
#pragma once

#include <array>

#include "imaging/image.hpp"

namespace quorv {

// `rgb` is 8-bit RGB of size x size; the buffer is allocated once and filled in one pass,
// its rows split over the cores.
SampleVector<float> normalised_input(const Image& rgb, const std::array<float, 3>& mean,
                                     const std::array<float, 3>& std_dev);

}  // namespace quorv
