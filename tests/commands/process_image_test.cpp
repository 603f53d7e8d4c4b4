// process_image and generate_thumbnail through the dispatcher, with the fixture model whose
// matte is the red channel of the network input: a 1024 x 1024 photo's alpha is its red.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <set>
#include <sstream>

#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/process_image.hpp"
#include "imaging/codec.hpp"
#include "models/model_init.hpp"
#include "support/fake_app.hpp"
#include "util/base64.hpp"
#include "util/fs.hpp"

namespace quorv {
namespace {

using nlohmann::json;
using testing::FakeApp;
namespace fs = std::filesystem;

// At this side the fixture model's matte equals the input's red channel, so alpha can be compared
// with red pixel by pixel.
constexpr uint32_t kSide = 1024;

// Red varies along x, green along y, blue constant: every alpha value 0..255 occurs.
Image photo(uint32_t w = kSide, uint32_t h = kSide) {
  // Red is x*256/w, so at w = 1024 each red value covers four columns. For example, x = 1023 gives
  // 261888/1024 = 255.75, which truncates to 255.
  Image im = Image::blank(w, h, Layout::Rgb);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The row index is widened to size_t before multiplying, so the offset is not computed in 32
      // bits.
      uint8_t* p = &im.px8[(size_t{y} * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 256 / w);
      p[1] = static_cast<uint8_t>(y % 256);
      p[2] = 77;
    }
  }
  return im;
}

// rfind(prefix, 0) == 0 is a starts-with test. Failures are recorded as test failures, and a
// default Image is returned instead of the decoded one.
Image decode_data_url_png(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  EXPECT_EQ(url.rfind(prefix, 0), 0u);
  auto bytes = base64_decode(std::string_view(url).substr(prefix.size()));
  EXPECT_TRUE(bytes.ok());
  auto im = decode_png(*bytes);
  EXPECT_TRUE(im.ok()) << (im.ok() ? "" : im.error());
  return im.ok() ? std::move(*im) : Image{};
}

class ProcessImageTest : public ::testing::Test {
 protected:
  // A fresh FakeApp is made for each test, so the model slot and the output folders start empty
  // every time.
  void SetUp() override { app_ = std::make_shared<FakeApp>(new_command_state()); }

  // ASSERT inside a void helper returns only from the helper, so a failed load still lets the
  // calling test go on.
  void load_model() {
    auto r = init_model(std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx", app_->model_slot());
    ASSERT_TRUE(r.ok()) << r.error();
  }

  // The ofstream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the returned path is read.
  fs::path write_png(const std::string& name, const Image& im) {
    const fs::path p = app_->home() / name;
    auto png = encode_png(im, PngCompression::Fast);
    EXPECT_TRUE(png.ok());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()),
               static_cast<std::streamsize>(png->size()));
    return p;
  }

  // The defaults as sent for a run. Each key in overrides replaces or adds one member, so a test
  // states only what differs.
  static json settings(json overrides = json::object()) {
    json s = {{"mode", "foreground"},    {"outputFormat", "png"}, {"quality", 95},
              {"bgType", "transparent"}, {"bgColor", "#ffffff"},  {"maintainAspectRatio", true}};
    for (auto& [k, v] : overrides.items())
      s[k] = v;
    return s;
  }

  // Keys in extra, such as outputDir, useCache and overwrite, go into params beside filePath and
  // settings, not inside settings.
  testing::CallOutcome run(const fs::path& file, json s, json extra = json::object()) {
    json params = {{"filePath", file.string()}, {"settings", std::move(s)}};
    for (auto& [k, v] : extra.items())
      params[k] = v;
    return testing::call_with(dispatch, app_, "process_image", json{{"params", params}});
  }

  // This is the folder used whenever neither outputDir nor useCache picks another one.
  fs::path out_dir() const { return app_->home() / "Downloads" / "quorv_output"; }

  std::shared_ptr<FakeApp> app_;
};

