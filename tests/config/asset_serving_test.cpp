/*
 * Checks how an asset table of Brotli-compressed files answers URL paths: which entry a path
 * resolves to, what content type it gets, and that the body comes back decompressed. The fixture
 * keeps plain paths and bodies, and table() compresses them into the entries an AssetTable is
 * built from. The remaining tests cover a damaged entry, a table without the page, name
 * normalization and a stream with extra bytes after its end.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/asset_serving.hpp"

namespace quorv::config {
namespace {

// The buffer starts at the encoder's worst-case bound plus 16 spare bytes. `size` goes in as that
// capacity and comes back as the bytes written, so the resize trims the output. A failed
// compression is recorded as a test failure, not thrown.
std::vector<std::uint8_t> compress(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A table shaped like the real one, plus the entries that the fallbacks need to be seen.
class AssetTableFixture : public ::testing::Test {
 protected:
  // Paths and bodies are kept in two parallel vectors, so index i of each names the same asset;
  // table() pairs them by that index.
  void add(std::string path, std::string body) {
    paths_.push_back(std::move(path));
    bodies_.push_back(std::move(body));
  }
  // Clears and rebuilds every compressed buffer and entry, so calling it twice never duplicates
  // entries. Each entry records the uncompressed size taken from the plain body.
  AssetTable table() {
    data_.clear();
    entries_.clear();
    for (const auto& b : bodies_)
      data_.push_back(compress(b));
    for (size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], data_[i], bodies_[i].size()});
    }
    return AssetTable(entries_);
  }
  // The order matters to other tests. Index 1, the script, is the entry
  // CorruptEntryIsAnErrorNotGarbage damages, and index 3, the image, is the body
  // BodyIsTheDecompressedFile compares against.
  void SetUp() override {
    add("/index.html", "<!doctype html><div id=\"root\"></div>");
    add("/assets/index-abc.js", "console.log(1)");
    add("/assets/index-abc.css", "body{}");
    add("/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels");
    add("/docs.html", "docs page");
    add("/guide/index.html", "guide page");
    add("/\xE4\xB8\xAD.txt", "cjk name");
    add("/\xEF\xBF\xBD.txt", "replacement name");
  }

  std::vector<std::string> paths_;
  std::vector<std::string> bodies_;
  std::vector<std::vector<std::uint8_t>> data_;
  std::vector<EmbeddedAsset> entries_;
};

// One request and what it must end at: the table key chosen and the content type reported for it.
struct ServeCase {
  const char* url_path;
  const char* key;
  const char* content_type;
};

TEST_F(AssetTableFixture, EveryPathEndsAtTheRightEntry) {
  const ServeCase cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.js/", "/assets/index-abc.js", "text/javascript"},
      {"assets/index-abc.css", "/assets/index-abc.css", "text/css"},
      {"/logo.png", "/logo.png", "image/png"},
      {"/logo%2Epng", "/logo.png", "image/png"},
      {"/logo%2epng", "/logo.png", "image/png"},
      {"/assets%2Findex-abc.js", "/assets/index-abc.js", "text/javascript"},
      {"/docs", "/docs.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/%E4%B8%AD.txt", "/\xE4\xB8\xAD.txt", "application/octet-stream"},
      // Invalid UTF-8 after decoding is replaced, not refused.
      {"/%FF.txt", "/\xEF\xBF\xBD.txt", "application/octet-stream"},
      // Unknown names fall back to the page.
      {"/nope", "/index.html", "text/html"},
      {"/nope/deeper/still", "/index.html", "text/html"},
      {"/LOGO.PNG", "/index.html", "text/html"},
      // Only one trailing "/" is removed.
      {"/assets/index-abc.js//", "/index.html", "text/html"},
  };
  const AssetTable t = table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url_path);
    // The result is either the served asset or an error text, which is printed if the assertion
    // fails.
    auto served = serve_asset(t, c.url_path);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->key, c.key);
    EXPECT_EQ(served->content_type, c.content_type);
  }
}

TEST_F(AssetTableFixture, BodyIsTheDecompressedFile) {
  const AssetTable t = table();
  auto served = serve_asset(t, "/logo%2Epng");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(std::string(served->body.begin(), served->body.end()), bodies_[3]);
}

// Halving entry 1's compressed bytes leaves a stream that cannot be fully decoded. serve_asset
// must then fail with a message naming the requested key, rather than return partial bytes.
TEST_F(AssetTableFixture, CorruptEntryIsAnErrorNotGarbage) {
  // Called only so that data_ and entries_ are filled; the returned table is discarded.
  table();  // fills data_ and entries_
  data_[1].resize(data_[1].size() / 2);
  // The entry is reassigned from the shortened buffer so that the rebuilt table sees the damaged
  // bytes.
  entries_[1].data = data_[1];
  auto served = serve_asset(AssetTable(entries_), "/assets/index-abc.js");
  ASSERT_FALSE(served);
  EXPECT_NE(served.error().find("/assets/index-abc.js"), std::string::npos);
}

// With no index.html entry the fallback has nowhere to go, so serving fails and the key resolver
// answers an empty string.
TEST(AssetServing, TableWithoutThePageAnswersAnError) {
  const AssetTable empty;
  EXPECT_FALSE(serve_asset(empty, "/"));
  EXPECT_EQ(resolve_asset_key(empty, "/anything"), "");
}

// Empty input and a lone slash both name the page, but "//" gives an empty name. Escapes are
// decoded and the outer slashes dropped, so "/a%20b/" becomes "a b".
TEST(AssetServing, NormalizedNames) {
  EXPECT_EQ(normalize_asset_name(""), "index.html");
  EXPECT_EQ(normalize_asset_name("/"), "index.html");
  EXPECT_EQ(normalize_asset_name("//"), "");
  EXPECT_EQ(normalize_asset_name("/a%20b/"), "a b");
}

// A single zero byte after a complete stream must make decompression fail, so a valid prefix
// cannot hide extra data.
TEST(BrotliDecompress, RejectsTrailingBytes) {
  auto data = compress("hello");
  data.push_back(0);
  EXPECT_FALSE(brotli_decompress(data));
}

}  // namespace
}  // namespace quorv::config
