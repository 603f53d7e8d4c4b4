/*
 * Serves the interface files from an embedded table of brotli-compressed assets. A URL path is
 * normalised into a name, matched against several candidate keys with the root page as last
 * resort, decompressed in full, and given a content type from its key's extension.
 */
#include "config/asset_serving.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

#include "config/percent.hpp"

namespace quorv::config {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

std::string_view extension_of(std::string_view key) {
  const size_t slash = key.rfind('/');
  const size_t dot = key.rfind('.');
  // Only a dot after the last slash counts, so "/a.b/c" has no extension and is served as
  // application/octet-stream.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

}  // namespace

std::string normalize_asset_name(std::string_view url_path) {
  // One trailing slash is dropped before decoding, so "/" becomes empty and thus "index.html", and
  // "/docs/" becomes "docs".
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  std::string name = percent_decode_lossy(url_path);
  if (name.empty()) return "index.html";
  if (name.front() == '/') name.erase(0, 1);
  return name;
}

std::string resolve_asset_key(const AssetTable& table, std::string_view url_path) {
  const std::string name = normalize_asset_name(url_path);
  // Tried in order; for "docs" these are "/docs", "/docs.html", "/docs/index.html", then the root
  // page, so any unknown path gets the root page and only a table without "/index.html" yields no
  // key.
  const std::array<std::string, 4> candidates = {
      "/" + name,
      "/" + name + ".html",
      "/" + name + "/index.html",
      "/index.html",
  };
  for (const std::string& key : candidates) {
    if (table.find(key) != nullptr) return key;
  }
  return {};
}

Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view url_path) {
  std::string key = resolve_asset_key(table, url_path);
  if (key.empty()) return fail("the interface files hold no page");
  const EmbeddedAsset* entry = table.find(key);
  auto body = brotli_decompress(entry->data, entry->original_size);
  if (!body) return fail("failed to decompress " + key + ": " + body.error());
  ServedAsset out;
  // The content type is taken from the key before the key is moved into the result.
  out.content_type = asset_content_type(key);
  out.key = std::move(key);
  out.body = std::move(*body);
  return out;
}

std::string_view asset_content_type(std::string_view key) {
  const std::string_view ext = extension_of(key);
  if (ext == "html") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "png") return "image/png";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "json") return "application/json";
  if (ext == "woff2") return "font/woff2";
  return "application/octet-stream";
}

Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data,
                                                    std::size_t size_hint) {
  Decoder dec(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!dec) return fail("out of memory");
  std::vector<std::uint8_t> out;
  // The size hint only reserves capacity; the output still grows past it if the stream is longer.
  out.reserve(size_hint);
  std::array<std::uint8_t, 64 * 1024> chunk{};
  const std::uint8_t* next_in = data.data();
  size_t avail_in = data.size();
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    size_t avail_out = chunk.size();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    // Whatever this call produced is appended before its result is inspected, so a full 64 KiB
    // chunk (needs more output) simply loops again.
    out.insert(out.end(), chunk.data(), next_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return fail("trailing bytes after the brotli stream");
      return out;
    }
    // All input was passed at once, so needing more input means the stream ended early.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return fail("truncated brotli stream");
    if (r == BROTLI_DECODER_RESULT_ERROR) {
      return fail(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(dec.get())));
    }
  }
}

}  // namespace quorv::config