TEST_F(ProcessImageTest, PngCutOutHasTheMatteAsAlphaAndAPreview) {
  load_model();
  const Image src = photo();
  const fs::path input = write_png("cat.final.png", src);
  ::testing::internal::CaptureStdout();
  auto out = run(input, settings());
  const std::string console = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(out.handled);
  ASSERT_TRUE(out.reply.ok) << out.reply.json;

  const json r = json::parse(out.reply.json);
  // The stem keeps its inner dot, so the output and preview names both start with "cat.final".
  const fs::path output = out_dir() / "cat.final_matting.png";
  EXPECT_EQ(r["outputPath"], output.string());
  EXPECT_EQ(r["previewPath"], (out_dir() / "cat.final_preview.png").string());
  EXPECT_EQ(r["format"], "png");
  EXPECT_EQ(r["width"], kSide);
  EXPECT_EQ(r["height"], kSide);
  EXPECT_EQ(r["fileSize"], fs::file_size(output));

  auto written = decode_image_file(output);
  ASSERT_TRUE(written.ok()) << written.error();
  ASSERT_EQ(written->layout, Layout::Rgba);
  // A step of 4099 samples about 256 pixels across many rows and columns. The output is RGBA (4
  // bytes per pixel) and the source is RGB (3 bytes per pixel).
  for (size_t i = 0; i < size_t{kSide} * kSide; i += 4099) {
    EXPECT_EQ(written->px8[i * 4 + 0], src.px8[i * 3 + 0]);
    EXPECT_EQ(written->px8[i * 4 + 2], src.px8[i * 3 + 2]);
    EXPECT_EQ(written->px8[i * 4 + 3], src.px8[i * 3 + 0]) << "alpha is the red matte at " << i;
  }
  auto preview = decode_image_file(out_dir() / "cat.final_preview.png");
  ASSERT_TRUE(preview.ok());
  // A 1024 x 1024 input gives an 800 x 800 preview that keeps its alpha.
  EXPECT_EQ(preview->width, 800u);
  EXPECT_EQ(preview->height, 800u);
  EXPECT_EQ(preview->layout, Layout::Rgba);

  // The mask is one channel at full size. Pixel 1000 lies in row 0, so its value is the red of
  // column 1000: 1000*256/1024 = 250.
  const Image mask = decode_data_url_png(r["maskDataUrl"]);
  EXPECT_EQ(mask.layout, Layout::Gray);
  EXPECT_EQ(mask.width, kSide);
  EXPECT_EQ(mask.px8[1000], src.px8[1000 * 3]);

  // The log lines are matched as substrings of everything captured during the run.
  EXPECT_NE(console.find("[Inference] Starting BiRefNet inference for 1024x1024 image\n"),
            std::string::npos);
  EXPECT_NE(console.find("[process_image] bg_type=transparent, bg_color=Some(\"#ffffff\"), "
                         "output_format=png, quality=95\n"),
            std::string::npos);
  EXPECT_NE(console.find("Processed " + input.string() + " in "), std::string::npos);
}

// Both jpeg and jpg write an RGB .jpg with no alpha, and webp keeps RGBA. An unknown spelling
// ("JPG") or an empty format writes png.
TEST_F(ProcessImageTest, OutputFormatsAndBackgrounds) {
  load_model();
  const Image src = photo(256, 128);
  const fs::path input = write_png("p.png", src);
  struct Case {
    const char* format;
    const char* bg_type;
    const char* ext;
    Layout layout;
  } cases[] = {
      {"jpeg", "checkerboard", "jpg", Layout::Rgb}, {"jpg", "color", "jpg", Layout::Rgb},
      {"webp", "color", "webp", Layout::Rgba},      {"JPG", "color", "png", Layout::Rgba},
      {"", "white", "png", Layout::Rgba},
  };
  for (const auto& c : cases) {
    auto out =
        run(input,
            settings({{"outputFormat", c.format}, {"bgType", c.bg_type}, {"bgColor", "#00ff00"}}));
    ASSERT_TRUE(out.reply.ok) << c.format << ": " << out.reply.json;
    const json r = json::parse(out.reply.json);
    EXPECT_EQ(r["format"], c.ext) << c.format;
    // The jpeg and jpg cases both write p_matting.jpg, and the empty-format case overwrites the
    // PNG left by the "JPG" case, so only the last file of each name is checked below.
    auto written = decode_image_file(std::string(r["outputPath"]));
    ASSERT_TRUE(written.ok()) << c.format;
    EXPECT_EQ(written->layout, c.layout) << c.format;
    // The preview is the transparent cut-out whatever the output format.
    auto preview = decode_image_file(std::string(r["previewPath"]));
    ASSERT_TRUE(preview.ok());
    EXPECT_EQ(preview->layout, Layout::Rgba) << c.format;
  }
  // Lossless WebP keeps the exact cut-out: the red matte as alpha, and every visible pixel as
  // the PNG output has it (the colour under alpha 0 is not kept).
  auto webp = decode_image_file(out_dir() / "p_matting.webp");
  auto png = decode_image_file(out_dir() / "p_matting.png");
  ASSERT_TRUE(webp.ok() && png.ok());
  // The source is 256 pixels wide, so red equals x and pixel 100 expects alpha 100.
  EXPECT_EQ(webp->px8[100 * 4 + 3], src.px8[100 * 3]);
  ASSERT_EQ(webp->px8.size(), png->px8.size());
  // At this point the PNG is the white-background case and the WebP the colour-background case, so
  // this compares those two runs. Colour is compared only where alpha is above 0.
  for (size_t p = 0; p < png->px8.size(); p += 4) {
    ASSERT_EQ(webp->px8[p + 3], png->px8[p + 3]) << p / 4;
    if (png->px8[p + 3] == 0) continue;
    for (size_t c = 0; c < 3; ++c)
      ASSERT_EQ(webp->px8[p + c], png->px8[p + c]) << p / 4;
  }
  // Fully transparent pixels of a colour-background JPEG show the colour.
  auto jpg = decode_image_file(out_dir() / "p_matting.jpg");
  ASSERT_TRUE(jpg.ok());
  // Pixel 0 has red 0, so its alpha is 0 and it shows the green #00ff00 background: red stays low
  // and green stays high despite JPEG loss.
  EXPECT_LT(jpg->px8[0], 20);
  EXPECT_GT(jpg->px8[1], 235);
}

