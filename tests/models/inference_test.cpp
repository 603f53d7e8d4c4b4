// Mask inference with the fixture models, each in a slot of the test's own. The valid model
// turns the red channel of the network input into the matte, so a 1024 x 1024 picture
// (resized to itself) predicts its mask exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "imaging/convert.hpp"
#include "imaging/resample.hpp"
#include "model_test_support.hpp"
#include "models/inference.hpp"
#include "models/session_loader.hpp"

namespace quorv {
namespace {

using testing::first_channel;
using testing::LogCapture;
using testing::model_fixture;
using testing::random_image;

// Loads a fixture into a new slot of the test's own. A failed load is recorded with EXPECT_TRUE,
// which does not stop the test, and the empty slot is still returned, so the calls that follow
// fail with their own messages.
std::unique_ptr<ModelSlot> slot_with(const std::string& fixture) {
  auto slot = std::make_unique<ModelSlot>();
  auto r = load_birefnet_session(model_fixture(fixture), *slot);
  EXPECT_TRUE(r) << fixture << ": " << r.error();
  return slot;
}

// Keeps only the stdout lines that begin with "[Inference]", in their order, so any other output
// on stdout does not affect the comparison.
std::vector<std::string> inference_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[Inference]")) lines.push_back(line);
  }
  return lines;
}

// One valid model is shared by every test of the suite: SetUpTestSuite loads it once before the
// first test, and TearDownTestSuite releases it after the last.
class ValidModel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { slot_ = slot_with("valid"); }
  static void TearDownTestSuite() { slot_.reset(); }
  static std::unique_ptr<ModelSlot> slot_;
};
std::unique_ptr<ModelSlot> ValidModel::slot_;

TEST_F(ValidModel, MaskOfAFullSizePictureIsItsRedChannel) {
  struct Case {
    Layout layout;
    uint8_t depth;
  };
  // RGBA: colour under transparent pixels is used, the transparency is not. Grey: fed as
  // the same value in all three channels.
  for (const Case c : {Case{Layout::Rgb, 8}, Case{Layout::Rgba, 8}, Case{Layout::Gray, 8},
                       Case{Layout::GrayAlpha, 16}}) {
    // Each layout gets random samples from seed 11. The GrayAlpha case uses depth 16, so the
    // 16-bit path through to_rgb8 is covered too.
    const Image image = random_image(1024, 1024, c.layout, 11, c.depth);
    auto mask = infer_mask(image, *slot_);
    ASSERT_TRUE(mask) << mask.error();
    EXPECT_EQ(mask->rows, 1024u);
    EXPECT_EQ(mask->cols, 1024u);
    // The expected mask is the red channel after to_rgb8, so grey arrives as the same value in all
    // three channels. The layout is printed as an int to name the failing case.
    EXPECT_EQ(mask->values, first_channel(to_rgb8(image))) << static_cast<int>(c.layout);
  }
}

TEST_F(ValidModel, OnePixelPictureTakesItsOwnValue) {
  Image dot = Image::blank(1, 1, Layout::Rgb);
  // The red sample, 77, must be the whole mask; 200 and 3 must not leak in.
  dot.px8 = {77, 200, 3};
  auto mask = infer_mask(dot, *slot_);
  ASSERT_TRUE(mask) << mask.error();
  EXPECT_EQ(mask->values, std::vector<uint8_t>{77});
}

TEST_F(ValidModel, DoubleSizePictureLastRowFollowsTheLastGridRow) {
  const Image big = random_image(2048, 2048, Layout::Rgb, 12);
  // The grid is the picture shrunk to 1024 x 1024, which is the red plane the model sees and so
  // its output.
  const std::vector<uint8_t> grid = first_channel(to_rgb8(resize_exact(big, 1024, 1024)));
  auto mask = infer_mask(big, *slot_);
  ASSERT_TRUE(mask) << mask.error();
  ASSERT_EQ(mask->rows, 2048u);
  const auto g = [&](uint32_t x) { return grid[1023 * 1024 + x]; };
  for (uint32_t x = 0; x < 2048; ++x) {
    const uint32_t k = x / 2;
    // Output column x falls on grid column k = x / 2. Even columns land on a sample, and odd ones
    // lie halfway between k and k + 1. The last grid column has no right neighbour, so its value
    // repeats. For example, x = 5 expects (g(2) + g(3)) / 2.
    const double expected = x % 2 == 0 || k == 1023 ? g(k) : (g(k) + g(k + 1)) / 2.0;
    EXPECT_NEAR(mask->at(2047, x), expected, 0.5 + 1e-9) << "column " << x;
    // Rows 2046 and 2047 both come from grid row 1023 alone, so they must be equal.
    EXPECT_EQ(mask->at(2047, x), mask->at(2046, x)) << "column " << x;
  }
}

