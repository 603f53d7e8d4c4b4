// Reading the model's output tensor as the plane to resample, from tensors built here:
// the in-place read, the logits rule, and every output that cannot be read safely.
#include <gtest/gtest.h>
#include <onnxruntime_cxx_api.h>

#include <array>
#include <cmath>
#include <vector>

#include "models/output_plane.hpp"

namespace quorv {
namespace {

template <class T>
Ort::Value tensor(std::vector<T>& data, std::vector<int64_t> shape) {
  // The tensor wraps the caller's vector in place, so the vector must outlive the returned value.
  // The CPU memory info is built once and reused.
  static const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  return Ort::Value::CreateTensor<T>(memory, data.data(), data.size(), shape.data(), shape.size());
}

std::vector<float> ramp(size_t n, float scale) {
  // v[i] = i * scale; with scale 1/15, 16 values run evenly from 0 to 1.
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<float>(i) * scale;
  return v;
}

TEST(ReadOutputPlane, ProbabilitiesAreReadInPlace) {
  auto data = ramp(16, 1.0f / 15);
  Ort::Value out = tensor(data, {1, 1, 4, 4});
  auto plane = read_output_plane(out, 4);
  ASSERT_TRUE(plane) << plane.error();
  // Same pointer and a stride equal to the last dimension show the plane reads the tensor without
  // a copy; at(3, 3) is data[15], which is 1.
  EXPECT_EQ(plane->view().data, out.GetTensorData<float>());
  EXPECT_EQ(plane->view().stride, 4u);
  EXPECT_EQ(plane->shape_text, "[1, 1, 4, 4]");
  EXPECT_EQ(plane->view().at(3, 3), data[15]);
}

// Rounding errors lie a hair outside 0..1 and are clamped later; logits lie far outside.
TEST(ReadOutputPlane, OnlyAValueClearlyOutsideUnitRangeMarksLogits) {
  struct Case {
    float value;
    bool logits;
  };
  // Values up to 0.24 outside 0..1 are taken as probabilities, and those from 0.26 outside as
  // logits; the cases test no value between.
  const Case cases[] = {
      {1.0000005f, false}, {-0.0000001f, false}, {1.24f, false}, {-0.24f, false},
      {1.26f, true},       {-0.26f, true},       {15.0f, true},  {-50.0f, true},
  };
  for (const Case& c : cases) {
    auto data = ramp(16, 1.0f / 15);
    // Only data[9] changes; at(3, 3) still reads data[15], which is 1.
    data[9] = c.value;
    Ort::Value out = tensor(data, {1, 1, 4, 4});
    auto plane = read_output_plane(out, 4);
    ASSERT_TRUE(plane) << plane.error();
    if (c.logits) {
      EXPECT_NE(plane->view().data, out.GetTensorData<float>()) << c.value;
      // For logits the plane is a new squashed buffer, and 1 becomes 1 / (1 + e^-1), about 0.731.
      EXPECT_FLOAT_EQ(plane->view().at(3, 3), static_cast<float>(1.0 / (1.0 + std::exp(-1.0))));
    } else {
      EXPECT_EQ(plane->view().data, out.GetTensorData<float>()) << c.value;
      EXPECT_EQ(plane->view().at(3, 3), 1.0f) << "the plane is taken as it is";
    }
  }
}

TEST(ReadOutputPlane, AValueFarOutsideUnitRangeSquashesTheWholePlane) {
  auto data = ramp(16, 0.05f);  // 0 .. 0.75
  // The single 1.5 marks the whole plane as logits, so every value is squashed, including those
  // already in range: data[0] = 0 becomes 0.5.
  data[5] = 1.5f;
  Ort::Value out = tensor(data, {1, 1, 4, 4});
  auto plane = read_output_plane(out, 4);
  ASSERT_TRUE(plane) << plane.error();
  for (uint32_t i = 0; i < 16; ++i) {
    const double expected = 1.0 / (1.0 + std::exp(-static_cast<double>(data[i])));
    EXPECT_FLOAT_EQ(plane->view().at(i / 4, i % 4), static_cast<float>(expected)) << i;
  }
}

TEST(ReadOutputPlane, NanAloneIsNotTakenForLogits) {
  auto data = ramp(16, 1.0f / 15);
  // NaN counts as neither inside nor outside the range, so the plane is still read in place.
  data[3] = std::nanf("");
  Ort::Value out = tensor(data, {1, 1, 4, 4});
  auto plane = read_output_plane(out, 4);
  ASSERT_TRUE(plane) << plane.error();
  EXPECT_EQ(plane->view().data, out.GetTensorData<float>());
}

TEST(ReadOutputPlane, ExtraPlanesAndWiderRowsReadTheFirstPlaneByTheLastDimension) {
  auto data = ramp(2 * 4 * 6, 0.01f);
  // With shape [1, 2, 4, 6] the stride is 6, the last dimension; at(3, 3) reads data[21] from the
  // first plane.
  Ort::Value out = tensor(data, {1, 2, 4, 6});
  auto plane = read_output_plane(out, 4);
  ASSERT_TRUE(plane) << plane.error();
  EXPECT_EQ(plane->view().stride, 6u);
  EXPECT_EQ(plane->view().at(3, 3), data[3 * 6 + 3]);
  EXPECT_EQ(plane->shape_text, "[1, 2, 4, 6]");
}

TEST(ReadOutputPlane, NeedsRoomForTheLastRowAtTheLastDimensionsStride) {
  // Row y starts at y * L: the plane needs (S - 1) * L + S values, here S = 4.
  struct Case {
    std::vector<int64_t> shape;
    bool readable;
  };
  // The needed count is 3 * L + 4. For [5, 2] it is 10, exactly the 10 values held. [4, 2] holds
  // 8. [9, 1] needs 7 of 9. [1, 1, 4, 4] needs 16 of 16. [22] and [1, 22] need 70.
  const Case cases[] = {{{5, 2}, true},  // exactly 3 * 2 + 4 values: rows overlap, stay inside
                        {{4, 2}, false},  {{9, 1}, true},
                        {{22}, false},  // one row of 22: row 1 would start past the end
                        {{1, 22}, false}, {{1, 1, 4, 4}, true}};
  for (const Case& c : cases) {
    size_t n = 1;
    for (int64_t d : c.shape)
      n *= static_cast<size_t>(d);
    auto data = ramp(n, 0.01f);
    Ort::Value out = tensor(data, c.shape);
    auto plane = read_output_plane(out, 4);
    EXPECT_EQ(plane.ok(), c.readable) << shape_text(c.shape);
    if (plane) {
      const size_t last = static_cast<size_t>(c.shape.back());
      // Row 3 starts at 3 * L, so column 3 is data[3 * L + 3].
      EXPECT_EQ(plane->view().at(3, 3), data[3 * last + 3]) << shape_text(c.shape);
    }
  }
}

// One unreadable shape: a label for failure messages, the tensor's shape and the expected error.
struct BadOutput {
  const char* what;
  std::vector<int64_t> shape;
  std::string error;
};

class UnreadableOutput : public ::testing::TestWithParam<BadOutput> {};

TEST_P(UnreadableOutput, FailsWithoutReadingOutsideTheTensor) {
  const auto& c = GetParam();
  size_t n = 1;
  for (int64_t d : c.shape)
    n *= static_cast<size_t>(d);
  // Scale 0 makes every value 0, well inside 0..1, so only the shape can cause the failure.
  auto data = ramp(n, 0.0f);
  Ort::Value out = tensor(data, c.shape);
  // The mask side is 8, so the plane needs 7 * L + 8 values.
  auto plane = read_output_plane(out, 8);
  ASSERT_FALSE(plane) << c.what;
  EXPECT_EQ(plane.error(), c.error) << c.what;
}

// [1, 1, 4, 4] holds 16 and [1, 1, 7, 8] holds 56, both short of the 64 needed. The scalar holds
// one value, and [1, 0, 8, 8] holds none.
INSTANTIATE_TEST_SUITE_P(
    Shapes, UnreadableOutput,
    ::testing::Values(
        BadOutput{"half size",
                  {1, 1, 4, 4},
                  "output `output_image` of shape [1, 1, 4, 4] is too small for a 8x8 mask"},
        BadOutput{"one row short",
                  {1, 1, 7, 8},
                  "output `output_image` of shape [1, 1, 7, 8] is too small for a 8x8 mask"},
        BadOutput{"scalar", {}, "output `output_image` of shape [] is too small for a 8x8 mask"},
        BadOutput{"empty",
                  {1, 0, 8, 8},
                  "output `output_image` of shape [1, 0, 8, 8] is too small for a 8x8 mask"}));

TEST(ReadOutputPlane, NonFloatOutputIsRefused) {
  // The int64 type is refused, even though the shape would hold an 8 x 8 plane.
  std::vector<int64_t> data(64, 1);
  Ort::Value out = tensor(data, {1, 1, 8, 8});
  auto plane = read_output_plane(out, 8);
  ASSERT_FALSE(plane);
  EXPECT_EQ(plane.error(), "output `output_image` holds int64 values, expected float");
}

}  // namespace
}  // namespace quorv
