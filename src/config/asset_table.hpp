// The embedded interface files: a read-only table keyed by URL path ("/index.html"), each
// entry holding its file brotli-compressed. The entries are generated at build time from the
// interface's build output; the table only views them.
//
// Threads: any (immutable after construction).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quorv::config {

struct EmbeddedAsset {
  std::string_view path;               // "/assets/index-abc.js"
  std::span<const std::uint8_t> data;  // brotli stream
  std::size_t original_size = 0;       // bytes when decompressed
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

  // Exact match of the whole key, leading "/" included.
  const EmbeddedAsset* find(std::string_view path) const;
  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::span<const EmbeddedAsset> entries_;
};

}  // namespace quorv::config
