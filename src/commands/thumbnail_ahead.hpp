// Thumbnails made ahead of the page's requests. The page asks for the list's thumbnails one
// after another, each once the previous one has arrived, and a photo's entropy-coded data is
// decoded by one thread from start to end; so the files the page has just been handed (the
// open dialog's choice, a drop on the window) are prepared a few at a time on the blocking
// pool, and a request for one of them takes the finished thumbnail when its file is unchanged.
//
// Bounded: at most `depth` files are prepared or kept at a time, only JPEGs (decoded at a
// reduced scale, so a few megabytes each) of at most `max_pixels`, and a thumbnail nobody
// asks for is dropped after `keep`.
//
// Threads: any. Jobs run through the `Post` given with each call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "records/records.hpp"
#include "util/result.hpp"

namespace quorv {

// The longer side the list asks for; other sizes are never prepared.
inline constexpr uint32_t kListThumbnailSize = 120;

class ThumbnailAhead {
 public:
  using Make = std::function<Result<std::string>(const ThumbnailParams&)>;
  using Post = std::function<void(std::function<void()>)>;

  struct Limits {
    size_t depth = 4;
    uint64_t max_pixels = 24'000'000;
    std::chrono::steady_clock::duration keep = std::chrono::seconds(30);
    size_t max_offered = 10'000;  // paths remembered beyond those being prepared
  };

  explicit ThumbnailAhead(Make make, Limits limits);
  explicit ThumbnailAhead(Make make) : ThumbnailAhead(std::move(make), Limits{}) {}

  // Paths the page was handed, in the order it will ask for them. Cheap: no file is touched
  // on the calling thread.
  void offer(std::span<const std::string> paths, const Post& post);

  // The thumbnail of `params`: the prepared one when its file still has the identity, size and
  // times it had while it was made, else made now on the calling thread. Waits for a
  // preparation under way rather than repeating it.
  Result<std::string> take(const ThumbnailParams& params, const Post& post);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quorv
