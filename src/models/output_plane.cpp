#include "models/output_plane.hpp"

#include <algorithm>
#include <cmath>

#include "util/parallel.hpp"

namespace quorv {
namespace {

const char* element_type_name(ONNXTensorElementDataType t) {
  switch (t) {
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT:
      return "float";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_DOUBLE:
      return "double";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT16:
      return "float16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BFLOAT16:
      return "bfloat16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT8:
      return "int8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT8:
      return "uint8";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT16:
      return "int16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT16:
      return "uint16";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT32:
      return "int32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT32:
      return "uint32";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64:
      return "int64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_UINT64:
      return "uint64";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_BOOL:
      return "bool";
    case ONNX_TENSOR_ELEMENT_DATA_TYPE_STRING:
      return "string";
    default:
      return "an unsupported type";
  }
}

// How far outside 0..1 a value must lie to mark the plane as logits. Real logits reach about
// -50 and +15, and every segmentation plane has confident background far below -1; rounding
// errors of a probability model lie a few ulps outside, and resampling inside a model
// overshoots by at most about a tenth. A quarter is clear of both; a logits plane confined to
// -0.25..1.25 would be a mask with no pixel surer than 78 %, which no trained network gives.
constexpr float kLogitMargin = 0.25f;

bool holds_logits(const PlaneView& p) {
  for (uint32_t y = 0; y < p.size; ++y) {
    const float* row = p.data + y * p.stride;
    const auto outside = [](float v) { return v < -kLogitMargin || v > 1.0f + kLogitMargin; };
    if (std::any_of(row, row + p.size, outside)) {
      return true;
    }
  }
  return false;
}

SampleVector<float> logistic(const PlaneView& p) {
  SampleVector<float> out(size_t{p.size} * p.size);  // every value is written below
  parallel_rows(p.size, [&](size_t begin, size_t end) {
    for (size_t y = begin; y < end; ++y) {
      for (uint32_t x = 0; x < p.size; ++x) {
        const double v = p.at(static_cast<uint32_t>(y), x);
        out[y * p.size + x] = static_cast<float>(1.0 / (1.0 + std::exp(-v)));
      }
    }
  });
  return out;
}

}  // namespace

std::string shape_text(const std::vector<int64_t>& dims) {
  std::string out = "[";
  for (size_t i = 0; i < dims.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(dims[i]);
  }
  return out + "]";
}

Result<std::string> float_output_shape(const Ort::Value& output) {
  const auto info = output.GetTensorTypeAndShapeInfo();
  const auto type = info.GetElementType();
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
    return fail(std::string("output `output_image` holds ") + element_type_name(type) +
                " values, expected float");
  }
  return shape_text(info.GetShape());
}

Result<OutputPlane> read_output_plane(Ort::Value& output, uint32_t size) {
  auto shape = float_output_shape(output);
  if (!shape) return std::move(shape).take_error();
  const auto info = output.GetTensorTypeAndShapeInfo();
  OutputPlane plane;
  const std::vector<int64_t> dims = info.GetShape();
  plane.shape_text = std::move(*shape);

  // Row y of the plane starts at y * L, L being the last dimension; the plane's last value
  // must lie inside the tensor.
  const uint64_t count = info.GetElementCount();
  const int64_t last = dims.empty() ? size : dims.back();
  const bool fits = last >= 0 && static_cast<uint64_t>(last) <= count &&
                    (size - 1) * static_cast<uint64_t>(last) + size <= count;
  if (size == 0 || !fits) {
    return fail("output `output_image` of shape " + plane.shape_text + " is too small for a " +
                std::to_string(size) + "x" + std::to_string(size) + " mask");
  }
  plane.raw = {output.GetTensorMutableData<float>(), size, static_cast<size_t>(last)};
  if (holds_logits(plane.raw)) plane.squashed = logistic(plane.raw);
  return plane;
}

}  // namespace quorv
