#include "config/asset_table.hpp"

namespace quorv::config {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // A handful of entries: a scan costs less than hashing the key.
  for (const EmbeddedAsset& e : entries_) {
    if (e.path == path) return &e;
  }
  return nullptr;
}

}  // namespace quorv::config