// Equal file sizes stand in for equal encoding. Quality 0 encodes as 10 and 150 as 100, while 10
// and 100 differ, which shows the quality reaches the encoder. Each size_at call is a full run
// that overwrites q_matting.jpg.
TEST_F(ProcessImageTest, JpegQualityIsClampedBeforeEncoding) {
  load_model();
  const fs::path input = write_png("q.png", photo(128, 128));
  auto size_at = [&](int quality) {
    auto out = run(input, settings({{"outputFormat", "jpg"}, {"quality", quality}}));
    EXPECT_TRUE(out.reply.ok) << out.reply.json;
    return json::parse(out.reply.json)["fileSize"].get<uint64_t>();
  };
  EXPECT_EQ(size_at(0), size_at(10));
  EXPECT_EQ(size_at(150), size_at(100));
  EXPECT_NE(size_at(10), size_at(100));
}

TEST_F(ProcessImageTest, BackgroundModeInvertsTheAlphaButNotTheMask) {
  load_model();
  const Image src = photo();
  const fs::path input = write_png("b.png", src);
  auto out = run(input, settings({{"mode", "background"}}));
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  const json r = json::parse(out.reply.json);
  auto written = decode_image_file(std::string(r["outputPath"]));
  ASSERT_TRUE(written.ok());
  const Image mask = decode_data_url_png(r["maskDataUrl"]);
  ASSERT_EQ(mask.width, kSide);
  // The samples all lie in row 0, where k = i/4. For example, i = 700 gives k = 175, a mask value
  // of 175 and an alpha of 80 or 79, since either rounding is accepted.
  for (size_t i = 0; i < kSide; i += 7) {
    const int k = src.px8[i * 3];
    EXPECT_EQ(mask.px8[i], k) << "the mask is the model's, not inverted";
    const int alpha = written->px8[i * 4 + 3];
    EXPECT_TRUE(alpha == 255 - k || alpha == 254 - k) << "k=" << k << " alpha=" << alpha;
  }
}

TEST_F(ProcessImageTest, TargetSizeIsTheReportedSize) {
  load_model();
  const fs::path input = write_png("t.png", photo(300, 100));
  // The 3:1 photo is asked for a portrait box. The reply reports the box itself, 295 x 413, not
  // the size of the fitted picture inside it.
  auto out = run(input, settings({{"targetWidth", 295}, {"targetHeight", 413}}));
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  const json r = json::parse(out.reply.json);
  EXPECT_EQ(r["width"], 295);
  EXPECT_EQ(r["height"], 413);
  auto written = decode_image_file(std::string(r["outputPath"]));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written->px8[3], 0) << "the margin above the fitted picture is transparent";
}

