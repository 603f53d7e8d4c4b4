// The file and folder commands, called through the dispatcher as the shell calls them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/file_rules.hpp"
#include "support/fake_app.hpp"

namespace quorv {
namespace {

using testing::CallOutcome;
using testing::FakeApp;
namespace fs = std::filesystem;

// Expected replies are compared as JSON text, so strings carry their quotes and escapes.
std::string json_text(const std::string& s) {
  return nlohmann::json(s).dump();
}

class FileCommands : public ::testing::Test {
 protected:
  CallOutcome call(const std::string& name, nlohmann::json payload = nlohmann::json::object()) {
    return testing::call_with(&dispatch, app_, name, std::move(payload));
  }
  CallOutcome call_path(const std::string& name, const fs::path& path) {
    return call(name, {{"path", path.string()}});
  }
  // Binary mode, and a std::string of known length, so embedded NULs and high bytes are written as
  // given.
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = dir_.path() / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }

  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>(new_command_state());
  testing::TempDir dir_;
};

TEST_F(FileCommands, PickFilesAnswersPathsInDialogOrderAndEmptyOnCancel) {
  // Dialog answers are used in queue order: the first call sees a cancel (nullopt), the second the
  // two paths.
  app_->pick_files_answers_.push_back(std::nullopt);
  app_->pick_files_answers_.push_back(std::vector<fs::path>{"/b/second.png", "/a/first.jpg"});

  CallOutcome cancelled = call("pick_files");
  ASSERT_TRUE(cancelled.handled);
  EXPECT_TRUE(cancelled.reply.ok);
  EXPECT_EQ(cancelled.reply.json, "[]");

  CallOutcome picked = call("pick_files");
  EXPECT_TRUE(picked.reply.ok);
  EXPECT_EQ(picked.reply.json, R"(["/b/second.png","/a/first.jpg"])");

  // The file dialog gets a single filter named 图片 listing six extensions, compared in this order.
  ASSERT_EQ(app_->last_filters_.size(), 1u);
  EXPECT_EQ(app_->last_filters_[0].name, "图片");
  EXPECT_EQ(app_->last_filters_[0].extensions,
            (std::vector<std::string>{"png", "jpg", "jpeg", "webp", "bmp", "gif"}));
}

TEST_F(FileCommands, SelectOutputDirAnswersFolderOrNull) {
  app_->folder_answers_.push_back(std::nullopt);
  app_->folder_answers_.push_back(fs::path("/home/u/out put"));
  // A cancelled folder dialog answers JSON null, unlike the empty array of pick_files.
  EXPECT_EQ(call("select_output_dir").reply.json, "null");
  CallOutcome picked = call("select_output_dir");
  EXPECT_TRUE(picked.reply.ok);
  EXPECT_EQ(picked.reply.json, json_text("/home/u/out put"));
}

// A name that is not UTF-8 has no text that names it: any replacement would name another file
// (a look-alike "\u{fffd}" beside it), so the answer is refused, naming the path.
TEST_F(FileCommands, DialogAnswersThatCannotTravelAsTextAreRefused) {
  const fs::path bad("/x/bad\xff.png");
  app_->pick_files_answers_.push_back(std::vector<fs::path>{"/a/first.jpg", bad});
  app_->folder_answers_.push_back(fs::path("/x/\xfe\xff"));
  // The invalid bytes appear as \xff-style escapes inside the quoted path, and JSON encoding then
  // doubles each backslash.
  const std::string expected_files = R"("path is not valid UTF-8: \"/x/bad\\xff.png\"")";
  const std::string expected_folder = R"("path is not valid UTF-8: \"/x/\\xfe\\xff\"")";
  struct Case {
    const char* command;
    // The reference binds to the expected strings above, which outlive the loop.
    const std::string& error;
  } cases[] = {{"pick_files", expected_files}, {"select_output_dir", expected_folder}};
  for (const Case& c : cases) {
    CallOutcome out = call(c.command);
    EXPECT_FALSE(out.reply.ok) << c.command;
    EXPECT_EQ(out.reply.json, c.error) << c.command;
  }
}

