// Paths from the page that the system call would misread: a NUL byte (the call would see a
// shorter, different path) and files that are not regular (a FIFO waits for a writer, a device
// reads for ever). Every command that reads a named file answers its own error text.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "models/model_init.hpp"
#include "support/fake_app.hpp"
#include "support/released_fifo.hpp"

namespace quorv {
namespace {

using nlohmann::json;
using testing::CallOutcome;
using testing::FakeApp;
namespace fs = std::filesystem;

class PagePaths : public ::testing::Test {
 protected:
  PagePaths() {
    std::ofstream(dir_ / "notes.txt") << "plain text, not an image";
    app_->save_answers_.push_back(dir_ / "copy.png");
  }

  // Each command with `path` in its own argument shape, and the text before the system's.
  struct Command {
    const char* name;
    std::function<json(const std::string&)> payload;
    const char* prefix;
  };
  static std::vector<Command> commands() {
    const json settings = {{"mode", "foreground"},
                           {"outputFormat", "png"},
                           {"quality", 95},
                           {"bgType", "transparent"},
                           {"maintainAspectRatio", true}};
    return {
        {"read_file_as_data_url",
         [](const std::string& p) {
           return json{{"path", p}};
         },
         "读取文件失败: "},
        {"read_image_file",
         [](const std::string& p) {
           return json{{"path", p}};
         },
         "读取文件失败: "},
        {"generate_thumbnail",
         [](const std::string& p) {
           return json{{"params", {{"path", p}, {"max_size", 120}}}};
         },
         "Failed to open image: "},
        {"process_image",
         [settings](const std::string& p) {
           return json{{"params", {{"filePath", p}, {"settings", settings}}}};
         },
         "Failed to open image: "},
        {"export_image_dialog",
         [](const std::string& p) {
           return json{{"sourcePath", p}};
         },
         "Failed to copy file: "},
    };
  }

  CallOutcome call(const Command& c, const std::string& path) {
    app_->save_answers_.push_back(dir_ / "copy.png");
    return testing::call_with(&dispatch, app_, c.name, c.payload(path));
  }

  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>(new_command_state());
  fs::path dir_ = app_->home();
};

TEST_F(PagePaths, APathHoldingNulIsAMissingFile) {
  ASSERT_TRUE(
      init_model(std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx", app_->model_slot()).ok());
  const std::string path = (dir_ / "notes.txt").string() + std::string(1, '\0') + ".png";
  for (const Command& c : commands()) {
    ::testing::internal::CaptureStdout();
    CallOutcome out = call(c, path);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(out.handled) << c.name;
    EXPECT_FALSE(out.reply.ok) << c.name;
    EXPECT_EQ(out.reply.json,
              json(std::string(c.prefix) + "No such file or directory (os error 2)").dump())
        << c.name;
  }
  EXPECT_FALSE(fs::exists(dir_ / "copy.png"));

  // The file manager is asked for the folder, as for any missing file.
  auto shown = testing::call_with(&dispatch, app_, "open_in_folder", json{{"path", path}});
  ASSERT_TRUE(shown.reply.ok) << shown.reply.json;
  EXPECT_EQ(app_->launched().back(), dir_.string());
}

TEST_F(PagePaths, OnlyRegularFilesAreRead) {
  testing::ReleasedFifo fifo(dir_ / "pipe.png");
  ASSERT_TRUE(fifo.created());
  for (const std::string& path : {fifo.path().string(), std::string("/dev/null")}) {
    for (const Command& c : commands()) {
      if (std::string(c.name) == "process_image") continue;  // needs a model; same reader
      ::testing::internal::CaptureStdout();
      CallOutcome out = call(c, path);
      ::testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.reply.json, json(std::string(c.prefix) + "Not a regular file").dump())
          << c.name << " " << path;
    }
  }
  EXPECT_FALSE(fifo.released()) << "a command waited for a writer";
  EXPECT_FALSE(fs::exists(dir_ / "copy.png"));
}

}  // namespace
}  // namespace quorv
