// Reading the model's "output_image" as the S x S plane to resample: checked to be a float
// tensor large enough for the plane, read in place from the runtime's buffer. A plane that
// holds logits (a value more than 0.25 outside 0..1) is passed through the logistic function
// first; values just outside 0..1 are rounding errors, clamped when quantised.
//
// Threads: any; works on the caller's values only.
#pragma once

#include <onnxruntime_cxx_api.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "models/bilinear.hpp"
#include "util/result.hpp"

namespace quorv {

struct OutputPlane {
  PlaneView raw;                 // into the runtime's buffer
  SampleVector<float> squashed;  // the logistic of a logits plane; empty otherwise
  std::string shape_text;        // "[1, 1, 1024, 1024]"

  PlaneView view() const {
    return squashed.empty() ? raw : PlaneView{squashed.data(), raw.size, raw.size};
  }
};

// The shape of a float output as "[d1, d2, ...]"; fails when its elements are not floats.
Result<std::string> float_output_shape(const Ort::Value& output);

// The first S x S plane of `output`; fails with the reason when it cannot be read.
// `output` must outlive the result.
Result<OutputPlane> read_output_plane(Ort::Value& output, uint32_t size);

// "[d1, d2, ...]"
std::string shape_text(const std::vector<int64_t>& dims);

}  // namespace quorv
