#include "commands/thumbnail_ahead.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "imaging/picture_size.hpp"
#include "util/file_stamp.hpp"
#include "util/image_extensions.hpp"

namespace quorv {
namespace {

using Clock = std::chrono::steady_clock;

// Only JPEGs are worth it: they decode at a reduced scale, so a preparation holds a few
// megabytes, where a PNG or WebP would hold its whole picture.
bool worth_preparing(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().native();
  if (ext.empty()) return false;
  const ImageExtension* row = find_image_extension(std::string_view(ext).substr(1));
  return row != nullptr && row->decoder == ImageDecoder::Jpeg;
}

}  // namespace

struct ThumbnailAhead::State {
  struct Entry {
    enum class Phase { queued, running, done, abandoned };
    std::string path;
    Phase phase = Phase::queued;
    std::optional<std::string> url;  // a thumbnail made while the file kept `stamp`
    std::optional<FileStamp> stamp;
    Clock::time_point done_at{};
  };
  using EntryPtr = std::shared_ptr<Entry>;

  State(Make m, Limits l) : make(std::move(m)), limits(l) {}

  Make make;
  Limits limits;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> offered;  // not started yet, in the order the page will ask
  std::vector<EntryPtr> entries;    // being prepared or ready, at most limits.depth

  // Starts preparations until `depth` are under way or kept. Called with the lock held; the
  // jobs are posted by the caller once it is released.
  std::vector<EntryPtr> fill() {
    const auto now = Clock::now();
    std::erase_if(entries, [&](const EntryPtr& e) {
      return e->phase == Entry::Phase::done && now - e->done_at > limits.keep;
    });
    std::vector<EntryPtr> started;
    while (entries.size() < limits.depth && !offered.empty()) {
      std::string path = std::move(offered.front());
      offered.pop_front();
      if (!worth_preparing(path)) continue;
      auto entry = std::make_shared<Entry>();
      entry->path = std::move(path);
      entries.push_back(entry);
      started.push_back(std::move(entry));
    }
    return started;
  }

  static void post_all(const std::shared_ptr<State>& self, std::vector<EntryPtr> started,
                       const Post& post) {
    for (auto& entry : started) {
      post([self, entry = std::move(entry), post] { self->prepare(self, entry, post); });
    }
  }

  void prepare(const std::shared_ptr<State>& self, const EntryPtr& entry, const Post& post) {
    {
      std::lock_guard lock(mutex);
      if (entry->phase != Entry::Phase::queued) return;  // taken over by its request
      entry->phase = Entry::Phase::running;
    }
    std::optional<std::string> url;
    const auto before = stamp_of_file(entry->path);
    const auto size = before ? picture_size_of_file(entry->path) : std::nullopt;
    if (size && size->pixels() <= limits.max_pixels) {
      try {
        auto made = make({entry->path, kListThumbnailSize});
        // A file rewritten meanwhile may have been read half old, half new.
        if (made && stamp_of_file(entry->path) == before) url = std::move(*made);
      } catch (...) {
        // The request makes it again and reports what goes wrong.
      }
    }
    std::vector<EntryPtr> started;
    {
      std::lock_guard lock(mutex);
      entry->url = std::move(url);
      entry->stamp = before;
      entry->done_at = Clock::now();
      entry->phase = Entry::Phase::done;
      // A file left to its request frees its place at once.
      if (!entry->url) std::erase(entries, entry);
      started = fill();
    }
    changed.notify_all();
    post_all(self, std::move(started), post);
  }
};

ThumbnailAhead::ThumbnailAhead(Make make, Limits limits)
    : state_(std::make_shared<State>(std::move(make), limits)) {}

void ThumbnailAhead::offer(std::span<const std::string> paths, const Post& post) {
  std::vector<State::EntryPtr> started;
  {
    std::lock_guard lock(state_->mutex);
    auto& offered = state_->offered;
    offered.insert(offered.end(), paths.begin(), paths.end());
    while (offered.size() > state_->limits.max_offered)
      offered.pop_front();
    started = state_->fill();
  }
  State::post_all(state_, std::move(started), post);
}

Result<std::string> ThumbnailAhead::take(const ThumbnailParams& params, const Post& post) {
  using Phase = State::Entry::Phase;
  State& s = *state_;
  State::EntryPtr entry;
  std::vector<State::EntryPtr> started;
  {
    std::unique_lock lock(s.mutex);
    if (params.max_size == kListThumbnailSize) {
      auto it = std::ranges::find(s.entries, params.path, [](const auto& e) { return e->path; });
      if (it != s.entries.end()) {
        entry = *it;
        if (entry->phase == Phase::queued) {
          entry->phase = Phase::abandoned;  // no pool thread yet: made here instead
        } else {
          s.changed.wait(lock, [&] { return entry->phase == Phase::done; });
        }
        std::erase(s.entries, entry);
      } else if (auto w = std::ranges::find(s.offered, params.path); w != s.offered.end()) {
        s.offered.erase(w);  // asked before its turn came
      }
    }
    started = s.fill();
  }
  State::post_all(state_, std::move(started), post);
  if (entry && entry->url && entry->stamp && stamp_of_file(params.path) == entry->stamp) {
    return std::move(*entry->url);
  }
  return s.make(params);
}

}  // namespace quorv