TEST_F(ProcessImageTest, FailuresLeaveEarlierResultsInPlace) {
  load_model();
  const fs::path input = write_png("keep.png", photo(64, 64));
  ASSERT_TRUE(run(input, settings()).reply.ok);
  const fs::path preview = out_dir() / "keep_preview.png";
  // The preview's size is recorded to check that a failed run leaves it as it was.
  const auto preview_bytes = fs::file_size(preview);

  // An output path that cannot be opened for writing.
  fs::remove(out_dir() / "keep_matting.png");
  // A folder under the output's name makes opening the output for writing fail with EISDIR, error
  // 21.
  fs::create_directory(out_dir() / "keep_matting.png");
  auto blocked = run(input, settings());
  ASSERT_FALSE(blocked.reply.ok);
  EXPECT_EQ(json::parse(blocked.reply.json),
            "Failed to create output file: Is a directory (os error 21)");
  EXPECT_EQ(fs::file_size(preview), preview_bytes);

  // A target far too large to allocate ends the command, not the process. The limit is 2^28
  // pixels: one pixel beyond it is refused (the page keeps its sizes within the same limit).
  const std::pair<uint32_t, uint32_t> huge_sizes[] = {
      {4000000000u, 4000000000u}, {4294967295u, 4294967295u}, {70000u, 70000u},
      {16384u, 16385u},           {1u, 268435457u},           {268435457u, 1u}};
  // 2^28 is 268435456, which equals 16384 x 16384. So 16384 x 16385 is 16384 pixels over the
  // limit, and 1 x 268435457 is one pixel over. The reply quotes the size exactly as given.
  for (const auto& [w, h] : huge_sizes) {
    auto huge = run(input, settings({{"targetWidth", w}, {"targetHeight", h}}));
    ASSERT_FALSE(huge.reply.ok) << w << "x" << h;
    EXPECT_EQ(json::parse(huge.reply.json), "Failed to resize image: target size " +
                                                std::to_string(w) + "x" + std::to_string(h) +
                                                " is too large");
  }
}

TEST_F(ProcessImageTest, DecodingAndModelErrors) {
  const fs::path bmp = app_->home() / "photo.bmp";
  std::ofstream(bmp) << "BM not really";
  // No model is loaded yet. The output folder exists afterwards while no output does, so the
  // folder is made before the model is checked.
  auto no_model = run(write_png("m.png", photo(8, 8)), settings());
  ASSERT_FALSE(no_model.reply.ok);
  EXPECT_EQ(json::parse(no_model.reply.json), "模型未初始化，请先加载模型");
  EXPECT_TRUE(fs::is_directory(out_dir()));
  EXPECT_FALSE(fs::exists(out_dir() / "m_matting.png"));

  load_model();
  auto unsupported = run(bmp, settings());
  ASSERT_FALSE(unsupported.reply.ok);
  EXPECT_EQ(
      json::parse(unsupported.reply.json).get<std::string>().rfind("Failed to decode image: ", 0),
      0u);
  // A missing file fails when it is opened, before decoding, with a different prefix.
  auto missing = run(app_->home() / "missing.png", settings());
  EXPECT_EQ(json::parse(missing.reply.json).get<std::string>().rfind("Failed to open image: ", 0),
            0u);

  app_->download_dir_.reset();
  // The bmp input would fail to decode, yet the reply names the downloads folder, so the folder is
  // resolved before the photo is decoded.
  auto no_downloads = run(bmp, settings());
  EXPECT_EQ(json::parse(no_downloads.reply.json), "Failed to get downloads dir: unknown path");
}

TEST_F(ProcessImageTest, OutputFolderOptions) {
  load_model();
  const fs::path input = write_png("dir.png", photo(32, 32));
  const fs::path chosen = app_->home() / "chosen" / "deeper";
  const fs::path cache = app_->home() / "cache" / "com.quorv.studio" / "results";
  struct Case {
    const char* name;
    json extra;
    fs::path folder;
  } cases[] = {
      {"empty folder is the default", {{"outputDir", ""}}, out_dir()},
      {"null folder is the default", {{"outputDir", nullptr}}, out_dir()},
      {"a chosen folder, made with its parents", {{"outputDir", chosen.string()}}, chosen},
      {"the cache wins over a chosen folder",
       {{"outputDir", chosen.string()}, {"useCache", true}},
       cache},
      {"useCache false keeps the default", {{"useCache", false}}, out_dir()},
  };
  // Each case runs the same input, so each folder holds its own dir_matting.png. Where the case
  // points there, the default folder's file is simply replaced.
  for (const auto& c : cases) {
    auto out = run(input, settings(), c.extra);
    ASSERT_TRUE(out.reply.ok) << c.name << ": " << out.reply.json;
    const json r = json::parse(out.reply.json);
    EXPECT_EQ(r["outputPath"], (c.folder / "dir_matting.png").string()) << c.name;
    EXPECT_EQ(r["previewPath"], (c.folder / "dir_preview.png").string()) << c.name;
    EXPECT_TRUE(fs::is_regular_file(c.folder / "dir_matting.png")) << c.name;
  }

  // A relative outputDir is refused, not resolved against some working folder.
  auto relative = run(input, settings(), {{"outputDir", "rel/out"}});
  ASSERT_FALSE(relative.reply.ok);
  EXPECT_EQ(json::parse(relative.reply.json),
            "Failed to create output dir: not an absolute path: rel/out");
  app_->cache_dir_.reset();
  auto no_cache = run(input, settings(), {{"useCache", true}});
  EXPECT_EQ(json::parse(no_cache.reply.json), "Failed to get cache dir: unknown path");

  // A Downloads folder whose name is not UTF-8: the reply could only name a look-alike.
  app_->download_dir_ = app_->home() / "D\xffwn";
  auto not_utf8 = run(input, settings());
  ASSERT_FALSE(not_utf8.reply.ok);
  EXPECT_EQ(json::parse(not_utf8.reply.json),
            "Failed to create output dir: path is not valid UTF-8: \"" + app_->home().string() +
                "/D\\xffwn/quorv_output\"");
  EXPECT_FALSE(fs::exists(app_->home() / "D\xffwn"));
}

