/*
 * Tests where models live under a fake app's data directory. models_dir creates data/models with
 * its parents and reports failures as text. model_path joins MODEL_FILENAME, by default
 * model.onnx, onto that folder. partial_path derives the temporary download name, and model_status
 * reports whether the path exists and its size. The fixture clears MODEL_FILENAME and MODEL_URL
 * before each test, so the host environment cannot change the expected paths.
 */
#include "modelstore/model_location.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "modelstore/model_records.hpp"
#include "modelstore/scoped_env.hpp"
#include "support/fake_app.hpp"

namespace quorv {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::ScopedEnv;

class ModelLocation : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("MODEL_FILENAME", std::nullopt);
    env_.set("MODEL_URL", std::nullopt);
  }
  // Dereferences the fake app's data directory, so it must not be called once data_dir_ has been
  // reset.
  fs::path data() const { return *app_->data_dir_; }

  ScopedEnv env_;
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
};

TEST_F(ModelLocation, ModelsFolderIsCreatedWithItsParents) {
  // The fake app's data directory does not exist yet, so models_dir has to create the parents too.
  ASSERT_FALSE(fs::exists(data()));
  auto dir = models_dir(*app_);
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_EQ(*dir, data() / "models");
  EXPECT_TRUE(fs::is_directory(*dir));
  // A second call on the existing folder must also succeed.
  auto again = models_dir(*app_);
  ASSERT_TRUE(again.ok()) << again.error();
}

TEST_F(ModelLocation, FolderFailuresCarryTheirTexts) {
  // With no data directory both calls fail with the same text, so model_path passes models_dir's
  // error through.
  app_->data_dir_.reset();
  EXPECT_EQ(models_dir(*app_).error(), "unknown path");
  EXPECT_EQ(model_path(*app_).error(), "unknown path");

  app_->data_dir_ = app_->home() / "data";
  fs::create_directories(data());
  // A regular file named models blocks the folder, and the error text carries the OS message with
  // its code.
  std::ofstream(data() / "models") << "x";
  EXPECT_EQ(models_dir(*app_).error(), "File exists (os error 17)");

  // Here a path component is a file, so creating beneath it fails with a different message.
  app_->data_dir_ = data() / "models" / "below";
  EXPECT_EQ(models_dir(*app_).error(), "Not a directory (os error 20)");
}

TEST_F(ModelLocation, ModelFileNameJoinsTheFolder) {
  const fs::path models = data() / "models";
  EXPECT_EQ(*model_path(*app_), models / "model.onnx");
  env_.set("MODEL_FILENAME", "sub/other.onnx");
  EXPECT_EQ(*model_path(*app_), models / "sub" / "other.onnx");
  // An absolute name replaces the folder entirely, as std::filesystem::path joining does, yet
  // model_path still creates the models folder first.
  env_.set("MODEL_FILENAME", "/opt/models/m.onnx");
  EXPECT_EQ(*model_path(*app_), fs::path("/opt/models/m.onnx"));
  EXPECT_TRUE(fs::is_directory(models)) << "the folder is created even for an absolute name";
}

TEST(PartialPath, ReplacesTheExtension) {
  struct Case {
    const char* model;
    const char* partial;
  } cases[] = {
      {"/m/model.onnx", "/m/model.tmp"},
      {"/m/model", "/m/model.tmp"},
      {"/m/a.tar.gz", "/m/a.tar.tmp"},
      {"/m/.hidden", "/m/.hidden.tmp"},
      {"/m/model.", "/m/model.tmp"},
      {"/m/..onnx", "/m/..tmp"},
      // An empty MODEL_FILENAME leaves the folder's own name as the file name.
      {"/m/models/", "/m/models.tmp"},
      {"/m/models//", "/m/models.tmp"},
      {"/m/sub/.", "/m/sub.tmp"},
      // Nothing named: nothing to replace.
      {"/m/..", "/m/.."},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partial_path(c.model), fs::path(c.partial)) << c.model;
  }
}

TEST_F(ModelLocation, StatusReportsWhatIsThere) {
  const fs::path models = *models_dir(*app_);
  const fs::path model = models / "model.onnx";

  auto missing = model_status(model);
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(missing.path, model.string());
  EXPECT_EQ(missing.size_bytes, 0u);

  std::ofstream(model, std::ios::binary) << std::string(1234, 'm');
  auto present = model_status(model);
  EXPECT_TRUE(present.exists);
  EXPECT_EQ(present.size_bytes, 1234u);

  fs::remove(model);
  // exists follows links, so a link to a missing target reports no model, while a directory at the
  // path reports one.
  fs::create_symlink(models / "nowhere.onnx", model);
  EXPECT_FALSE(model_status(model).exists) << "a dangling link is no model";

  fs::remove(model);
  fs::create_directory(model);
  EXPECT_TRUE(model_status(model).exists) << "a folder counts";
}

}  // namespace
}  // namespace quorv
