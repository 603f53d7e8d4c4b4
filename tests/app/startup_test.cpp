/*
 * Checks the start-up pieces of the application through their public functions. It covers the
 * helper that runs a body on a named thread with a large stack and turns failures into error text,
 * and the context built on that thread from the embedded asset table. It also covers the embedded
 * page, logo and window icon, and how log settings are read from environment text and applied to
 * loggers. The logging test changes the process-wide default logger and puts default settings back
 * at its end.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include "app/context_thread.hpp"
#include "app/embedded.hpp"
#include "app/logging.hpp"
#include "config/asset_serving.hpp"
#include "util/log.hpp"

namespace quorv::app {
namespace {

TEST(ContextThread, RunsOnANamedThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  std::array<char, 16> name{};
  // The body reads the running thread's own attributes, so the test sees what the thread really
  // got. The checks after the call rely on run_on_thread having finished the body before it
  // returns.
  auto ran = run_on_thread("gen-context", kContextStackSize, [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    // Thread names hold at most 15 characters plus the terminator, so a 16-byte buffer is enough;
    // "gen-context" has 11.
    pthread_getname_np(pthread_self(), name.data(), name.size());
  });
  ASSERT_TRUE(ran) << ran.error();
  // Greater-or-equal, because the system may round the granted stack size up.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_STREQ(name.data(), "gen-context");
}

TEST(ContextThread, ThreadThatCannotStartGivesTheFatalText) {
  // No stack of the largest size_t can be granted, so thread creation itself fails.
  auto ran = run_on_thread("x", std::numeric_limits<size_t>::max(), [] {});
  ASSERT_FALSE(ran);
  // rfind(prefix, 0) == 0 tests "starts with": a backward search from position 0 can only match
  // there. The OS error number varies, so only its opening text is checked.
  EXPECT_EQ(ran.error().rfind("unable to create thread with 8MiB stack: ", 0), 0u) << ran.error();
  EXPECT_NE(ran.error().find("(os error "), std::string::npos);
}

TEST(ContextThread, BodyThatThrowsIsAFailureNotACrash) {
  // A throwing body gives an error value carrying the exception's text instead of ending the
  // process.
  auto ran = run_on_thread("x", kContextStackSize, [] { throw std::runtime_error("no memory"); });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "no memory");
}

TEST(ContextThread, ContextCarriesTheTableAndTheThirtyTwoPixelIcon) {
  auto context = build_context_on_thread(embedded::asset_table());
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->default_icon.width, 32);
  EXPECT_EQ(context->default_icon.height, 32);
  // 32 × 32 pixels × 4 bytes (RGBA) = 4096.
  EXPECT_EQ(context->default_icon.rgba.size(), 4096u);
  EXPECT_TRUE(context->assets.find("/index.html"));
  EXPECT_EQ(context->config.main_window.label, "main");
  EXPECT_EQ(context->package.name, "Quorv Desktop");
  EXPECT_FALSE(context->capability.empty());
}

TEST(ContextThread, IconIsTheDecodedIconFile) {
  // icons/32x32.png has transparent corners and an opaque middle (the logo's rounded tile).
  const auto rgba = embedded::window_icon().rgba;
  ASSERT_EQ(rgba.size(), 4096u);
  EXPECT_LT(rgba[3], 16);                        // top-left pixel: (almost) transparent
  // Alpha byte of pixel (16, 16): (16 × 32 + 16) × 4 + 3 = 2115.
  EXPECT_EQ(rgba[(16 * 32 + 16) * 4 + 3], 255);  // centre: opaque
}

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(EmbeddedAssets, ThePageItsScriptAndStyleAreServedWhole) {
  const config::AssetTable table = embedded::asset_table();
  std::string script, style;
  // Script and style names are found by scanning the table rather than written out, and they must
  // appear in the page's tags.
  for (const auto& e : table.entries()) {
    if (e.path.starts_with("/assets/") && e.path.ends_with(".js")) script = e.path;
    if (e.path.starts_with("/assets/") && e.path.ends_with(".css")) style = e.path;
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  ASSERT_TRUE(table.find("/index.html"));
  ASSERT_TRUE(table.find("/logo.png"));

  auto page = config::serve_asset(table, "/");
  ASSERT_TRUE(page) << page.error();
  const std::string html = text_of(page->body);
  EXPECT_NE(html.find("<html lang=\"zh-CN\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Quorv Desktop - "
                      "\xE9\x85\xB7\xE6\xB2\x83\xE6\xA1\x8C\xE9\x9D\xA2\xE7\x89\x88</title>"),
            std::string::npos);
  // The root holds the splash, drawn before the script runs.
  EXPECT_NE(html.find("<div id=\"root\">"), std::string::npos);
  EXPECT_NE(html.find("type=\"module\" crossorigin src=\"" + script + "\""), std::string::npos);
  EXPECT_NE(html.find("href=\"" + style + "\""), std::string::npos);

  // Each stored entry must be served decompressed at its recorded original size, and be stored
  // smaller than that.
  for (const auto& e : table.entries()) {
    auto served = config::serve_asset(table, e.path);
    ASSERT_TRUE(served) << e.path;
    EXPECT_EQ(served->body.size(), e.original_size) << e.path;
    EXPECT_LT(e.data.size(), e.original_size) << e.path << " is stored compressed";
  }
}

TEST(EmbeddedAssets, LogoIsA512SquareRgbaPng) {
  auto logo = config::serve_asset(embedded::asset_table(), "/logo.png");
  ASSERT_TRUE(logo);
  const auto& b = logo->body;
  // A PNG needs 33 bytes for its 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13
  // data, 4 CRC).
  ASSERT_GT(b.size(), 33u);
  // Reads a big-endian 32-bit value; width is at offset 16 and height at 20, right after the
  // "IHDR" type at 12.
  const auto be32 = [&](size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
  };
  EXPECT_EQ(text_of({b.begin() + 12, b.begin() + 16}), "IHDR");
  EXPECT_EQ(be32(16), 512u);
  EXPECT_EQ(be32(20), 512u);
  EXPECT_EQ(b[24], 8);  // bit depth
  EXPECT_EQ(b[25], 6);  // colour type RGBA
}

struct LogCase {
  const char* filter;
  const char* style;
  spdlog::level::level_enum level;
  spdlog::color_mode colors;
};

TEST(Logging, SettingsFromTheEnvironmentValues) {
  using L = spdlog::level::level_enum;
  using C = spdlog::color_mode;
  // The level text is trimmed and matched without case (" WARN " gives warn), and an unknown level
  // falls back to info. The colour style must match a lowercase word exactly: "ALWAYS", " always"
  // or "Never" give automatic.
  const LogCase cases[] = {
      {nullptr, nullptr, L::info, C::automatic},       {"debug", "always", L::debug, C::always},
      {" WARN ", "never", L::warn, C::never},          {"off", "auto", L::off, C::automatic},
      {"error", "ALWAYS", L::err, C::automatic},       {"trace", "", L::trace, C::automatic},
      {"verbose", "sometimes", L::info, C::automatic}, {"info", " always", L::info, C::automatic},
      {"info", "Never", L::info, C::automatic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter != nullptr ? c.filter : "(unset)");
    const LogSettings s = log_settings_from(c.filter, c.style);
    EXPECT_EQ(s.level, c.level);
    EXPECT_EQ(s.colors, c.colors);
  }
}

TEST(Logging, TargetsMadeBeforeAndAfterInstallingFollowTheLogger) {
  auto early = log_target("quorv_desktop::test_early");
  // Installing must reach loggers created before it as well as after.
  install_logger({spdlog::level::debug, spdlog::color_mode::never});
  auto late = log_target("quorv_desktop::test_late");
  EXPECT_EQ(early->level(), spdlog::level::debug);
  EXPECT_EQ(late->level(), spdlog::level::debug);
  // at(0) throws if the default logger has no sink, failing the test instead of reading out of
  // range.
  const auto& sink = spdlog::default_logger()->sinks().at(0);
  ASSERT_EQ(early->sinks().size(), 1u);
  EXPECT_EQ(early->sinks()[0], sink);
  EXPECT_EQ(late->sinks()[0], sink);
  install_logger({});
  // Default settings bring the early logger back to info.
  EXPECT_EQ(early->level(), spdlog::level::info);
}

}  // namespace
}  // namespace quorv::app