// Photos whose results' names are long but legal (up to the 255 bytes of a name) are written
// like any other, and leave no temporary.
TEST_F(ProcessImageTest, LongNamesAreWritten) {
  load_model();
  std::string chinese;
  for (int i = 0; i < 78; ++i)
    chinese += "\u732b";  // 猫
  struct Case {
    const char* name;
    std::string stem;
  } cases[] = {
      {"231 letters", std::string(231, 'a')},
      {"243 letters", std::string(243, 'a')},
      {"78 Chinese characters", chinese},
  };
  // Byte counts of the output names: 231 + 12 = 243 and 243 + 12 = 255, the longest legal name.
  // The 78 characters take 3 bytes each in UTF-8, so 234 + 12 = 246. "_preview.png" is as long as
  // "_matting.png".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path input = write_png(c.stem + ".png", photo(16, 16));
    auto out = run(input, settings());
    ASSERT_TRUE(out.reply.ok) << out.reply.json;
    const json r = json::parse(out.reply.json);
    EXPECT_EQ(r["outputPath"], (out_dir() / (c.stem + "_matting.png")).string());
    EXPECT_TRUE(decode_image_file(std::string(r["outputPath"])).ok());
    EXPECT_TRUE(decode_image_file(std::string(r["previewPath"])).ok());
    // Exactly two entries, the output and the preview, means no temporary was left. Inputs live in
    // the home folder, so remove_all clears only results.
    EXPECT_EQ(std::distance(fs::directory_iterator(out_dir()), {}), 2);
    fs::remove_all(out_dir());
  }
}

TEST_F(ProcessImageTest, WithoutOverwriteExistingOutputsAreKept) {
  load_model();
  const fs::path input = write_png("cat.png", photo(32, 32));
  ASSERT_TRUE(run(input, settings()).reply.ok);
  const fs::path first = out_dir() / "cat_matting.png";
  const auto first_bytes = read_whole_file(first);
  ASSERT_TRUE(first_bytes.ok());

  // Two further runs without overwrite: numbered pairs, the first file untouched.
  for (unsigned n : {1u, 2u}) {
    // Width 10*n makes each numbered output distinguishable from the first file and from the other
    // numbered run.
    auto out = run(input, settings({{"targetWidth", 10 * n}, {"targetHeight", 10}}),
                   {{"overwrite", false}});
    ASSERT_TRUE(out.reply.ok) << out.reply.json;
    const json r = json::parse(out.reply.json);
    const std::string suffix = " (" + std::to_string(n) + ")";
    EXPECT_EQ(r["outputPath"], (out_dir() / ("cat_matting" + suffix + ".png")).string());
    EXPECT_EQ(r["previewPath"], (out_dir() / ("cat_preview" + suffix + ".png")).string());
    auto written = decode_image_file(std::string(r["outputPath"]));
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->width, 10 * n);
  }
  EXPECT_EQ(*read_whole_file(first), *first_bytes);

  // A preview left alone still takes its number: the pair moves on together.
  fs::remove(out_dir() / "cat_matting (1).png");
  // Number 1 is skipped because its preview still exists, and number 2 because both files exist. A
  // number is free only when neither name of its pair is taken, so the answer is (3).
  auto out = run(input, settings(), {{"overwrite", false}});
  ASSERT_TRUE(out.reply.ok);
  EXPECT_EQ(json::parse(out.reply.json)["outputPath"],
            (out_dir() / "cat_matting (3).png").string());

  // With overwrite, or without the member, the plain name is replaced as before.
  for (json extra : {json{{"overwrite", true}}, json::object()}) {
    // Size 7 x 7 shows that the plain-named file was actually rewritten.
    auto again = run(input, settings({{"targetWidth", 7}, {"targetHeight", 7}}), extra);
    ASSERT_TRUE(again.reply.ok);
    EXPECT_EQ(json::parse(again.reply.json)["outputPath"], first.string());
    EXPECT_EQ(decode_image_file(first)->width, 7u);
  }
}

