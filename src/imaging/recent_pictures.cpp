/*
 * Holds the RGBA samples of recently written pictures, each tied to its path and the file's stamp
 * at that moment. remember converts the picture outside the lock, then under it drops any entry
 * for the same path and evicts the oldest when full; find copies the matching entry under the lock
 * and compares stamps only after releasing it.
 */
#include "imaging/recent_pictures.hpp"

#include <algorithm>
#include <new>

#include "imaging/convert.hpp"

namespace quorv {

void RecentPictures::remember(const std::string& path, Image picture) {
  if (capacity_ == 0 || !picture.icc.empty() || picture.width == 0 || picture.height == 0) return;
  const auto stamp = stamp_of_file(path);
  if (!stamp) return;
  PictureSamples samples{.width = picture.width, .height = picture.height, .rgba = nullptr};
  try {
    Image rgba = to_rgba8(std::move(picture));
    samples.rgba = std::make_shared<const SampleVector<uint8_t>>(std::move(rgba.px8));
  } catch (const std::bad_alloc&) {
    return;  // only a shortcut: the file is read instead
  }
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
  if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
  entries_.push_back(Entry{path, *stamp, std::move(samples)});
}

std::optional<PictureSamples> RecentPictures::find(const std::string& path) const {
  std::unique_lock lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.path == path; });
  if (it == entries_.end()) return std::nullopt;
  const Entry found = *it;
  lock.unlock();
  // The file is stamped again without the lock held, so an entry stays stored but is not answered
  // once its file changes.
  if (stamp_of_file(path) != found.stamp) return std::nullopt;
  return found.samples;
}

}  // namespace quorv
