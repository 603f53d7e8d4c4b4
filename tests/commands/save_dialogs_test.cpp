// The save-dialog commands through the dispatcher: console lines, dialog requests, data-URL
// reading, and what ends up on disk. Dialog answers are scripted by FakeApp, or held by
// HeldDialogs where a test needs several dialogs open at once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/staged_bytes.hpp"
#include "commands/dispatcher.hpp"
#include "commands/save_rules.hpp"
#include "imaging/codec.hpp"
#include "support/fake_app.hpp"
#include "util/base64.hpp"

namespace quorv {
namespace {

using testing::CallOutcome;
using testing::FakeApp;
using testing::start_call;
using testing::StartedCall;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string json_text(const std::string& s) {
  return nlohmann::json(s).dump();
}

// Reads the whole file in binary mode. A file that cannot be opened reads as an empty string, so
// tests that expect no file check fs::exists separately.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Binary mode keeps the bytes unchanged, and opening the stream truncates any file already there.
void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Sorted so the comparisons do not depend on directory iteration order. The tests use it to prove
// that no extra file, such as a partly written one, is left beside the target.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// getline drops each newline, and a trailing newline does not add an empty last line, so the
// results compare directly with the expected console lines.
Lines split_lines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Each test gets a fresh FakeApp and a fresh temporary folder. Answers queued with answer() are
// meant for the save dialogs that follow, and FakeApp records every dialog request in
// save_requests_.
class SaveDialogs : public ::testing::Test {
 protected:
  // All commands go through the real dispatcher with app_ as the application, so argument
  // checking, console lines and replies are exercised together.
  CallOutcome call(const std::string& name, nlohmann::json payload) {
    return testing::call_with(&dispatch, app_, name, std::move(payload));
  }
  // Only the data URL and the suggested name are sent, so the command's default handling of a
  // missing format is what runs.
  CallOutcome save(const std::string& url, const std::string& name = "out.png") {
    return call("save_data_url", {{"dataUrl", url}, {"suggestedName", name}});
  }
  // Adds the optional format field. The suggested name is fixed because these tests look only at
  // the filter and the written bytes.
  CallOutcome save_as(const std::string& url, const std::string& format) {
    return call("save_data_url",
                {{"dataUrl", url}, {"suggestedName", "out.webp"}, {"format", format}});
  }
  // save_composite with `samples` staged first (none: a token nothing is staged under).
  CallOutcome save_composite(nlohmann::json args, StagedData samples) {
    // With no samples, the token "0" is sent, and the command must answer that nothing is staged
    // under it. Otherwise the samples are staged first and their token is sent.
    args["samples"] = samples ? staged_bytes().put(std::move(samples)) : "0";
    return call("save_composite", std::move(args));
  }
  CallOutcome export_file(const std::string& source) {
    return call("export_image_dialog", {{"sourcePath", source}});
  }
  // Runs `f` with standard output captured; the lines it printed land in `lines`.
  template <class F>
  CallOutcome printing(Lines& lines, F f) {
    ::testing::internal::CaptureStdout();
    // f runs while capture is active. GetCapturedStdout then ends the capture and returns
    // everything printed in between.
    CallOutcome out = f();
    lines = split_lines(::testing::internal::GetCapturedStdout());
    return out;
  }
  // A path answers the next dialog as if the user picked it. std::nullopt answers as if it was
  // cancelled.
  void answer(std::optional<fs::path> path) { app_->save_answers_.push_back(std::move(path)); }