// Random colours: the cut-out and its preview stay large after compression.
Image noise(uint32_t w, uint32_t h) {
  Image im = Image::blank(w, h, Layout::Rgb);
  // A fixed seed gives the same pixels on every run. Random bytes barely compress, which keeps the
  // PNG preview large.
  std::mt19937 rng(7);
  for (auto& v : im.px8)
    v = static_cast<uint8_t>(rng());
  return im;
}

// Writes beyond `bytes` fail with EFBIG while it lives, as on a full disk.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered, so the saved limits can be restored. SIGXFSZ is ignored
  // because its default action ends the process. With it ignored, a write past the limit fails
  // with EFBIG instead.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Both the limit and the previous signal handler are restored, so later tests and writes in this
  // process are not limited.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Copying is removed so that the limit and the handler are restored only once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
};

std::string slurp_text(const fs::path& p) {
  // A missing file reads as an empty string.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // directory_iterator gives no defined order, so the names are sorted to make before and after
  // lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// A run that fails while writing changes nothing the user had: no earlier output replaced,
// no orphan numbered output, no temporary left.
TEST_F(ProcessImageTest, ARunFailingHalfWayChangesNothing) {
  load_model();
  // JPEG output at the lowest quality is small; the preview of noise is not.
  const fs::path input = write_png("scene.png", noise(1024, 1024));
  const json jpeg = settings({{"outputFormat", "jpg"}, {"quality", 10}, {"bgType", "white"}});
  struct Case {
    const char* name;
    bool overwrite;
    bool preview_is_folder;
    const char* error_start;
  } cases[] = {
      {"overwrite, the preview's name is a folder", true, true,
       "Failed to save preview: Is a directory (os error 21)"},
      {"overwrite, disk full at the preview", true, false,
       "Failed to save preview: File too large"},
      {"no overwrite, disk full at the preview", false, false,
       "Failed to save preview: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty folder and one good run. That run leaves the output and
    // preview that must survive.
    fs::remove_all(out_dir());
    ASSERT_TRUE(run(input, jpeg).reply.ok);
    const fs::path output = out_dir() / "scene_matting.jpg";
    const fs::path preview = out_dir() / "scene_preview.png";
    const auto output_bytes = read_whole_file(output);
    ASSERT_TRUE(output_bytes.ok());
    if (c.preview_is_folder) {
      fs::remove(preview);
      fs::create_directory(preview);
    }
    const auto before = folder_names(out_dir());
    const auto jpeg_size = output_bytes->size();
    // The output must fit under the 600000-byte limit set below, so that only the preview's write
    // hits it.
    ASSERT_LT(jpeg_size, 600'000u);
    testing::CallOutcome out;
    {
      std::optional<FileSizeLimit> full;
      if (!c.preview_is_folder) full.emplace(600'000);
      // Another quality: an output that replaced the earlier one would show.
      json other = jpeg;
      other["quality"] = 30;
      out = run(input, other, {{"overwrite", c.overwrite}});
    }
    ASSERT_FALSE(out.reply.ok);
    EXPECT_EQ(json::parse(out.reply.json).get<std::string>().rfind(c.error_start, 0), 0u)
        << out.reply.json;
    // The same sorted names mean no numbered output, no temporary and no removed file remain after
    // the failure.
    EXPECT_EQ(folder_names(out_dir()), before);
    EXPECT_EQ(*read_whole_file(output), *output_bytes);
  }
}

// One of the two windows of the race below: a process of this test binary, started by the
// test with the folder, the photo and two pipes in its environment. Skipped otherwise.
TEST(ProcessImageRace, OneWindow) {
  const char* folder = std::getenv("QUORV_RACE_FOLDER");
  if (folder == nullptr) GTEST_SKIP() << "run by ProcessImageRace.TwoWindowsKeepEveryResult";
  const std::string photo = std::getenv("QUORV_RACE_PHOTO");
  const int ready_fd = std::atoi(std::getenv("QUORV_RACE_READY_FD"));
  const int go_fd = std::atoi(std::getenv("QUORV_RACE_GO_FD"));
  const int runs = std::atoi(std::getenv("QUORV_RACE_RUNS"));
  auto app = std::make_shared<FakeApp>();
  ASSERT_TRUE(
      init_model(std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx", app->model_slot()).ok());
  // Ready, then wait until the test lets both windows go at once.
  ASSERT_EQ(::write(ready_fd, "r", 1), 1);
  char byte = 0;
  // read returns 0 only when every write end of the go pipe is closed. The parent closes its end
  // once, which releases both windows at the same moment.
  ASSERT_EQ(::read(go_fd, &byte, 1), 0);
  const json params = {{"filePath", photo},
                       {"settings",
                        {{"mode", "foreground"},
                         {"outputFormat", "png"},
                         {"quality", 95},
                         {"bgType", "transparent"},
                         {"maintainAspectRatio", true}}},
                       {"outputDir", folder},
                       {"overwrite", false}};
  for (int i = 0; i < runs; ++i) {
    auto out = testing::call_with(dispatch, app, "process_image", json{{"params", params}});
    ASSERT_TRUE(out.reply.ok) << out.reply.json;
    const json r = json::parse(out.reply.json);
    // Each result becomes a tab-separated line in the log, which the parent parses.
    std::printf("result\t%s\t%s\n", r["outputPath"].get<std::string>().c_str(),
                r["previewPath"].get<std::string>().c_str());
  }
  // Stdout goes to a file here, so it is flushed explicitly to get the result lines into the log.
  std::fflush(stdout);
}

// Two processes write the same photo's results into one folder without overwrite, started at
// the same moment: each run keeps its own numbered pair, none is lost.
TEST(ProcessImageRace, TwoWindowsKeepEveryResult) {
  testing::TempDir home;
  const fs::path folder = home.path() / "out";
  fs::create_directories(folder);
  const fs::path photo = home.path() / "p0.png";
  auto png = encode_png(noise(512, 512), PngCompression::Fast);
  ASSERT_TRUE(png.ok() && write_file_atomically(photo, *png).ok());
  constexpr int kRuns = 6;

  int ready[2];
  int go[2];
  // Only the windows' ends are inherited: the end of `go` must close in this process alone.
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  ::fcntl(ready[1], F_SETFD, 0);
  ::fcntl(go[0], F_SETFD, 0);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e)
    env_text.emplace_back(*e);
  env_text.push_back("QUORV_RACE_FOLDER=" + folder.string());
  env_text.push_back("QUORV_RACE_PHOTO=" + photo.string());
  env_text.push_back("QUORV_RACE_READY_FD=" + std::to_string(ready[1]));
  env_text.push_back("QUORV_RACE_GO_FD=" + std::to_string(go[0]));
  env_text.push_back("QUORV_RACE_RUNS=" + std::to_string(kRuns));
  // envp points into env_text's strings. It is built only after all push_backs, so the pointers
  // stay valid through both spawns.
  std::vector<char*> envp;
  for (auto& e : env_text)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  struct Window {
    pid_t pid = -1;
    fs::path log;
  };
  Window windows[2];
  for (int i = 0; i < 2; ++i) {
    windows[i].log = home.path() / ("window" + std::to_string(i) + ".txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each window's stdout is opened in the child as its own log file, truncated at start.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, windows[i].log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The test binary spawns itself, and the filter selects only the window test.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ProcessImageRace.OneWindow";
    char* argv[] = {self.data(), filter.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&windows[i].pid, self.c_str(), &actions, nullptr, argv, envp.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char bytes[2];
  size_t got = 0;
  // Up to two ready bytes are gathered, one per window. A short read loops, and end of file or an
  // error stops it.
  while (got < 2) {
    const ssize_t n = ::read(ready[0], bytes + got, 2 - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(go[1]);  // both windows go
  ::close(ready[0]);
  for (const Window& w : windows) {
    int status = 0;
    // Both windows are waited for before got is checked, so the logs are complete when a failure
    // prints them.
    ASSERT_EQ(::waitpid(w.pid, &status, 0), w.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp_text(w.log);
  }
  ASSERT_EQ(got, 2u) << slurp_text(windows[0].log) << slurp_text(windows[1].log);

  std::set<std::string> outputs;
  std::set<std::string> previews;
  for (const Window& w : windows) {
    std::istringstream lines(slurp_text(w.log));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("result\t", 0) != 0) continue;
      // The output path starts after "result\t", which is 7 characters, and runs up to the next
      // tab.
      const size_t tab = line.find('\t', 7);
      const std::string output = line.substr(7, tab - 7);
      const std::string preview = line.substr(tab + 1);
      outputs.insert(output);
      previews.insert(preview);
      // A pair: the same number on both names.
      const std::string suffix = output.substr(output.find("_matting") + 8);
      EXPECT_EQ(preview.substr(preview.find("_preview") + 8), suffix) << output;
      EXPECT_TRUE(decode_image_file(output).ok()) << output;
      EXPECT_TRUE(decode_image_file(preview).ok()) << preview;
    }
  }
  // Two windows times kRuns = 6 gives 12 distinct outputs and 12 distinct previews. The folder
  // then holds 24 files.
  EXPECT_EQ(outputs.size(), 2u * kRuns) << "two runs answered the same output";
  EXPECT_EQ(previews.size(), 2u * kRuns);
  EXPECT_EQ(folder_names(folder).size(), 4u * kRuns) << "every pair, and nothing else";
}

TEST_F(ProcessImageTest, MissingParamsIsAnArgumentError) {
  // An empty object lacks params, so the dispatcher's argument check answers before the command
  // runs.
  auto out = testing::call_with(dispatch, app_, "process_image", json::object());
  ASSERT_TRUE(out.handled);
  EXPECT_EQ(json::parse(out.reply.json),
            "invalid args `params` for command `process_image`: command process_image missing "
            "required key params");
}

TEST_F(ProcessImageTest, ThumbnailsFitTheLongerSide) {
  struct Case {
    uint32_t w, h, max, tw, th;
  } cases[] = {{1920, 1080, 120, 119, 67},
               {120, 80, 120, 120, 80},
               {60, 40, 120, 120, 80},
               {30, 30, 0, 1, 1}};
  for (const auto& c : cases) {
    const fs::path p = write_png("thumb.png", photo(c.w, c.h));
    auto out = testing::call_with(dispatch, app_, "generate_thumbnail",
                                  json{{"params", {{"path", p.string()}, {"max_size", c.max}}}});
    ASSERT_TRUE(out.reply.ok) << out.reply.json;
    const Image t = decode_data_url_png(json::parse(out.reply.json));
    EXPECT_EQ(t.width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(t.height, c.th) << c.w << "x" << c.h;
    // Thumbnails carry no alpha.
    EXPECT_EQ(t.layout, Layout::Rgb);
  }
  auto missing = testing::call_with(
      dispatch, app_, "generate_thumbnail",
      json{{"params", {{"path", (app_->home() / "none.png").string()}, {"max_size", 120}}}});
  EXPECT_EQ(json::parse(missing.reply.json),
            "Failed to open image: No such file or directory (os error 2)");
  // A box too large to allocate fails in the resize, and says so.
  const fs::path p = write_png("big.png", photo(1920, 1080));
  // Fitting 1920 x 1080 into a 4000000000 box gives a height of about 2.25e9, and the message
  // quotes the box as computed.
  auto huge =
      testing::call_with(dispatch, app_, "generate_thumbnail",
                         json{{"params", {{"path", p.string()}, {"max_size", 4'000'000'000u}}}});
  EXPECT_EQ(json::parse(huge.reply.json),
            "Failed to resize image: not enough memory for a 4000000000x2250000128 thumbnail");
  // The payload must use the snake_case max_size key, so maxSize is refused.
  auto wrong_key = testing::call_with(dispatch, app_, "generate_thumbnail",
                                      json{{"params", {{"path", "x.png"}, {"maxSize", 120}}}});
  EXPECT_EQ(json::parse(wrong_key.reply.json),
            "invalid args `params` for command `generate_thumbnail`: missing field `max_size`");
}

TEST_F(ProcessImageTest, ThumbnailRepliesKeepTheOrderOfTheCalls) {
  // A large picture first: were the calls run side by side, the small ones would answer
  // before it.
  const fs::path big = write_png("big.png", photo(2400, 1600));
  const fs::path small = write_png("small.png", photo(16, 16));
  std::mutex m;
  std::vector<int> order;
  std::promise<void> all;
  constexpr int kCalls = 6;
  for (int i = 0; i < kCalls; ++i) {
    // The call is built by hand so that each reply arrives later through its callback, not through
    // call_with.
    CommandCall call;
    call.name = "generate_thumbnail";
    call.payload = json{{"params", {{"path", (i == 0 ? big : small).string()}, {"max_size", 64}}}};
    call.app = app_;
    // i is captured by value, so each callback records its own call's index. The mutex guards
    // order across the threads that deliver replies.
    call.reply = ReplyChannel([&, i](Reply r) {
      EXPECT_TRUE(r.ok) << r.json;
      bool last = false;
      {
        std::lock_guard lock(m);
        order.push_back(i);
        last = order.size() == kCalls;
      }
      // Outside the lock: once set, the test may end and take the mutex with it.
      if (last) all.set_value();
    });
    ASSERT_TRUE(dispatch(call));
  }
  // The wait is bounded so that a lost reply fails the test instead of hanging it.
  ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // The replies come in dispatch order, even though the first picture is far larger than the rest.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace quorv
