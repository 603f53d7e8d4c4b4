// Serving the embedded interface files by URL path: normalising the path, the fallbacks that
// end every unknown path at the page, brotli decompression and the content type.
//
// Threads: any (pure functions over an immutable table).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_table.hpp"
#include "util/result.hpp"

namespace quorv::config {

struct ServedAsset {
  std::string key;  // the table key that answered, "/index.html"
  std::vector<std::uint8_t> body;
  std::string_view content_type;
};

// Drops one trailing "/", decodes percent-escapes (invalid UTF-8 replaced), and turns the
// empty path into "index.html"; otherwise drops one leading "/". The result has no leading "/".
std::string normalize_asset_name(std::string_view url_path);

// The key that answers `url_path`: the name itself, then name + ".html", then
// name + "/index.html", then "/index.html". Empty when even the page is missing.
std::string resolve_asset_key(const AssetTable& table, std::string_view url_path);

// Resolves, decompresses and types the answer for `url_path`.
Result<ServedAsset> serve_asset(const AssetTable& table, std::string_view url_path);

// By the key's extension: text/html, text/javascript, text/css, image/png, ...
std::string_view asset_content_type(std::string_view key);

Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data,
                                                    std::size_t size_hint = 0);

}  // namespace quorv::config