  // Held by shared_ptr so HeldDialogs can wrap this same FakeApp and forward everything except
  // save dialogs to it.
  std::shared_ptr<FakeApp> app_ = std::make_shared<FakeApp>();
  testing::TempDir dir_;
};

// 3 x 2 RGBA samples, every pixel different, the last row half transparent.
std::vector<uint8_t> composite_samples() {
  std::vector<uint8_t> px;
  // Worked values: i=0 gives (0,250,90,255) and i=5 gives (200,100,95,128), so no product
  // overflows a byte. Six pixels of four bytes make the 24 bytes that a 3 x 2 composite needs.
  for (uint8_t i = 0; i < 6; ++i) {
    const uint8_t alpha = i < 3 ? 255 : 128;
    px.insert(px.end(), {static_cast<uint8_t>(40 * i), static_cast<uint8_t>(250 - 30 * i),
                         static_cast<uint8_t>(90 + i), alpha});
  }
  return px;
}

// The URL is split at the first ";base64," only. A later marker stays in the payload, and the mime
// keeps its parameters. An empty mime and an empty payload are both accepted.
TEST(DataUrlParsing, SplitsAtFirstBase64Marker) {
  struct Case {
    std::string url;
    std::string mime;
    std::string base64;
  } cases[] = {
      {"data:image/png;base64,iVBO", "image/png", "iVBO"},
      {"data:;base64,", "", ""},
      {"data:a;base64,b;base64,c", "a", "b;base64,c"},
      {"data:text/plain;charset=x;base64,QQ==", "text/plain;charset=x", "QQ=="},
  };
  for (const Case& c : cases) {
    auto parts = save::parse_data_url(c.url);
    ASSERT_TRUE(parts) << c.url;
    EXPECT_EQ(parts->mime, c.mime);
    EXPECT_EQ(parts->base64, c.base64);
  }
}

// Rejected URLs are quoted up to their first 100 characters, not bytes. The ASCII case is "data:"
// plus 95 x's. The accented case is 5 + 95 characters, which is 195 bytes, so no two-byte
// character is split.
TEST(DataUrlParsing, RejectsWithFirstHundredCharacters) {
  const std::string long_tail(150, 'x');
  std::string accents = "data:";
  for (int i = 0; i < 120; ++i)
    accents += "\xC3\xA9";  // é, two bytes each
  std::string accents_100 = "data:";
  for (int i = 0; i < 95; ++i)
    accents_100 += "\xC3\xA9";
  struct Case {
    std::string url;
    std::string shown;
  } cases[] = {
      {"DATA:image/png;base64,AAAA", "DATA:image/png;base64,AAAA"},
      {"data:image/png,AAAA", "data:image/png,AAAA"},
      {"data:image/png;base64AAAA", "data:image/png;base64AAAA"},
      {" data:image/png;base64,AAAA", " data:image/png;base64,AAAA"},
      {"", ""},
      {"data:" + long_tail, "data:" + long_tail.substr(0, 95)},
      {accents, accents_100},
  };
  for (const Case& c : cases) {
    auto parts = save::parse_data_url(c.url);
    ASSERT_FALSE(parts) << c.url;
    // The prefix match is case-sensitive. A leading space, a missing or mangled ";base64," marker,
    // and the empty string are all rejected.
    EXPECT_EQ(parts.error(), "Invalid data URL format. Starts with: " + c.shown);
  }
}

// The cut is made in bytes but backs off to a character boundary. With a limit of 80, the
// three-byte € at bytes 79..81 would be split, so only 79 bytes remain. A limit of 82 takes the
// whole character.
TEST(PrefixLine, CutsAtEightyBytesWithoutSplittingACharacter) {
  const std::string ascii(100, 'a');
  const std::string euro = std::string(79, 'a') + "\xE2\x82\xAC" + "tail";  // € spans 79..81
  EXPECT_EQ(save::leading_bytes(ascii, 80), std::string(80, 'a'));
  EXPECT_EQ(save::leading_bytes("short", 80), "short");
  EXPECT_EQ(save::leading_bytes(euro, 80), std::string(79, 'a'));
  EXPECT_EQ(save::leading_bytes(euro, 82), std::string(79, 'a') + "\xE2\x82\xAC");
}

// The filter comes from the mime text, matched case-sensitively. image/JPEG falls back to PNG, a
// mime naming both webp and jpg gets JPEG, and anything unmatched, including gif and empty, gets
// PNG.
TEST_F(SaveDialogs, FilterFollowsMimeTypeAndNameIsKeptAsGiven) {
  struct Case {
    std::string mime;
    std::string filter;
    std::vector<std::string> extensions;
  } cases[] = {
      {"image/png", "PNG", {"png"}},           {"image/jpg", "JPEG", {"jpg", "jpeg"}},
      {"image/jpeg", "JPEG", {"jpg", "jpeg"}}, {"image/JPEG", "PNG", {"png"}},
      {"image/gif", "PNG", {"png"}},           {"", "PNG", {"png"}},
      {"image/webp", "WebP", {"webp"}},        {"image/webp+jpg", "JPEG", {"jpg", "jpeg"}},
  };
  for (const Case& c : cases) {
    // Cancelling each dialog keeps the loop from writing files. Every case must still answer No
    // path selected.
    answer(std::nullopt);
    Lines lines;
    CallOutcome out =
        printing(lines, [&] { return save("data:" + c.mime + ";base64,QUJD", " Mein Bild .x"); });
    EXPECT_EQ(out.reply.json, json_text("No path selected")) << c.mime;
    ASSERT_FALSE(app_->save_requests_.empty());
    const SaveDialogRequest& req = app_->save_requests_.back();
    EXPECT_EQ(req.default_name, " Mein Bild .x");
    ASSERT_EQ(req.filters.size(), 1u);
    EXPECT_EQ(req.filters[0].name, c.filter) << c.mime;
    EXPECT_EQ(req.filters[0].extensions, c.extensions) << c.mime;
    // Index 4 is the fifth line, after the called, prefix, mime and decoded lines.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], "[save_data_url] opening save dialog with filter " + c.filter);
  }
}

TEST_F(SaveDialogs, SaveWritesDecodedBytesAndTracesEveryStep) {
  // The quote and the backslash in the name exercise the escaping in the dialog's debug lines.
  // Each quote appears there as \" and each backslash as \\.
  const fs::path target = dir_.path() / "a \"quoted\" \\ name.jpg";
  answer(target);
  Lines lines;
  CallOutcome out = printing(lines, [&] { return save("data:image/png;base64,QUJD", "cut.png"); });
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  EXPECT_EQ(out.reply.json, json_text(target.string()));
  // QUJD decodes to the three bytes ABC. They are written as they are, even though the target ends
  // in .jpg and the mime says PNG.
  EXPECT_EQ(read_file(target), "ABC");  // bytes as decoded, whatever the extension
  const std::string debug =
      "Some(Path(\"" + dir_.path().string() + "/a \\\"quoted\\\" \\\\ name.jpg\"))";
  // The reported len of 26 counts the 22 characters of "data:image/png;base64," plus the 4 payload
  // characters.
  EXPECT_EQ(lines, (Lines{
                       "[save_data_url] called, data_url len=26, suggested_name=cut.png",
                       "[save_data_url] data_url prefix: data:image/png;base64,QUJD",
                       "[save_data_url] mime_type=image/png, b64_len=4",
                       "[save_data_url] decoded 3 bytes",
                       "[save_data_url] opening save dialog with filter PNG",
                       "[save_data_url] awaiting dialog result...",
                       "[save_data_url] dialog callback received path: " + debug,
                       "[save_data_url] dialog result: " + debug,
                       "[save_data_url] written to " + target.string(),
                   }));
}

// 3 x 2 RGBA with every alpha kind: opaque, translucent, and transparent with a colour under it.
Image tiny_cut_out() {
  // The six pixels are red opaque, translucent at 128, alpha 0 over (7,8,9), black opaque, alpha 1
  // over grey, and a near-white opaque pixel.
  Image im = Image::blank(3, 2, Layout::Rgba);
  const uint8_t px[] = {255, 0, 0, 255, 10, 200, 30, 128, 7,   8,   9,   0,
                        0,   0, 0, 255, 90, 90,  90, 1,   250, 251, 252, 255};
  // Exactly 24 bytes are copied, which fills the 3 x 2 RGBA buffer.
  std::copy(std::begin(px), std::end(px), im.px8.begin());
  return im;
}

// Builds a data URL from real encoded bytes, so the command receives a PNG it can decode.
std::string data_url(const std::string& mime, const std::vector<uint8_t>& bytes) {
  return "data:" + mime + ";base64," + base64_encode(bytes);
}

// Asking for webp with a PNG data URL must decode the PNG and re-encode it, rather than write the
// PNG bytes under a .webp name.
TEST_F(SaveDialogs, WebpSaveOfAPngDataUrlWritesLosslessWebp) {
  const Image picture = tiny_cut_out();
  auto png = encode_png(picture, PngCompression::Fast);
  ASSERT_TRUE(png);
  const fs::path target = dir_.path() / "cut.webp";
  answer(target);
  Lines lines;
  CallOutcome out = printing(lines, [&] { return save_as(data_url("image/png", *png), "webp"); });
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  const SaveDialogRequest& req = app_->save_requests_.back();
  ASSERT_EQ(req.filters.size(), 1u);
  EXPECT_EQ(req.filters[0].name, "WebP");
  ASSERT_GE(lines.size(), 6u);
  // The re-encoding happens before the dialog opens, so a picture that cannot be converted never
  // asks the user for a place.
  EXPECT_EQ(lines[4], "[save_data_url] re-encoding image/png as lossless WebP");
  EXPECT_EQ(lines[5], "[save_data_url] opening save dialog with filter WebP");

  const std::string written = read_file(target);
  // Twelve bytes are the minimum to check the RIFF tag at offset 0 and the WEBP tag at offset 8 of
  // the container header.
  ASSERT_GE(written.size(), 12u);
  EXPECT_EQ(written.substr(0, 4), "RIFF");
  EXPECT_EQ(written.substr(8, 4), "WEBP");
  auto decoded =
      decode_webp(std::span(reinterpret_cast<const uint8_t*>(written.data()), written.size()));
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->layout, Layout::Rgba);
  // Lossless as the written results are: every visible pixel and all of alpha exact, the
  // colour under full transparency dropped.
  std::vector<uint8_t> want(picture.px8.begin(), picture.px8.end());
  // Only pixels with alpha 0 lose their colour. The alpha 1 grey pixel counts as visible and must
  // come back as (90,90,90,1).
  for (size_t i = 0; i + 3 < want.size(); i += 4) {
    if (want[i + 3] == 0) want[i] = want[i + 1] = want[i + 2] = 0;
  }
  EXPECT_EQ(std::vector<uint8_t>(decoded->px8.begin(), decoded->px8.end()), want);
}

// WebP data is passed through without decoding, which is why the three bytes ABC survive. A jpeg
// mime is refused outright. A png that cannot be decoded fails with the decoder's text, and any
// format other than webp is an argument error.
TEST_F(SaveDialogs, WebpSaveKeepsWebpBytesAndRefusesWhatItCannotWrite) {
  struct Case {
    std::string url;
    std::string format;
    std::string reply;  // empty: written as decoded
  } cases[] = {
      {"data:image/webp;base64,QUJD", "webp", ""},
      {"data:image/jpeg;base64,QUJD", "webp", "Cannot save image/jpeg as WebP"},
      {"data:image/png;base64,QUJD", "webp", "Failed to decode image: "},
      {"data:image/png;base64,QUJD", "png",
       "invalid args `format` for command `save_data_url`: unknown format `png`, expected `webp`"},
  };
  for (const Case& c : cases) {
    // Taken before the call so the test can prove that a refused call adds no dialog request.
    const size_t asked = app_->save_requests_.size();
    const fs::path target = dir_.path() / "x.webp";
    // Clears the file the previous case may have written, so fs::exists below reflects only this
    // case.
    fs::remove(target);
    answer(target);
    CallOutcome out = save_as(c.url, c.format);
    if (c.reply.empty()) {
      ASSERT_TRUE(out.reply.ok) << out.reply.json;
      // Success is checked, then the loop moves on, since the refusal checks below apply only to
      // failing cases.
      EXPECT_EQ(read_file(target), "ABC");
      continue;
    }
    EXPECT_FALSE(out.reply.ok) << c.url;
    // Only the start of the message is compared, because the decoder's own text after the prefix
    // is not fixed here.
    EXPECT_TRUE(nlohmann::json::parse(out.reply.json).get<std::string>().starts_with(c.reply))
        << out.reply.json;
    // Refused before the dialog: nobody is asked for a place, nothing is written.
    EXPECT_EQ(app_->save_requests_.size(), asked) << c.url;
    EXPECT_FALSE(fs::exists(target));
    // The unused answer is dropped so it cannot answer the next case's dialog.
    app_->save_answers_.clear();
  }
}

TEST_F(SaveDialogs, PrefixLineShowsFirstEightyBytes) {
  // 200 payload characters plus the 22-character prefix give the len=222 on the first line. The
  // prefix line stops at 80 bytes.
  const std::string b64(200, 'A');
  const std::string url = "data:image/png;base64," + b64;
  answer(std::nullopt);
  Lines lines;
  printing(lines, [&] { return save(url); });
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[save_data_url] called, data_url len=222, suggested_name=out.png");
  EXPECT_EQ(lines[1], "[save_data_url] data_url prefix: " + url.substr(0, 80));
  EXPECT_EQ(lines[2], "[save_data_url] mime_type=image/png, b64_len=200");
}

// An uppercase scheme is refused right after the prefix line. The mime line is never printed, and
// no dialog is requested.
TEST_F(SaveDialogs, MalformedDataUrlFailsBeforeAnyDialog) {
  Lines lines;
  CallOutcome out = printing(lines, [&] { return save("DATA:image/png;base64,QUJD", "x.png"); });
  EXPECT_FALSE(out.reply.ok);
  EXPECT_EQ(out.reply.json,
            json_text("Invalid data URL format. Starts with: DATA:image/png;base64,QUJD"));
  EXPECT_EQ(lines, (Lines{
                       "[save_data_url] called, data_url len=26, suggested_name=x.png",
                       "[save_data_url] data_url prefix: DATA:image/png;base64,QUJD",
                   }));
  EXPECT_TRUE(app_->save_requests_.empty());
}

// Base64 is decoded strictly. Whitespace and characters outside the alphabet are refused, padding
// is required, and a length that is not a multiple of four is rejected. Each error names the
// offending byte value and its offset.
TEST_F(SaveDialogs, Base64ErrorsSurfaceWithTheDecoderText) {
  struct Case {
    std::string b64;
    std::string error;
  } cases[] = {
      {"QUJD\nREVG", "Invalid symbol 10, offset 4."}, {"QU JD", "Invalid symbol 32, offset 2."},
      {"QUI-", "Invalid symbol 45, offset 3."},       {"QQ", "Invalid padding"},
      {"QUJDR", "Invalid input length: 5"},           {"QR==", "Invalid last symbol 82, offset 1."},
  };
  for (const Case& c : cases) {
    Lines lines;
    CallOutcome out = printing(lines, [&] { return save("data:image/png;base64," + c.b64); });
    EXPECT_FALSE(out.reply.ok);
    EXPECT_EQ(out.reply.json, json_text("Failed to decode base64: " + c.error)) << c.b64;
    // The mime line is the last one: nothing is decoded or opened.
    ASSERT_FALSE(lines.empty());
    // Ending on the mime line shows the failure happens in decoding, before any decoded or dialog
    // line.
    EXPECT_EQ(lines.back(),
              "[save_data_url] mime_type=image/png, b64_len=" + std::to_string(c.b64.size()))
        << c.b64;
  }
  // Checked once after all cases: none of the six malformed payloads opened a dialog.
  EXPECT_TRUE(app_->save_requests_.empty());
}

TEST_F(SaveDialogs, CancelAnswersNoPathSelectedAfterTheNoneLines) {
  answer(std::nullopt);
  Lines save_lines;
  // An empty payload and an empty name still reach the dialog. len=22 is the bare prefix, and 0
  // bytes are decoded.
  CallOutcome saved = printing(save_lines, [&] { return save("data:image/png;base64,", ""); });
  EXPECT_EQ(saved.reply.json, json_text("No path selected"));
  EXPECT_EQ(app_->save_requests_.back().default_name, "");
  EXPECT_EQ(save_lines, (Lines{
                            "[save_data_url] called, data_url len=22, suggested_name=",
                            "[save_data_url] data_url prefix: data:image/png;base64,",
                            "[save_data_url] mime_type=image/png, b64_len=0",
                            "[save_data_url] decoded 0 bytes",
                            "[save_data_url] opening save dialog with filter PNG",
                            "[save_data_url] awaiting dialog result...",
                            "[save_data_url] dialog callback received path: None",
                            "[save_data_url] dialog result: None",
                        }));

  // Export prints no filter line. On cancel it answers No path selected as a failed reply.
  answer(std::nullopt);
  Lines export_lines;
  CallOutcome exported = printing(export_lines, [&] { return export_file("/tmp/x/a.png"); });
  EXPECT_FALSE(exported.reply.ok);
  EXPECT_EQ(exported.reply.json, json_text("No path selected"));
  EXPECT_EQ(export_lines, (Lines{
                              "[export_image_dialog] called, source_path=/tmp/x/a.png",
                              "[export_image_dialog] opening save dialog...",
                              "[export_image_dialog] awaiting dialog result...",
                              "[export_image_dialog] dialog callback received path: None",
                              "[export_image_dialog] dialog result: None",
                          }));
}

TEST_F(SaveDialogs, DroppedCallbackAnswersDialogInterrupted) {
  // FakeApp drops the next callback without calling it. The command must notice and answer Dialog
  // interrupted instead of waiting forever.
  app_->drop_next_save_ = true;
  Lines export_lines;
  CallOutcome exported = printing(export_lines, [&] { return export_file("a.png"); });
  EXPECT_EQ(exported.reply.json, json_text("Dialog interrupted"));
  EXPECT_EQ(export_lines, (Lines{
                              "[export_image_dialog] called, source_path=a.png",
                              "[export_image_dialog] opening save dialog...",
                              "[export_image_dialog] awaiting dialog result...",
                          }));

  app_->drop_next_save_ = true;
  Lines save_lines;
  CallOutcome saved = printing(save_lines, [&] { return save("data:image/png;base64,QUJD"); });
  EXPECT_EQ(saved.reply.json, json_text("Dialog interrupted"));
  // Six lines run from called to awaiting. Nothing follows, because no path ever arrives.
  ASSERT_EQ(save_lines.size(), 6u);
  EXPECT_EQ(save_lines.back(), "[save_data_url] awaiting dialog result...");
}

TEST_F(SaveDialogs, EmptyPayloadWritesAnEmptyFile) {
  const fs::path target = dir_.path() / "empty.png";
  answer(target);
  // A zero-byte payload still creates the chosen file, with size 0.
  CallOutcome out = save("data:image/png;base64,");
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  ASSERT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(SaveDialogs, ExistingTargetIsReplaced) {
  const fs::path target = dir_.path() / "taken.png";
  // The old content is longer than ABC, so any leftover tail would show in the comparison.
  write_file(target, "old content that is longer");
  answer(target);
  ASSERT_TRUE(save("data:image/png;base64,QUJD").reply.ok);
  EXPECT_EQ(read_file(target), "ABC");

  const fs::path source = dir_.path() / "source.png";
  write_file(source, "xy");
  answer(target);
  // Export replaces the same existing target with a copy of the source, which is also shorter than
  // what is there.
  ASSERT_TRUE(export_file(source.string()).reply.ok);
  EXPECT_EQ(read_file(target), "xy");
  // Only the two named files remain, so no extra file is left behind by either replacement.
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"source.png", "taken.png"}));
}