TEST_F(FileCommands, OpenInFolderShowsExistingPathOrItsParent) {
  const fs::path file = write("photo.png", "x");
  const fs::path folder = dir_.path() / "sub";
  fs::create_directory(folder);
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      {file.string(), file.string()},
      {folder.string(), folder.string()},
      {(folder / "missing.png").string(), folder.string()},
      {(folder / "gone" / "missing.png").string(), (folder / "gone").string()},
      {"missing-bare-name.png", ""},
      {"/", "/"},
  };
  for (const Case& c : cases) {
    CallOutcome out = call_path("open_in_folder", c.path);
    EXPECT_TRUE(out.reply.ok) << c.path;
    EXPECT_EQ(out.reply.json, "null") << c.path;
    ASSERT_FALSE(app_->launched().empty());
    EXPECT_EQ(app_->launched().back(), c.shown) << c.path;
  }
  // Exactly one launch per case, none extra.
  EXPECT_EQ(app_->launched().size(), std::size(cases));
}

TEST_F(FileCommands, OpenInFolderReportsOnlyALaunchFailure) {
  // The target is missing, yet the command still launches its parent; only the launch's own
  // failure turns into the reply.
  app_->launch_error_ = "No such file or directory (os error 2)";
  CallOutcome out = call_path("open_in_folder", dir_.path() / "missing.png");
  EXPECT_FALSE(out.reply.ok);
  EXPECT_EQ(out.reply.json,
            json_text("Failed to open folder: No such file or directory (os error 2)"));
}

TEST_F(FileCommands, PathArgumentIsRequiredText) {
  CallOutcome missing = call("open_in_folder");
  EXPECT_FALSE(missing.reply.ok);
  EXPECT_EQ(missing.reply.json,
            json_text("invalid args `path` for command `open_in_folder`: command open_in_folder "
                      "missing required key path"));
  // The argument error comes before any launch.
  EXPECT_TRUE(app_->launched().empty());

  for (const char* name : {"read_image_file", "read_file_as_data_url"}) {
    CallOutcome wrong = call(name, {{"path", 5}});
    EXPECT_FALSE(wrong.reply.ok);
    const std::string text = nlohmann::json::parse(wrong.reply.json).get<std::string>();
    // Only the prefix is compared; the wording after "invalid type: " is not fixed by this test.
    EXPECT_EQ(text.rfind(
                  "invalid args `path` for command `" + std::string(name) + "`: invalid type: ", 0),
              0u)
        << text;
  }
}

TEST_F(FileCommands, ReadImageFileAnswersBytesAsNumberArray) {
  // The explicit length 3 keeps the leading NUL byte, and bytes come out unsigned from 0 to 255.
  CallOutcome three =
      call_path("read_image_file", write("three.bin", std::string("\x00\x7f\xff", 3)));
  EXPECT_TRUE(three.reply.ok);
  EXPECT_EQ(three.reply.json, "[0,127,255]");

  CallOutcome empty = call_path("read_image_file", write("empty.png", ""));
  EXPECT_TRUE(empty.reply.ok);
  EXPECT_EQ(empty.reply.json, "[]");
}

// All 256 byte values are compared with the JSON library's own array encoding.
TEST(ByteArrayJson, MatchesJsonLibraryForEveryByteValue) {
  std::vector<uint8_t> all(256);
  for (size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(files::byte_array_json(all), nlohmann::json(all).dump());
}

TEST_F(FileCommands, ReadingCommandsReportFileSystemErrors) {
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir_.path() / "missing.png", "读取文件失败: No such file or directory (os error 2)"},
      {dir_.path(), "读取文件失败: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"read_image_file", "read_file_as_data_url"}) {
      CallOutcome out = call_path(name, c.path);
      EXPECT_FALSE(out.reply.ok) << name;
      EXPECT_EQ(out.reply.json, json_text(c.error)) << name << " " << c.path;
    }
  }
}

TEST_F(FileCommands, DataUrlMimeTypeFollowsExtensionCaseSensitively) {
  struct Case {
    const char* name;
    const char* mime;
  } cases[] = {
      {"a.png", "image/png"},     {"a.jpg", "image/jpeg"},    {"a.jpeg", "image/jpeg"},
      {"a.webp", "image/webp"},   {"a.bmp", "image/bmp"},     {"a.gif", "image/gif"},
      {"photo.JPG", "image/png"}, {"noext", "image/png"},     {".gif", "image/png"},
      {"a.tar.gif", "image/gif"}, {"a.gif.txt", "image/png"}, {"a.", "image/png"},
      {"..gif", "image/gif"},     {"\xff.jpg", "image/jpeg"}, {"a.jp\xffg", "image/png"},
  };
  for (const Case& c : cases) {
    CallOutcome out = call_path("read_file_as_data_url", write(c.name, "abc"));
    EXPECT_TRUE(out.reply.ok) << c.name;
    EXPECT_EQ(out.reply.json, json_text(std::string("data:") + c.mime + ";base64,YWJj")) << c.name;
  }
}

