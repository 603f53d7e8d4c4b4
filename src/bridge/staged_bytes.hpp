// Bytes the page sends ahead of the call that uses them. A script message carries no bytes
// (a typed array arrives as a plain object), so a composite's samples are posted to the app
// scheme, kept here under a token, and taken by the command the page calls with that token.
// One slot: a newer deposit replaces the one before, which then nobody can take, so an
// abandoned deposit holds its memory only until the next.
//
// Threads: any (locked).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quorv {

using StagedData = std::shared_ptr<const std::vector<std::uint8_t>>;

class StagedBytes {
 public:
  // Keeps `bytes` and answers the token that takes them.
  std::string put(StagedData bytes);
  // The bytes kept under `token`, now let go here; null when there are none.
  StagedData take(std::string_view token);

 private:
  std::mutex mutex_;
  std::uint64_t last_ = 0;
  StagedData bytes_;
};

// The process's one store.
StagedBytes& staged_bytes();

}  // namespace quorv