TEST_F(SaveDialogs, WriteToAFolderFailsAndLeavesNothingBehind) {
  // A folder with a file-like name makes the write fail after the dialog has answered.
  const fs::path folder = dir_.path() / "folder.png";
  fs::create_directory(folder);
  answer(folder);
  Lines lines;
  CallOutcome out = printing(lines, [&] { return save("data:image/png;base64,QUJD"); });
  EXPECT_FALSE(out.reply.ok);
  EXPECT_EQ(out.reply.json, json_text("Failed to write file: Is a directory (os error 21)"));
  ASSERT_FALSE(lines.empty());
  // The last line is the dialog result: no written-to line is printed on failure.
  EXPECT_EQ(lines.back(), "[save_data_url] dialog result: Some(Path(\"" + folder.string() + "\"))");
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"folder.png"});
  // Nothing was created inside the chosen folder, and nothing beside it either.
  EXPECT_TRUE(fs::is_empty(folder));
}

// Makes every file write beyond `limit` bytes fail with "File too large" while it lives.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored before the limit is set, so a write past the limit fails with an error
  // instead of ending the test process. Only the soft limit is lowered, and the hard limit stays
  // as it was.
  explicit FileSizeLimit(rlim_t limit) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  // The limit is restored before the old handler, the reverse of setup, so the limit is never
  // active while the signal would end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  // Filled by getrlimit in the constructor and put back by the destructor.
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(SaveDialogs, WriteFailingPartWayKeepsTheExistingFile) {
  const fs::path target = dir_.path() / "keep.png";
  write_file(target, "previous result");
  // 300000 base64 characters decode to 300000 / 4 × 3 = 225000 bytes, far past the 4096-byte
  // limit, so the write fails part way.
  const std::string big(300000, 'A');  // 225000 decoded bytes
  answer(target);
  CallOutcome out;
  {
    FileSizeLimit limit(4096);
    out = save("data:image/png;base64," + big);
  }
  EXPECT_EQ(out.reply.json, json_text("Failed to write file: File too large (os error 27)"));
  // The previous content survives, and the listing shows that no partly written file remains
  // beside it.
  EXPECT_EQ(read_file(target), "previous result");
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"keep.png"});
}