TEST_F(FileCommands, EmptyFileGivesDataUrlWithNothingAfterComma) {
  CallOutcome out = call_path("read_file_as_data_url", write("empty.png", ""));
  EXPECT_EQ(out.reply.json, json_text("data:image/png;base64,"));
}

TEST_F(FileCommands, ReadingCommandsRefuseLargeFilesWithoutReadingThem) {
  // resize_file extends the file without writing data, so even 1 TiB costs little disk, and the
  // contents read back as zeros.
  auto sparse = [&](const std::string& name, uint64_t size) {
    const fs::path p = write(name, "");
    fs::resize_file(p, size);
    return p;
  };
  struct Case {
    const char* command;
    std::string name;
    uint64_t size;
    std::string error;
  } cases[] = {
      // Over the stated limit, whatever the file holds.
      {"read_file_as_data_url", "big.bmp", files::kDataUrlReadLimit + 1,
       "读取文件失败: File too large: 268435457 bytes, more than the 256 MiB read at once"},
      {"read_file_as_data_url", "huge.gif", uint64_t{1} << 40,
       "读取文件失败: File too large: 1099511627776 bytes, more than the 256 MiB read at once"},
      {"read_image_file", "big.bin", files::kByteArrayReadLimit + 1,
       "读取文件失败: File too large: 67108865 bytes, more than the 64 MiB read at once"},
      {"read_image_file", "huge.gif", uint64_t{1} << 40,
       "读取文件失败: File too large: 1099511627776 bytes, more than the 64 MiB read at once"},
      // Under it, but no picture its name promises: the decoder's word on the head.
      {"read_file_as_data_url", "zeros.png", 64ull << 20,
       "读取文件失败: Failed to decode image: Not a PNG file"},
      {"read_file_as_data_url", "zeros.jpg", 64ull << 20,
       "读取文件失败: Failed to decode image: Not a JPEG file: starts with 0x00 0x00"},
      {"read_image_file", "zeros.png", 32ull << 20,
       "读取文件失败: Failed to decode image: Not a PNG file"},
      {"read_image_file", "zeros.jpeg", 32ull << 20,
       "读取文件失败: Failed to decode image: Not a JPEG file: starts with 0x00 0x00"},
  };
  for (const Case& c : cases) {
    CallOutcome out = call_path(c.command, sparse(c.name, c.size));
    EXPECT_FALSE(out.reply.ok) << c.command << " " << c.name;
    EXPECT_EQ(out.reply.json, json_text(c.error)) << c.command << " " << c.name;
  }
  // Small files are read as they are, pictures or not.
  CallOutcome small = call_path("read_file_as_data_url", sparse("small.png", 3));
  EXPECT_EQ(small.reply.json, json_text("data:image/png;base64,AAAA"));
  CallOutcome small_bytes = call_path("read_image_file", sparse("small.png", 3));
  EXPECT_EQ(small_bytes.reply.json, "[0,0,0]");
}

TEST_F(FileCommands, ReadingAndDecodingRowsLeaveTheMainThread) {
  for (const char* name :
       {"read_file_as_data_url", "read_image_file", "generate_thumbnail", "process_image"}) {
    const CommandRow* row = find_command(name);
    ASSERT_NE(row, nullptr) << name;
    // These commands read or decode whole files, so their rows must not run on the main thread.
    EXPECT_NE(row->mode, RunMode::main_thread) << name;
  }
}

TEST(PathParts, FinalComponentAndParent) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
    std::optional<std::string> parent;
  } cases[] = {
      {"/a/b/c.png", "c.png", "/a/b"},
      {"/a/b/", "b", "/a"},
      {"/a/b/.", "b", "/a"},
      {"a//b", "b", "a"},
      {"c.png", "c.png", ""},
      {"/c.png", "c.png", "/"},
      {"./c.png", "c.png", "."},
      {"/a/..", std::nullopt, "/a"},
      {"..", std::nullopt, ""},
      {".", std::nullopt, ""},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  // Trailing slashes and a final "." are ignored, and ".." has no name. "/" and "" have no parent,
  // while a bare name's parent is "".
  for (const Case& c : cases) {
    EXPECT_EQ(files::final_component(c.path), c.name) << c.path;
    EXPECT_EQ(files::parent_of(c.path), c.parent) << c.path;
  }
}

}  // namespace
}  // namespace quorv
