// Building sessions from model files and exchanging them in a slot of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "model_test_support.hpp"
#include "models/inference.hpp"
#include "models/session_loader.hpp"
#include "support/fake_app.hpp"
#include "support/released_fifo.hpp"

namespace quorv {
namespace {

using testing::model_fixture;

// A valid fixture must give a session with exactly one output name, and the constants that
// preprocessing uses: an input side of 1024 and the per-channel mean and deviation listed here, in
// RGB order.
TEST(BuildBiRefNetModel, FillsTheSessionAndTheNetworkConstants) {
  auto model = build_birefnet_model(model_fixture("valid"));
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model->session.output_names, (std::vector<std::string>{"output_image"}));
  EXPECT_EQ(model->input_size, 1024u);
  EXPECT_EQ(model->mean, (std::array<float, 3>{0.485f, 0.456f, 0.406f}));
  EXPECT_EQ(model->std_dev, (std::array<float, 3>{0.229f, 0.224f, 0.225f}));
}

TEST(BuildBiRefNetModel, MissingFileNamesThePlainPath) {
  // The paths are a POSIX path, a backslash path and the empty string, and each must come back
  // verbatim between the backticks.
  for (std::string path : {"/no/such/model.onnx", "C:\\models\\m.onnx", ""}) {
    auto model = build_birefnet_model(path);
    ASSERT_FALSE(model) << path;
    EXPECT_EQ(model.error(), "File at `" + path + "` does not exist");
  }
}

// A folder and a text file both exist, so the existence message must not appear; only a non-empty
// error without "File at" is required.
TEST(BuildBiRefNetModel, FoldersAndNonModelsFailWithTheRuntimesMessage) {
  testing::TempDir dir;
  const auto junk = dir.path() / "junk.onnx";
  std::ofstream(junk) << "not a model";
  for (const std::string& path : {dir.path().string(), junk.string()}) {
    auto model = build_birefnet_model(path);
    ASSERT_FALSE(model) << path;
    EXPECT_FALSE(model.error().empty());
    EXPECT_EQ(model.error().find("File at"), std::string::npos) << model.error();
  }
}

// A reader opening a FIFO waits for a writer; the final check on released() shows both special
// files were refused by type.
TEST(BuildBiRefNetModel, SpecialFilesAreRefusedWithoutWaiting) {
  testing::TempDir dir;
  testing::ReleasedFifo fifo(dir.path() / "model.onnx");
  ASSERT_TRUE(fifo.created());
  for (const std::string& path : {fifo.path().string(), std::string("/dev/null")}) {
    auto model = build_birefnet_model(path);
    ASSERT_FALSE(model) << path;
    EXPECT_EQ(model.error(), "File at `" + path + "` is not a regular file");
  }
  EXPECT_FALSE(fifo.released()) << "the build waited for a writer";
}

// The slot is shared across loads: the valid fixture passes grey 140 through, the logits fixture
// alters it, and a failed load leaves the logits model answering as before.
TEST(LoadBiRefNetSession, ASecondLoadReplacesTheModelAndAFailedOneKeepsIt) {
  ModelSlot slot;
  ASSERT_TRUE(load_birefnet_session(model_fixture("valid"), slot));
  // On mid grey the two fixture models give different mattes.
  Image mid = Image::blank(1024, 1024, Layout::Gray);
  std::fill(mid.px8.begin(), mid.px8.end(), uint8_t{140});
  auto valid_mid = infer_mask(mid, slot);
  ASSERT_TRUE(valid_mid) << valid_mid.error();
  EXPECT_EQ(valid_mid->values.front(), 140);

  ASSERT_TRUE(load_birefnet_session(model_fixture("logits"), slot));
  auto logits_mid = infer_mask(mid, slot);
  ASSERT_TRUE(logits_mid) << logits_mid.error();
  EXPECT_NE(logits_mid->values.front(), 140);

  EXPECT_FALSE(load_birefnet_session("/no/such/model.onnx", slot));
  EXPECT_TRUE(slot.holds_model());
  auto still = infer_mask(mid, slot);
  ASSERT_TRUE(still) << still.error();
  EXPECT_EQ(still->values.front(), logits_mid->values.front());
}

}  // namespace
}  // namespace quorv