TEST_F(SaveDialogs, CopyFailingPartWayKeepsTheExistingFile) {
  const fs::path source = dir_.path() / "big.png";
  // 200000 bytes, so the copy also crosses the 4096-byte limit part way.
  write_file(source, std::string(200000, 'b'));
  const fs::path target = dir_.path() / "keep.png";
  write_file(target, "previous result");
  answer(target);
  CallOutcome out;
  {
    FileSizeLimit limit(4096);
    out = export_file(source.string());
  }
  EXPECT_EQ(out.reply.json, json_text("Failed to copy file: File too large (os error 27)"));
  EXPECT_EQ(read_file(target), "previous result");
  EXPECT_EQ(listing(dir_.path()), (std::vector<std::string>{"big.png", "keep.png"}));
}

TEST_F(SaveDialogs, ExportCopiesBytesAndTracesEveryStep) {
  const fs::path source = dir_.path() / "photo_matting.png";
  // The explicit length of 10 keeps the bytes after the embedded zero, which a plain C string
  // would cut off.
  const std::string bytes("\x89PNG\r\n\x1a\n\x00\xff", 10);
  write_file(source, bytes);
  const fs::path target = dir_.path() / "copy.webp";
  answer(target);
  Lines lines;
  CallOutcome out = printing(lines, [&] { return export_file(source.string()); });
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  EXPECT_EQ(out.reply.json, json_text(target.string()));
  // The copy is byte for byte, even though the target is named .webp and the source .png.
  EXPECT_EQ(read_file(target), bytes);
  const std::string debug = "Some(Path(\"" + target.string() + "\"))";
  EXPECT_EQ(lines, (Lines{
                       "[export_image_dialog] called, source_path=" + source.string(),
                       "[export_image_dialog] opening save dialog...",
                       "[export_image_dialog] awaiting dialog result...",
                       "[export_image_dialog] dialog callback received path: " + debug,
                       "[export_image_dialog] dialog result: " + debug,
                   }));
  const SaveDialogRequest& req = app_->save_requests_.back();
  // The proposed name is the source's file name. Export always offers the same three filters in
  // this order, whatever the source is.
  EXPECT_EQ(req.default_name, "photo_matting.png");
  ASSERT_EQ(req.filters.size(), 3u);
  EXPECT_EQ(req.filters[0].name, "PNG");
  EXPECT_EQ(req.filters[0].extensions, std::vector<std::string>{"png"});
  EXPECT_EQ(req.filters[1].name, "JPEG");
  EXPECT_EQ(req.filters[1].extensions, (std::vector<std::string>{"jpg", "jpeg"}));
  EXPECT_EQ(req.filters[2].name, "WebP");
  EXPECT_EQ(req.filters[2].extensions, std::vector<std::string>{"webp"});
}

