// The state an application keeps for its run (recent pictures, cancel flag) belongs to that
// application: two apps in one process, driven through the dispatcher, do not share it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/dispatcher.hpp"
#include "imaging/codec.hpp"
#include "models/model_init.hpp"
#include "support/fake_app.hpp"

namespace quorv {
namespace {

using nlohmann::json;
using testing::FakeApp;
namespace fs = std::filesystem;

// Writes a 64 × 48 RGB PNG whose bytes follow i × 7, cut to 8 bits (i = 40 gives 280, stored as
// 24), so the picture is not flat.
fs::path write_photo(const fs::path& path) {
  Image im = Image::blank(64, 48, Layout::Rgb);
  for (size_t i = 0; i < im.px8.size(); ++i)
    im.px8[i] = static_cast<uint8_t>(i * 7);
  auto png = encode_png(im, PngCompression::Fast);
  EXPECT_TRUE(png.ok());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return path;
}

class AppState : public ::testing::Test {
 protected:
  testing::CallOutcome call(const std::shared_ptr<FakeApp>& app, std::string name,
                            json payload = json::object()) {
    return testing::call_with(dispatch, app, std::move(name), std::move(payload));
  }

  // Each fake app gets its own state from new_command_state; these tests check that neither sees
  // the other's.
  std::shared_ptr<FakeApp> a_ = std::make_shared<FakeApp>(new_command_state());
  std::shared_ptr<FakeApp> b_ = std::make_shared<FakeApp>(new_command_state());
};

TEST_F(AppState, ARunsPreviewIsKeptByItsOwnApp) {
  // Only a_ gets a model, loaded into its own slot.
  ASSERT_TRUE(
      init_model(std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx", a_->model_slot()).ok());
  const fs::path photo = write_photo(a_->home() / "photo.png");
  const json settings = {{"mode", "foreground"}, {"outputFormat", "png"},
                         {"quality", 95},        {"bgType", "transparent"},
                         {"bgColor", "#ffffff"}, {"maintainAspectRatio", true}};
  auto out = call(a_, "process_image",
                  json{{"params", {{"filePath", photo.string()}, {"settings", settings}}}});
  ASSERT_TRUE(out.handled);
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  const std::string preview = json::parse(out.reply.json)["previewPath"];

  // The previewPath from the reply is the key into the app's recent pictures. The kept picture
  // must have all 64 × 48 = 3072 pixels, and b_ must not know the key.
  auto kept = a_->recent_pictures().find(preview);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->width * kept->height, 64u * 48u);
  EXPECT_FALSE(b_->recent_pictures().find(preview).has_value());
}

TEST_F(AppState, ACancelReachesOnlyItsOwnApp) {
  // A single cancel sets a_'s flag and counts exactly one request, while b_'s count stays at zero.
  ASSERT_TRUE(call(a_, "cancel_download").reply.ok);
  EXPECT_TRUE(a_->download_cancel().is_set());
  EXPECT_EQ(a_->download_cancel().requests(), 1u);
  EXPECT_FALSE(b_->download_cancel().is_set());
  EXPECT_EQ(b_->download_cancel().requests(), 0u);
}

}  // namespace
}  // namespace quorv
