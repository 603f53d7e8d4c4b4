// Writes small ONNX models byte by byte (protobuf wire format), so tests and benchmarks can
// make a model of any size without a Python toolchain. The model honours the matting
// contract: "input_image" (float 1x3x1024x1024) in, "output_image" (float 1x1x1024x1024)
// out, the output being the input's first plane plus zero times the sum of a weight tensor,
// so the weights are used and the runtime has to load them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::testing {

namespace onnx_wire {

inline void varint(std::string& out, std::uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

inline void tag(std::string& out, int field, int wire) {
  varint(out, (static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(wire));
}

inline void number(std::string& out, int field, std::uint64_t v) {
  tag(out, field, 0);
  varint(out, v);
}

inline void bytes(std::string& out, int field, std::string_view v) {
  tag(out, field, 2);
  varint(out, v.size());
  out += v;
}

// TensorProto: dims (1), data_type (2), name (8), raw_data (9).
inline std::string tensor(std::string_view name, const std::vector<std::int64_t>& dims,
                          int data_type, std::string_view raw) {
  std::string t;
  for (std::int64_t d : dims)
    number(t, 1, static_cast<std::uint64_t>(d));
  number(t, 2, static_cast<std::uint64_t>(data_type));
  bytes(t, 8, name);
  bytes(t, 9, raw);
  return t;
}

inline std::string int64s(const std::vector<std::int64_t>& values) {
  std::string raw;
  for (std::int64_t v : values) {
    for (int i = 0; i < 8; ++i)
      raw += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xff);
  }
  return raw;
}

// NodeProto: input (1), output (2), op_type (4).
inline std::string node(std::string_view op, const std::vector<std::string>& in,
                        std::string_view out) {
  std::string n;
  for (const auto& i : in)
    bytes(n, 1, i);
  bytes(n, 2, out);
  bytes(n, 4, op);
  return n;
}

// ValueInfoProto of a float tensor: name (1), type (2) -> tensor_type (1) -> elem_type (1),
// shape (2) -> dim (1) -> dim_value (1).
inline std::string float_value(std::string_view name, const std::vector<std::int64_t>& dims) {
  std::string shape;
  for (std::int64_t d : dims) {
    std::string dim;
    number(dim, 1, static_cast<std::uint64_t>(d));
    bytes(shape, 1, dim);
  }
  std::string tensor_type;
  number(tensor_type, 1, 1);  // FLOAT
  bytes(tensor_type, 2, shape);
  std::string type;
  bytes(type, 1, tensor_type);
  std::string v;
  bytes(v, 1, name);
  bytes(v, 2, type);
  return v;
}

}  // namespace onnx_wire

struct OnnxModelOptions {
  std::size_t weight_bytes = 4;  // size of the weight tensor (rounded down to whole floats)
  unsigned seed = 7;             // the weights are random, so two models differ byte for byte
  std::string input_name = "input_image";
  std::string output_name = "output_image";
};

// The model file's bytes.
inline std::string onnx_model(const OnnxModelOptions& o = {}) {
  using namespace onnx_wire;
  constexpr int kFloat = 1, kInt64 = 7;
  const std::size_t floats = std::max<std::size_t>(1, o.weight_bytes / 4);
  std::string weights(floats * 4, '\0');
  std::mt19937 rng(o.seed);
  for (std::size_t i = 0; i < floats; ++i) {
    // Small finite floats: random mantissa, exponent of about 2^-10.
    const std::uint32_t bits = (rng() & 0x807fffffu) | 0x3a800000u;
    for (int b = 0; b < 4; ++b)
      weights[i * 4 + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
  }
  std::string zero(4, '\0');

  std::string graph;
  bytes(graph, 1, node("Slice", {o.input_name, "starts", "ends", "axes"}, "plane"));
  bytes(graph, 1, node("ReduceSum", {"weights"}, "weight_sum"));
  bytes(graph, 1, node("Mul", {"weight_sum", "zero"}, "nothing"));
  bytes(graph, 1, node("Add", {"plane", "nothing"}, o.output_name));
  bytes(graph, 2, "contract");
  bytes(graph, 5, tensor("starts", {1}, kInt64, int64s({0})));
  bytes(graph, 5, tensor("ends", {1}, kInt64, int64s({1})));
  bytes(graph, 5, tensor("axes", {1}, kInt64, int64s({1})));
  bytes(graph, 5, tensor("zero", {}, kFloat, zero));
  bytes(graph, 5, tensor("weights", {static_cast<std::int64_t>(floats)}, kFloat, weights));
  bytes(graph, 11, float_value(o.input_name, {1, 3, 1024, 1024}));
  bytes(graph, 12, float_value(o.output_name, {1, 1, 1024, 1024}));

  std::string opset;
  bytes(opset, 1, "");
  number(opset, 2, 13);
  std::string model;
  number(model, 1, 7);  // ir_version
  bytes(model, 8, opset);
  bytes(model, 7, graph);
  return model;
}

}  // namespace quorv::testing