TEST_F(SaveDialogs, ExportOntoItsOwnSourceKeepsTheBytes) {
  const fs::path source = dir_.path() / "same.png";
  write_file(source, "payload");
  // The dialog answers with the source itself, so copying must not empty the file it reads from.
  answer(source);
  CallOutcome out = export_file(source.string());
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  EXPECT_EQ(read_file(source), "payload");
}

TEST_F(SaveDialogs, ExportOfAMissingSourceFailsAfterTheDialog) {
  const fs::path target = dir_.path() / "out.png";
  answer(target);
  Lines lines;
  CallOutcome out =
      printing(lines, [&] { return export_file((dir_.path() / "gone.png").string()); });
  EXPECT_EQ(out.reply.json,
            json_text("Failed to copy file: No such file or directory (os error 2)"));
  // Five lines end at the dialog result. No target is created when the copy cannot read its
  // source.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(),
            "[export_image_dialog] dialog result: Some(Path(\"" + target.string() + "\"))");
  EXPECT_FALSE(fs::exists(target));
}

// The dialog starts in its own folder; a name with separators would let the page pick another.
TEST_F(SaveDialogs, SuggestedNameIsUsedAsANameOnly) {
  // Only the last path component is proposed. A trailing slash is ignored, ".." and "" propose
  // nothing, and a name with an embedded zero byte proposes nothing.
  struct Case {
    std::string suggested;
    std::string proposed;
  } cases[] = {
      {"photo_matting.png", "photo_matting.png"},
      {"../../.config/autostart/x.desktop", "x.desktop"},
      {"/etc/cron.d/job", "job"},
      {"dir/", "dir"},
      {"..", ""},
      {"", ""},
      {std::string("x/a.png\0.txt", 12), ""},
  };
  for (const Case& c : cases) {
    answer(std::nullopt);
    Lines lines;
    printing(lines, [&] { return save("data:image/png;base64,QUJD", c.suggested); });
    ASSERT_FALSE(app_->save_requests_.empty());
    EXPECT_EQ(app_->save_requests_.back().default_name, c.proposed) << c.suggested;
    ASSERT_FALSE(lines.empty());
    // The console line still shows the name as sent. Only the dialog's proposal is reduced.
    EXPECT_EQ(lines[0], "[save_data_url] called, data_url len=26, suggested_name=" + c.suggested);
  }
  answer(std::nullopt);
  Lines lines;
  // A source path with an embedded zero falls back to output.png.
  printing(lines, [&] { return export_file(std::string("/out/a.png\0.png", 15)); });
  EXPECT_EQ(app_->save_requests_.back().default_name, "output.png");
}

