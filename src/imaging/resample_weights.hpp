// Lanczos3 filter weights along one axis: for every output index, the run of input indices it
// reads and their normalised weights. Computed once per resize and shared by all rows.
//
// Threads: any; a table is immutable once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorv {

struct AxisWeights {
  uint32_t stride = 0;          // longest run; row i's weights start at i * stride
  std::vector<uint32_t> first;  // first input index read by output i
  std::vector<uint32_t> count;  // number of inputs read by output i (at least 1)
  std::vector<float> weights;   // count[i] weights summing to 1, zero-padded to stride

  const float* of(uint32_t i) const { return weights.data() + size_t{i} * stride; }
};

// The windowed sinc sin(pi x)/(pi x) * sin(pi x/3)/(pi x/3) for |x| < 3, else 0; exactly 0 at
// the other integers so that an axis of unchanged size reads one input with weight 1.
double lanczos3(double x);

// Output pixel i is centred on input coordinate (i + 0.5) * in / out. When shrinking, the
// kernel is widened by in / out so that it averages every input. Taps beyond the border
// are dropped and the rest renormalised; zero weights at either end of a run are trimmed.
// in and out must be at least 1.
AxisWeights lanczos3_weights(uint32_t in, uint32_t out);

}  // namespace quorv
