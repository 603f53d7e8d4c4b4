// Pictures this program has just written, kept as their samples for a short while. The page
// asks for a run's preview as soon as the run answers; answered from memory, it costs neither
// our decoder nor the web view's (tens of milliseconds each for an 800 x 600 PNG, on the path
// from the reply to the result on screen).
//
// Bounded: the last `capacity` pictures. One is answered only while its file keeps the stamp
// it had when it was remembered, so a file rewritten or replaced since is never answered
// from memory.
//
// Threads: any.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "imaging/image.hpp"
#include "util/file_stamp.hpp"

namespace quorv {

struct PictureSamples {
  uint32_t width = 0;
  uint32_t height = 0;
  std::shared_ptr<const SampleVector<uint8_t>> rgba;  // width x height x 4, not premultiplied
};

class RecentPictures {
 public:
  explicit RecentPictures(size_t capacity) : capacity_(capacity) {}

  // `picture` is the content of the file at `path` as it stands now. A picture with a colour
  // profile is not kept: the web view converts such a file's colours when it decodes it,
  // and its bare samples would show them unconverted.
  void remember(const std::string& path, Image picture);

  // The samples of `path` while the file is as it was when remembered.
  std::optional<PictureSamples> find(const std::string& path) const;

 private:
  struct Entry {
    std::string path;
    FileStamp stamp;
    PictureSamples samples;
  };
  size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // oldest first
};

// How many of the last runs' previews the application keeps: a run's preview of 800 x 600 is
// under 2 MB of samples.
inline constexpr size_t kRecentPicturesKept = 4;

}  // namespace quorv