// A trailing slash or "/." still finds the file name, and non-ASCII UTF-8 names are kept. Root,
// empty, "..", and a name with a byte that is not valid UTF-8 fall back to output.png.
TEST_F(SaveDialogs, ExportProposesTheSourceFileName) {
  struct Case {
    std::string source;
    std::string name;
  } cases[] = {
      {"/out/photo_matting.png", "photo_matting.png"},
      {"/out/photo_matting.png/", "photo_matting.png"},
      {"/out/photo_matting.png/.", "photo_matting.png"},
      {"relative.webp", "relative.webp"},
      {"/out/图片.png", "图片.png"},
      {"/", "output.png"},
      {"", "output.png"},
      {"/out/..", "output.png"},
      {"/out/bad\xff.png", "output.png"},
  };
  for (const Case& c : cases) {
    answer(std::nullopt);
    Lines lines;
    printing(lines, [&] { return export_file(c.source); });
    ASSERT_FALSE(app_->save_requests_.empty());
    EXPECT_EQ(app_->save_requests_.back().default_name, c.name) << c.source;
  }
}

TEST_F(SaveDialogs, ArgumentErrorsPrintNothing) {
  Lines lines;
  CallOutcome both =
      printing(lines, [&] { return call("save_data_url", nlohmann::json::object()); });
  EXPECT_EQ(both.reply.json,
            json_text("invalid args `dataUrl` for command `save_data_url`: command save_data_url "
                      "missing required key dataUrl"));
  EXPECT_TRUE(lines.empty());

  CallOutcome no_name = printing(lines, [&] {
    return call("save_data_url", {{"dataUrl", "data:;base64,"}});
  });
  // With dataUrl present, the missing suggestedName is the error, and still nothing is printed.
  EXPECT_EQ(no_name.reply.json,
            json_text("invalid args `suggestedName` for command `save_data_url`: command "
                      "save_data_url missing required key suggestedName"));
  EXPECT_TRUE(lines.empty());

  CallOutcome wrong = printing(lines, [&] {
    return call("export_image_dialog", {{"sourcePath", 1}});
  });
  EXPECT_FALSE(wrong.reply.ok);
  // rfind with position 0 is a starts-with test. The text after invalid type: comes from the JSON
  // library.
  EXPECT_EQ(
      nlohmann::json::parse(wrong.reply.json)
          .get<std::string>()
          .rfind("invalid args `sourcePath` for command `export_image_dialog`: invalid type: ", 0),
      0u);
  EXPECT_TRUE(lines.empty());
  // None of the three bad calls reached a dialog.
  EXPECT_TRUE(app_->save_requests_.empty());
}

// An application whose save dialogs stay open until the test answers them, from a thread
// of their own as the real dialog service does. Everything else is FakeApp's.
class HeldDialogs final : public AppHandle, public DialogService {
 public:
  using Answer = std::optional<fs::path>;
  // Shares the fixture's FakeApp, so scripted answers and recorded state stay in one place.
  explicit HeldDialogs(std::shared_ptr<FakeApp> base) : base_(std::move(base)) {}
  // Every answering thread is joined, because destroying a joinable std::thread terminates the
  // program.
  ~HeldDialogs() override {
    for (auto& t : answering_)
      t.join();
  }

  // Every service except dialogs is forwarded to the wrapped FakeApp. dialogs() returns this
  // object, so save_file below takes over save dialogs.
  PathResolver& paths() override { return base_->paths(); }
  DialogService& dialogs() override { return *this; }
  EventSink& events() override { return base_->events(); }
  Launcher& launcher() override { return base_->launcher(); }
  Runtime& runtime() override { return base_->runtime(); }
  ModelSlot& model_slot() override { return base_->model_slot(); }
  RecentPictures& recent_pictures() override { return base_->recent_pictures(); }
  ThumbnailAhead& list_thumbnails() override { return base_->list_thumbnails(); }
  DownloadCancel& download_cancel() override { return base_->download_cancel(); }

  // File and folder pickers keep FakeApp's scripted behaviour.
  std::optional<std::vector<fs::path>> pick_files(const std::vector<DialogFilter>& f) override {
    return base_->pick_files(f);
  }
  std::optional<fs::path> pick_folder() override { return base_->pick_folder(); }
  // Only records the request and its callback and wakes wait_open. The dialog stays open until
  // answer() is called.
  void save_file(SaveDialogRequest request, SaveDialogCallback done) override {
    std::lock_guard lock(mu_);
    held_.push_back({std::move(request), std::move(done)});
    changed_.notify_all();
  }