TEST_F(ValidModel, RunInferenceTracesAndAnswersAWideMask) {
  Image wide = Image::blank(3000, 2000, Layout::Rgb);
  for (size_t i = 0; i < wide.px8.size(); i += 3)
    wide.px8[i] = (i / 3) % 3000 < 1500 ? 30 : 220;
  LogCapture log("quorv_desktop::models::birefnet");
  ::testing::internal::CaptureStdout();
  auto mask = run_inference(std::move(wide), *slot_);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(mask) << mask.error();

  // The start line gives width x height, while the mask shape is printed as rows x columns, hence
  // 2000x3000.
  EXPECT_EQ(inference_lines(out),
            (std::vector<std::string>{"[Inference] Starting BiRefNet inference for 3000x2000 image",
                                      "[Inference] Inference complete, mask shape: 2000x3000"}));
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"原始图片尺寸: 3000x2000", "输出形状: [1, 1, 1024, 1024]"}));
  EXPECT_EQ(mask->width, 3000u);
  EXPECT_EQ(mask->height, 2000u);
  ASSERT_EQ(mask->values.size(), 3000u * 2000u);
  // Here y runs to 1999 and the first argument reaches 2900, so this mask's at takes the column
  // first. Columns 100 and 2900 lie far from the edge at 1500, so they hold the flat values
  // exactly.
  for (uint32_t y : {0u, 999u, 1999u}) {
    EXPECT_EQ(mask->at(100, y), 30.0f / 255.0f);
    EXPECT_EQ(mask->at(2900, y), 220.0f / 255.0f);
  }
  // Every float must equal k / 255 for a whole k, which shows that the mask passed through bytes
  // on its way out.
  for (float v : mask->values) {
    const float k = std::round(v * 255.0f);
    ASSERT_EQ(v, k / 255.0f);
  }
}

TEST(Inference, LogitsArePassedThroughTheLogisticFunction) {
  auto slot = slot_with("logits");
  const Image image = random_image(1024, 1024, Layout::Rgb, 13);
  auto mask = infer_mask(image, *slot);
  ASSERT_TRUE(mask) << mask.error();
  const std::vector<uint8_t> red = first_channel(image);
  for (size_t i = 0; i < red.size(); ++i) {
    // The expected value assumes the logits fixture emits (red / 255 - 0.5) * 20. Red 255 gives a
    // logit of 10 and about 254.99; red 128 gives a logit of 0.039 and about 130.0. The tolerance
    // of 1 covers rounding to bytes.
    const double logit = (red[i] / 255.0 - 0.5) * 20.0;
    const double expected = 255.0 / (1.0 + std::exp(-logit));
    ASSERT_NEAR(mask->values[i], expected, 1.0) << "red " << int{red[i]};
  }
}

TEST(Inference, ExtraOutputPlanesAreIgnored) {
  // The output holds a second plane; only the first one decides the mask.
  auto slot = slot_with("two_planes");
  const Image image = random_image(1024, 1024, Layout::Rgb, 14);
  auto mask = infer_mask(image, *slot);
  ASSERT_TRUE(mask) << mask.error();
  EXPECT_EQ(mask->values, first_channel(image));
}

// One failing fixture and the error that run_inference should answer.
struct Broken {
  const char* fixture;
  std::string error;  // run_inference's whole answer, or its beginning when `prefix`
  bool prefix = false;
};

class BrokenModel : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenModel, FailsWithoutPoisoningTheSlot) {
  auto slot = slot_with(GetParam().fixture);
  // A second attempt on the same slot shows that the first failure neither left the slot empty nor
  // changed the answer.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto mask = run_inference(random_image(8, 6, Layout::Rgb, 15), *slot);
    ASSERT_FALSE(mask);
    if (GetParam().prefix) {
      EXPECT_TRUE(mask.error().starts_with(GetParam().error)) << mask.error();
    } else {
      EXPECT_EQ(mask.error(), GetParam().error);
    }
    EXPECT_TRUE(slot->holds_model());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenModel,
    ::testing::Values(
        Broken{"wrong_input", "推理失败: ", true},
        Broken{"int_output", "推理失败: output `output_image` holds int64 values, expected float"},
        Broken{"small_output",
               "推理失败: output `output_image` of shape [1, 1, 512, 512] is too small for a "
               "1024x1024 mask"},
        Broken{"wrong_output", "推理失败: the model has no output named `output_image`"}));

// The output's shape is logged once the output is known to hold floats, before its size is
// judged; an output of another type, or none, logs only the picture's size.
TEST(Inference, OutputShapeIsLoggedBeforeTheSizeCheck) {
  struct Case {
    const char* fixture;
    std::vector<std::string> records;
  } cases[] = {
      {"small_output", {"原始图片尺寸: 8x6", "输出形状: [1, 1, 512, 512]"}},
      {"int_output", {"原始图片尺寸: 8x6"}},
      {"wrong_output", {"原始图片尺寸: 8x6"}},
  };
  for (const auto& c : cases) {
    auto slot = slot_with(c.fixture);
    // The capture starts after the load, so only records written by infer_mask are compared.
    LogCapture log("quorv_desktop::models::birefnet");
    EXPECT_FALSE(infer_mask(random_image(8, 6, Layout::Rgb, 19), *slot)) << c.fixture;
    EXPECT_EQ(log.messages(), c.records) << c.fixture;
  }
}

TEST(Inference, WrongInputNameReportsTheRuntimesText) {
  auto slot = slot_with("wrong_input");
  auto mask = infer_mask(random_image(8, 6, Layout::Rgb, 16), *slot);
  ASSERT_FALSE(mask);
  EXPECT_NE(mask.error().find("input_image"), std::string::npos) << mask.error();
}

TEST(Inference, WithoutAModelTheFirstLineIsStillWritten) {
  ModelSlot empty;
  ::testing::internal::CaptureStdout();
  auto mask = run_inference(random_image(640, 480, Layout::Rgb, 17), empty);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(mask);
  // run_inference prints its start line before it finds the slot empty, and answers with its own
  // text.
  EXPECT_EQ(mask.error(), "模型未初始化，请先加载模型");
  EXPECT_EQ(inference_lines(out),
            std::vector<std::string>{"[Inference] Starting BiRefNet inference for 640x480 image"});

  auto direct = infer_mask(random_image(4, 4, Layout::Rgb, 18), empty);
  ASSERT_FALSE(direct);
  // infer_mask passes on the slot's own text instead.
  EXPECT_EQ(direct.error(), "Session not initialized");
}

}  // namespace
}  // namespace quorv
