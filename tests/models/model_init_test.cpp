// The model commands' bodies on a slot of the test's own: the answers, the info records, and
// a failed load that leaves the loaded model in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model_test_support.hpp"
#include "models/inference.hpp"
#include "models/model_init.hpp"
#include "support/fake_app.hpp"

namespace quorv {
namespace {

using testing::LogCapture;
using testing::model_fixture;
namespace fs = std::filesystem;

// The log target that the init records go to.
constexpr const char* kTarget = "quorv_desktop::models";

// The matte of mid grey tells the two fixture models apart (valid keeps 140).
uint8_t matte_of_mid_grey(ModelSlot& slot) {
  // Every pixel is 140. Per the file's own comment, valid keeps 140 and the logits fixture gives
  // some other value.
  Image mid = Image::blank(1024, 1024, Layout::Gray);
  std::fill(mid.px8.begin(), mid.px8.end(), uint8_t{140});
  auto mask = infer_mask(std::move(mid), slot);
  EXPECT_TRUE(mask) << mask.error();
  // A failed inference returns 0, so the caller's comparison with 140 fails instead of reading an
  // empty mask.
  return mask ? mask->values.front() : 0;
}

TEST(ModelInit, NothingIsLoadedUntilASuccessfulInit) {
  ModelSlot slot;
  EXPECT_FALSE(is_model_loaded(slot)) << "loaded before any init";
  EXPECT_FALSE(init_model("/no/such/model.onnx", slot)) << "a missing file loaded";
  EXPECT_FALSE(is_model_loaded(slot)) << "loaded after a failed init";
  auto r = init_model(model_fixture("valid"), slot);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(is_model_loaded(slot)) << "not loaded after init";
}

TEST(ModelInit, MissingPathAnswersTheQuotedPathAndLogsNothing) {
  ModelSlot slot;
  testing::TempDir dir;
  std::ofstream(dir.path() / "m") << "x";
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"/no/such/model.onnx", "模型文件不存在: \"/no/such/model.onnx\""},
      {"", "模型文件不存在: \"\""},
      {"C:\\models\\\"m\".onnx", "模型文件不存在: \"C:\\\\models\\\\\\\"m\\\".onnx\""},
      {"/no/\ttab\n", "模型文件不存在: \"/no/\\ttab\\n\""},
      // The bytes before the NUL name a real file; the path as given names none.
      {(dir.path() / "m").string() + std::string(1, '\0') + "x",
       "模型文件不存在: \"" + (dir.path() / "m").string() + "\\u{0}x\""},
  };
  LogCapture log(kTarget);
  for (const Case& c : cases) {
    auto r = init_model(c.path, slot);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
  // A missing path is refused before any record is written.
  EXPECT_TRUE(log.messages().empty());
}

TEST(ModelInit, SuccessWritesFourInfoRecords) {
  ModelSlot slot;
  const std::string path = model_fixture("valid");
  LogCapture log(kTarget);
  auto r = init_model(path, slot);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(is_model_loaded(slot));
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"开始加载模型到内存...", "模型路径: \"" + path + "\"",
                                      "模型大小: 0 MB", "BiRefNet 模型初始化成功"}));
}

TEST(ModelInit, AFolderPassesTheExistenceTestAndFailsInTheBuild) {
  ModelSlot slot;
  testing::TempDir dir;
  LogCapture log(kTarget);
  auto r = init_model(dir.path().string(), slot);
  ASSERT_FALSE(r);
  // A folder exists, so the error comes from building the session and carries the build-failure
  // prefix.
  EXPECT_TRUE(r.error().starts_with("模型初始化失败: ")) << r.error();
  EXPECT_EQ(r.error().find("File at"), std::string::npos) << r.error();
  const auto records = log.messages();
  // A build failure still writes the same number of records as a success, with the failure record
  // last.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records.back(), "BiRefNet 模型初始化失败");
}

TEST(ModelInit, SizeIsLoggedInWholeMebibytes) {
  ModelSlot slot;
  testing::TempDir dir;
  struct Case {
    uintmax_t bytes;
    const char* record;
  };
  // 943,718,400 is 900 x 1,048,576. 1,048,575 is one byte short of a MiB and logs 0, so the size
  // is truncated, not rounded.
  for (const Case& c : {Case{943'718'400, "模型大小: 900 MB"}, Case{1'048'575, "模型大小: 0 MB"},
                        Case{1'048'576, "模型大小: 1 MB"}}) {
    const fs::path file = dir.path() / ("zeros-" + std::to_string(c.bytes));
    std::ofstream{file};
    fs::resize_file(file, c.bytes);  // sparse: no disk space taken
    LogCapture log(kTarget);
    // A file of zeros fails to load, but its size is logged before the build is attempted.
    EXPECT_FALSE(init_model(file.string(), slot));
    const auto records = log.messages();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2], c.record);
  }
}

TEST(ModelInit, AboveInfoLevelNothingIsLoggedAndAnswersStayTheSame) {
  ModelSlot slot;
  testing::TempDir dir;
  // At warn level the info records are dropped, while both the success and the failure answer as
  // before.
  LogCapture log(kTarget, spdlog::level::warn);
  EXPECT_TRUE(init_model(model_fixture("valid"), slot));
  auto folder = init_model(dir.path().string(), slot);
  ASSERT_FALSE(folder);
  EXPECT_TRUE(folder.error().starts_with("模型初始化失败: "));
  EXPECT_TRUE(log.messages().empty());
}

TEST(ModelInit, ANonModelFileKeepsTheLoadedModelWorking) {
  ModelSlot slot;
  ASSERT_TRUE(init_model(model_fixture("valid"), slot));
  testing::TempDir dir;
  const fs::path junk = dir.path() / "junk.onnx";
  std::ofstream(junk) << "definitely not protobuf";
  auto r = init_model(junk.string(), slot);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("模型初始化失败: ")) << r.error();
  // The prefix must be followed by some text of the runtime's own.
  EXPECT_GT(r.error().size(), std::string("模型初始化失败: ").size());
  EXPECT_TRUE(is_model_loaded(slot));
  // The failed load left the earlier model in the slot, so it still predicts 140.
  EXPECT_EQ(matte_of_mid_grey(slot), 140);
}

TEST(ModelInit, ASecondInitReplacesTheModel) {
  ModelSlot slot;
  ASSERT_TRUE(init_model(model_fixture("valid"), slot));
  EXPECT_EQ(matte_of_mid_grey(slot), 140);
  // Loading logits over valid replaces the model, so mid grey no longer gives 140.
  ASSERT_TRUE(init_model(model_fixture("logits"), slot));
  EXPECT_TRUE(is_model_loaded(slot));
  EXPECT_NE(matte_of_mid_grey(slot), 140);
}

}  // namespace
}  // namespace quorv