  // Waits up to 20 seconds for at least count dialogs. It returns false on timeout, so a test
  // fails instead of hanging.
  bool wait_open(size_t count) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_.size() >= count; });
  }
  // at() throws for an index that has not opened, rather than reading past the end.
  std::string default_name(size_t i) {
    std::lock_guard lock(mu_);
    return held_.at(i).request.default_name;
  }
  // The callback is taken under the lock but called on a new thread outside it, so the command's
  // continuation runs off the test thread, and the lock is never held while it runs.
  void answer(size_t i, Answer a) {
    SaveDialogCallback done;
    {
      std::lock_guard lock(mu_);
      done = std::move(held_.at(i).done);
    }
    answering_.emplace_back([done = std::move(done), a = std::move(a)] { done(a); });
  }

 private:
  // One open dialog: what was asked, and how to answer it.
  struct Held {
    SaveDialogRequest request;
    SaveDialogCallback done;
  };
  // Kept alive here so the forwarded services outlive every dispatched call.
  std::shared_ptr<FakeApp> base_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Held> held_;
  // Joined by the destructor.
  std::vector<std::thread> answering_;
};

// Dispatches without waiting for the reply.
std::future<Reply> start(const std::shared_ptr<AppHandle>& app, std::string name,
                         nlohmann::json payload) {
  // Returns as soon as the call is dispatched. A call the dispatcher did not handle is reported as
  // a failure here.
  StartedCall started = start_call(dispatch, app, std::move(name), std::move(payload));
  EXPECT_TRUE(started.handled);
  return std::move(started.reply);
}

Reply wait_reply(std::future<Reply>& f) {
  // Waits at most 20 seconds, so a lost reply fails the test with a message instead of blocking.
  if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "no reply";
    return Reply::failure("no reply");
  }
  return f.get();
}

TEST_F(SaveDialogs, TwoExportsAtOnceEachGetTheirOwnAnswer) {
  // Wrapping app_ keeps the fixture's FakeApp services while the save dialogs are held open.
  auto held = std::make_shared<HeldDialogs>(app_);
  const fs::path first = dir_.path() / "first.png";
  const fs::path second = dir_.path() / "second.png";
  write_file(first, "first bytes");
  write_file(second, "second bytes");

  Lines lines;
  ::testing::internal::CaptureStdout();
  auto a = start(held, "export_image_dialog", {{"sourcePath", first.string()}});
  auto b = start(held, "export_image_dialog", {{"sourcePath", second.string()}});
  ASSERT_TRUE(held->wait_open(2));
  // Dialogs may open in either order; answer each by the source it proposes, last first.
  const size_t of_first = held->default_name(0) == "first.png" ? 0 : 1;
  // The second export is answered first, so replies matched by opening order rather than by their
  // own callback would land on the wrong call.
  held->answer(1 - of_first, dir_.path() / "second-copy.png");
  held->answer(of_first, dir_.path() / "first-copy.png");
  Reply ra = wait_reply(a);
  Reply rb = wait_reply(b);
  ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(ra.json, json_text((dir_.path() / "first-copy.png").string()));
  EXPECT_EQ(rb.json, json_text((dir_.path() / "second-copy.png").string()));
  EXPECT_EQ(read_file(dir_.path() / "first-copy.png"), "first bytes");
  EXPECT_EQ(read_file(dir_.path() / "second-copy.png"), "second bytes");
}

TEST_F(SaveDialogs, OpenDialogsHoldNoRuntimeWorker) {
  // FakeApp's runtime has four workers; six tasks waiting on dialogs must all get there.
  auto held = std::make_shared<HeldDialogs>(app_);
  constexpr size_t kCalls = 6;
  std::vector<std::future<Reply>> replies;
  ::testing::internal::CaptureStdout();
  for (size_t i = 0; i < kCalls; ++i) {
    replies.push_back(start(held, "save_data_url",
                            {{"dataUrl", "data:image/png;base64,QUJD"},
                             {"suggestedName", std::to_string(i) + ".png"}}));
  }
  const bool all_open = held->wait_open(kCalls);
  // Answers go out only when all six are open. Otherwise the replies are never waited on, and the
  // assertion fails after capture has ended.
  for (size_t i = 0; i < kCalls && all_open; ++i)
    held->answer(i, dir_.path() / held->default_name(i));
  std::vector<Reply> got;
  for (auto& r : replies)
    got.push_back(all_open ? wait_reply(r) : Reply::failure("not opened"));
  ::testing::internal::GetCapturedStdout();

  // Asserted only after capture has ended, so a failed assertion does not leave standard output
  // captured.
  ASSERT_TRUE(all_open);
  for (size_t i = 0; i < kCalls; ++i) {
    const fs::path target = dir_.path() / (std::to_string(i) + ".png");
    EXPECT_EQ(got[i].json, json_text(target.string()));
    EXPECT_EQ(read_file(target), "ABC");
  }
}

}  // namespace
}  // namespace quorv

namespace quorv {
namespace {

TEST(StagedBytes, OneDepositTakenOnceByItsOwnToken) {
  // The store keeps one deposit. A newer put replaces the older one, a token that was never issued
  // finds nothing, and take removes what it returns.
  StagedBytes store;
  const auto bytes = [](uint8_t v) { return std::make_shared<const std::vector<uint8_t>>(3, v); };
  const std::string first = store.put(bytes(1));
  const std::string second = store.put(bytes(2));
  EXPECT_NE(first, second);
  EXPECT_EQ(store.take(first), nullptr) << "replaced by the newer deposit";
  EXPECT_EQ(store.take("x"), nullptr);
  const StagedData taken = store.take(second);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, std::vector<uint8_t>(3, 2));
  EXPECT_EQ(store.take(second), nullptr) << "taken once only";
}

TEST_F(SaveDialogs, CompositeSamplesAreEncodedInEachFormatAndLetGo) {
  struct Case {
    std::string format;
    std::string filter;
    std::string name;
  } cases[] = {{"png", "PNG", "c.png"}, {"jpg", "JPEG", "c.jpg"}, {"webp", "WebP", "c.webp"}};
  const std::vector<uint8_t> px = composite_samples();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const fs::path target = dir_.path() / c.name;
    answer(target);
    auto samples = std::make_shared<const std::vector<uint8_t>>(px);
    // Watches the samples without keeping them alive, to check that the command lets go of them
    // once it has replied.
    const std::weak_ptr<const std::vector<uint8_t>> held = samples;
    Lines lines;
    CallOutcome out = printing(lines, [&] {
      return save_composite(
          {{"suggestedName", "dir/" + c.name}, {"format", c.format}, {"width", 3}, {"height", 2}},
          std::move(samples));
    });
    ASSERT_TRUE(out.reply.ok) << out.reply.json;
    EXPECT_EQ(out.reply.json, json_text(target.string()));
    // Expired means neither the store nor the command kept a reference after replying.
    EXPECT_TRUE(held.expired()) << "the staged samples are still held";
    const SaveDialogRequest& req = app_->save_requests_.back();
    EXPECT_EQ(req.default_name, c.name);
    ASSERT_EQ(req.filters.size(), 1u);
    EXPECT_EQ(req.filters[0].name, c.filter);
    // The expected debug line comes from the same formatter the command uses, rather than being
    // rebuilt by hand here.
    const std::string debug = save::debug_answer(target);
    EXPECT_EQ(lines, (Lines{"[save_composite] called, 3 x 2 " + c.format +
                                ", 24 bytes, suggested_name=dir/" + c.name,
                            "[save_composite] opening save dialog with filter " + c.filter,
                            "[save_composite] awaiting dialog result...",
                            "[save_composite] dialog callback received path: " + debug,
                            "[save_composite] dialog result: " + debug,
                            "[save_composite] written to " + target.string()}));

    auto decoded = decode_image_file(target);
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(std::pair(decoded->width, decoded->height), std::pair(3u, 2u));
    // Expected means per channel: red is 600 / 6 = 100, green is 1050 / 6 = 175, and blue is 555 /
    // 6 = 92.5. The decoded means must lie within 8 levels of these.
    if (c.format == "jpg") {
      // Lossy, chroma shared between neighbours, no alpha (the page flattens): each channel's
      // mean over the picture stays near, whatever alpha said.
      ASSERT_EQ(decoded->layout, Layout::Rgb);
      for (size_t ch = 0; ch < 3; ++ch) {
        int got = 0, sent = 0;
        for (size_t p = 0; p < 6; ++p) {
          got += decoded->px8[p * 3 + ch];
          sent += px[p * 4 + ch];
        }
        EXPECT_NEAR(got / 6.0, sent / 6.0, 8.0) << ch;
      }
    } else {
      // Lossless: every sample as the page drew it.
      ASSERT_EQ(decoded->layout, Layout::Rgba);
      // Exact match includes the alpha-128 row and the colour under it.
      EXPECT_EQ(decoded->px8, px);
    }
  }
}

TEST_F(SaveDialogs, CompositeThatCannotBeWrittenAsksForNoPlace) {
  const auto samples = [](size_t n) {
    return std::make_shared<const std::vector<uint8_t>>(n, uint8_t{7});
  };
  const nlohmann::json base = {
      {"suggestedName", "c.png"}, {"format", "png"}, {"width", 3}, {"height", 2}};
  // update overwrites only the given fields of base, so each case differs from a valid call in one
  // respect.
  const auto with = [&](nlohmann::json fields) {
    nlohmann::json args = base;
    args.update(fields);
    return args;
  };
  struct Case {
    std::string what;
    nlohmann::json args;
    StagedData bytes;
    // Each reply is checked in full. Size limits are checked before the sample count: 20000 x
    // 20000 with 24 bytes reports too large, not a mismatch. A 2.5 side is refused as an argument
    // error.
    std::string reply;
  } cases[] = {
      {"nothing staged", base, nullptr, "No composite samples are staged under 0"},
      {"a byte short", base, samples(23),
       "The composite's samples (23 bytes) do not match its size 3 x 2"},
      {"a row too many", base, samples(36),
       "The composite's samples (36 bytes) do not match its size 3 x 2"},
      {"no pixels", with({{"width", 0}}), samples(0), "The composite 0 x 2 has no pixels"},
      {"over WebP's side", with({{"format", "webp"}, {"width", 16384}, {"height", 1}}),
       samples(16384 * 4), "The composite 16384 x 1 is too large for this format"},
      {"over the decoding limit", with({{"width", 20000}, {"height", 20000}}), samples(24),
       "The composite 20000 x 20000 is too large"},
      {"an unknown format", with({{"format", "gif"}}), samples(24),
       "invalid args `format` for command `save_composite`: unknown format `gif`, expected "
       "`png`, `jpg` or `webp`"},
      {"a side that is no whole number", with({{"height", 2.5}}), samples(24),
       "invalid args `height` for command `save_composite`: expected a whole number from 0 to "
       "4294967295"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = dir_.path() / "c.png";
    answer(target);
    CallOutcome out = save_composite(c.args, c.bytes);
    EXPECT_FALSE(out.reply.ok);
    EXPECT_EQ(out.reply.json, json_text(c.reply));
    // Every refusal comes before any dialog request, so no place is asked for and nothing is
    // written.
    EXPECT_TRUE(app_->save_requests_.empty());
    EXPECT_FALSE(fs::exists(target));
    // The unused answer is dropped so the next case starts with an empty queue.
    app_->save_answers_.clear();
  }
}

TEST_F(SaveDialogs, CancelledCompositeWritesNothing) {
  answer(std::nullopt);
  CallOutcome out =
      save_composite({{"suggestedName", "c.webp"}, {"format", "webp"}, {"width", 3}, {"height", 2}},
                     std::make_shared<const std::vector<uint8_t>>(composite_samples()));
  EXPECT_EQ(out.reply.json, json_text("No path selected"));
  // The folder stays empty: a cancelled composite is never encoded to disk.
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorv
