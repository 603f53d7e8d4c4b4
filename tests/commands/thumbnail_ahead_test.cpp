// The list's thumbnails made ahead of their requests: what is prepared, when a prepared one is
// used, and that a thumbnail taken from it is the one the request would have made.
#include "commands/thumbnail_ahead.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/thumbnail.hpp"
#include "imaging/codec.hpp"
#include "support/fake_app.hpp"
#include "support/temp_dir.hpp"

namespace quorv {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Red rises with x and green with y while blue is fixed, so differing blue values give differing
// files; x*255/w stays under 255 because x < w, e.g. w=64, x=63 gives 251.
Image gradient(uint32_t w, uint32_t h, uint8_t blue) {
  Image im = Image::blank(w, h, Layout::Rgb);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Pixels are packed three bytes each, row after row; size_t{y} widens before the multiply so
      // large images cannot overflow 32 bits.
      uint8_t* p = &im.px8[(size_t{y} * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = blue;
    }
  return im;
}

// Opens without append, so an existing file is truncated and rewritten in place rather than
// replaced.
void write_bytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Encodes at quality 90 and returns the path so a call can be used directly as a path argument.
fs::path write_jpeg(const fs::path& p, uint32_t w, uint32_t h, uint8_t blue = 40) {
  auto jpg = encode_jpeg(gradient(w, h, blue), 90);
  EXPECT_TRUE(jpg.ok());
  write_bytes(p, *jpg);
  return p;
}

// Changes a byte of the file's coded data in place (same inode, same size), then sets its
// modification time a minute on: a write's times are those of the file system's clock tick,
// which the file's first write may share (a whole second or two on some file systems).
void rewrite_in_place(const std::string& p) {
  // The stat result supplies both the offset of the byte three from the end and the times that are
  // reused below.
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(st.st_size - 3);
    const char old = static_cast<char>(f.get());
    f.seekp(st.st_size - 3);
    // XOR with 0x55 always changes the byte and keeps the file's size.
    f.put(static_cast<char>(old ^ 0x55));
    ASSERT_TRUE(f.flush().good());
  }
  // Keeps the access time and sets the modification time exactly 60 s later than before.
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 60, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Jobs are kept until the test runs them, so every step is in the test's hands.
struct ManualPool {
  std::vector<std::function<void()>> jobs;
  // Posting only queues the job; nothing runs until run_all or the test moves it out of jobs.
  ThumbnailAhead::Post post() {
    return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
  }
  void run_all() {
    // Loops because a running job, or a take, may post further jobs; moving the batch out first
    // lets those land in a fresh vector, and clear() gives the moved-from vector a known empty
    // state.
    while (!jobs.empty()) {
      auto batch = std::move(jobs);
      jobs.clear();
      for (auto& job : batch)
        job();
    }
  }
};

// A maker that names each thumbnail by the path and the how-manieth call made it.
struct CountingMaker {
  // The maker may run on whatever thread a job was posted to, so the record is guarded.
  std::mutex m;
  std::vector<std::string> made;
  ThumbnailAhead::Make make() {
    return [this](const ThumbnailParams& p) -> Result<std::string> {
      std::lock_guard lock(m);
      made.push_back(p.path);
      // The counter is shared across paths, e.g. a, then b, then a again give a#1, b#2, a#3, so a
      // suffix shows which call made a thumbnail.
      return p.path + "#" + std::to_string(made.size());
    };
  }
};

class ThumbnailAheadTest : public ::testing::Test {
 protected:
  std::string jpeg(const std::string& name) {
    return write_jpeg(dir_.path() / name, 64, 48).string();
  }
  // Requests at kListThumbnailSize, the only size that is prepared ahead.
  ThumbnailParams list(const std::string& path) { return {path, kListThumbnailSize}; }

  testing::TempDir dir_;
  ManualPool pool_;
  CountingMaker maker_;
};

TEST_F(ThumbnailAheadTest, OfferedJpegsArePreparedAndTakenInTheirTurn) {
  // With depth 2, offering three files posts only two jobs; taking a frees a place so c is posted
  // and made third, and b.JPEG shows that an upper-case extension is accepted.
  ThumbnailAhead ahead(maker_.make(), {.depth = 2});
  const std::vector<std::string> paths = {jpeg("a.jpg"), jpeg("b.JPEG"), jpeg("c.jpg")};
  ahead.offer(paths, pool_.post());
  EXPECT_EQ(pool_.jobs.size(), 2u) << "no more than the depth at a time";
  pool_.run_all();
  EXPECT_EQ(maker_.made, (std::vector<std::string>{paths[0], paths[1]}));

  // Taking one frees a place for the next.
  EXPECT_EQ(*ahead.take(list(paths[0]), pool_.post()), paths[0] + "#1");
  pool_.run_all();
  EXPECT_EQ(*ahead.take(list(paths[1]), pool_.post()), paths[1] + "#2");
  EXPECT_EQ(*ahead.take(list(paths[2]), pool_.post()), paths[2] + "#3");
  EXPECT_EQ(maker_.made.size(), 3u) << "each made once";
  // Taken means gone: asked again, it is made again.
  EXPECT_EQ(*ahead.take(list(paths[0]), pool_.post()), paths[0] + "#4");
}

TEST_F(ThumbnailAheadTest, WhatIsNeverPrepared) {
  struct Case {
    const char* what;
    std::string path;
    uint32_t max_size;
  };
  const fs::path png = dir_.path() / "p.png";
  write_bytes(png, *encode_png(gradient(8, 8, 0), PngCompression::Fast));
  testing::TempDir other;
  const std::string folder_named_jpg = (other.path() / "x.jpg").string();
  fs::create_directory(folder_named_jpg);
  // Each case is still made on request, so the returned suffix must equal the maker's final call
  // count.
  const Case cases[] = {
      {"a PNG decodes whole: it waits for its request", png.string(), kListThumbnailSize},
      {"a folder", folder_named_jpg, kListThumbnailSize},
      {"a missing file", (dir_.path() / "gone.jpg").string(), kListThumbnailSize},
      {"a picture over the size limit", write_jpeg(dir_.path() / "big.jpg", 300, 200).string(),
       kListThumbnailSize},
      {"another size than the list's", jpeg("s.jpg"), 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingMaker maker;
    // max_pixels is 100*100 = 10000, so 300x200 = 60000 is over the limit while 64x48 = 3072 fits.
    ThumbnailAhead ahead(maker.make(), {.depth = 4, .max_pixels = 100 * 100});
    ahead.offer(std::vector{c.path}, pool_.post());
    pool_.run_all();
    // Only list-size cases must show no preparation; the 64-size file may be prepared, yet its
    // take must still call the maker, e.g. prepared as #1 and returned as #2.
    const bool same_size = c.max_size == kListThumbnailSize;
    if (same_size) {
      EXPECT_TRUE(maker.made.empty());
    }
    auto got = ahead.take({c.path, c.max_size}, pool_.post());
    EXPECT_EQ(*got, c.path + "#" + std::to_string(maker.made.size()));
    EXPECT_EQ(maker.made.back(), c.path) << "made on request";
  }
}

TEST_F(ThumbnailAheadTest, AChangedFileIsMadeAgain) {
  const std::string path = jpeg("a.jpg");
  using Change = void (*)(const std::string&);
  const std::pair<const char*, Change> cases[] = {
      {"rewritten to another size", [](const std::string& p) { write_jpeg(p, 80, 48); }},
      {"rewritten in place to the same size", rewrite_in_place},
      {"replaced by another file",
       [](const std::string& p) {
         const std::string tmp = p + ".new";
         write_jpeg(tmp, 64, 48, 200);
         fs::rename(tmp, p);
       }},
      {"removed", [](const std::string& p) { fs::remove(p); }},
  };
  // Each change must make take call the maker a second time (#2); even a removed file reaches the
  // maker, which here never reads the file.
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    // Rewritten at the start of each case because the previous case may have altered or removed
    // it.
    write_jpeg(path, 64, 48);
    CountingMaker maker;
    ThumbnailAhead ahead(maker.make(), {.depth = 2});
    ahead.offer(std::vector{path}, pool_.post());
    pool_.run_all();
    ASSERT_EQ(maker.made.size(), 1u);
    change(path);
    EXPECT_EQ(*ahead.take(list(path), pool_.post()), path + "#2");
  }
}

TEST_F(ThumbnailAheadTest, AFileAskedBeforeItsTurnIsNotPreparedAfterwards) {
  // Depth 1 posts only a's job; c, asked first, is made directly as #1 and must not be prepared
  // again later, so three calls in all.
  ThumbnailAhead ahead(maker_.make(), {.depth = 1});
  const std::vector<std::string> paths = {jpeg("a.jpg"), jpeg("b.jpg"), jpeg("c.jpg")};
  ahead.offer(paths, pool_.post());
  // c is asked first (a second add running interleaved with the first).
  EXPECT_EQ(*ahead.take(list(paths[2]), pool_.post()), paths[2] + "#1");
  pool_.run_all();
  EXPECT_EQ(*ahead.take(list(paths[0]), pool_.post()), paths[0] + "#2");
  pool_.run_all();
  EXPECT_EQ(*ahead.take(list(paths[1]), pool_.post()), paths[1] + "#3");
  pool_.run_all();
  EXPECT_EQ(maker_.made.size(), 3u);
}

TEST_F(ThumbnailAheadTest, ARequestMakesItsOwnWhenNoThreadHasStartedIt) {
  ThumbnailAhead ahead(maker_.make(), {.depth = 2});
  const std::string path = jpeg("a.jpg");
  ahead.offer(std::vector{path}, pool_.post());
  // One job is posted but not run, so the take below finds nothing started and calls the maker
  // itself.
  ASSERT_EQ(pool_.jobs.size(), 1u);
  EXPECT_EQ(*ahead.take(list(path), pool_.post()), path + "#1");
  pool_.run_all();  // the job finds its file taken and does nothing
  EXPECT_EQ(maker_.made.size(), 1u);
}

TEST_F(ThumbnailAheadTest, ARequestWaitsForThePreparationUnderWay) {
  // The first maker call signals started and then blocks until release, holding a preparation in
  // progress.
  std::promise<void> started, release;
  auto release_future = release.get_future().share();
  std::atomic<int> calls = 0;
  ThumbnailAhead ahead(
      [&](const ThumbnailParams& p) -> Result<std::string> {
        if (++calls == 1) {
          started.set_value();
          release_future.wait();
        }
        return p.path + "#" + std::to_string(calls.load());
      },
      {.depth = 1});
  const std::string path = jpeg("a.jpg");
  ahead.offer(std::vector{path}, pool_.post());
  ASSERT_EQ(pool_.jobs.size(), 1u);
  // The job runs on its own thread so it can block while the test issues the take.
  std::thread worker(std::move(pool_.jobs[0]));
  pool_.jobs.clear();
  started.get_future().wait();
  auto taken = std::async(std::launch::async, [&] { return ahead.take(list(path), pool_.post()); });
  // The take must still be pending after 50 ms, then return the prepared #1 once released, with
  // the maker called only once.
  EXPECT_EQ(taken.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(*taken.get(), path + "#1");
  worker.join();
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(ThumbnailAheadTest, FailuresAreLeftToTheRequest) {
  int calls = 0;
  ThumbnailAhead ahead(
      [&](const ThumbnailParams&) -> Result<std::string> {
        // Every call after the first returns "second", so the take's error shows a failed
        // preparation is not kept: the request calls the maker anew.
        return ++calls == 1 ? fail("Failed to decode image: first")
                            : fail("Failed to decode image: second");
      },
      {.depth = 1});
  const std::vector<std::string> paths = {jpeg("a.jpg"), jpeg("b.jpg")};
  ahead.offer(paths, pool_.post());
  pool_.run_all();
  EXPECT_EQ(calls, 2) << "a failed preparation frees its place for the next file";
  EXPECT_EQ(ahead.take(list(paths[0]), pool_.post()).error(), "Failed to decode image: second");
}

TEST_F(ThumbnailAheadTest, UnaskedThumbnailsGoAfterAWhile) {
  // With keep at 0 ms, a's prepared thumbnail expires once time passes, so the 2 ms sleep lets b
  // take the single place.
  ThumbnailAhead ahead(maker_.make(), {.depth = 1, .keep = std::chrono::milliseconds(0)});
  const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg");
  ahead.offer(std::vector{a}, pool_.post());
  pool_.run_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // a was never asked for (the page went away): b still gets its place.
  ahead.offer(std::vector{b}, pool_.post());
  pool_.run_all();
  EXPECT_EQ(maker_.made, (std::vector<std::string>{a, b}));
}

TEST(ThumbnailAheadCommand, AnOfferedFileGetsTheThumbnailItsRequestWouldHaveMade) {
  auto app = std::make_shared<testing::FakeApp>(new_command_state());
  const fs::path path = write_jpeg(app->home() / "photo.jpg", 1600, 1200);
  const ThumbnailParams params{path.string(), kListThumbnailSize};
  // The direct thumbnail is made before the offer, independent of any prepared state, and the
  // reply through dispatch must equal it exactly.
  auto direct = generate_thumbnail(params);
  ASSERT_TRUE(direct.ok()) << direct.error();

  files_offered(*app, std::vector{path.string()});
  auto out = testing::call_with(
      dispatch, app, "generate_thumbnail",
      json{{"params", {{"path", path.string()}, {"max_size", kListThumbnailSize}}}});
  ASSERT_TRUE(out.reply.ok) << out.reply.json;
  EXPECT_EQ(json::parse(out.reply.json), *direct);
}

}  // namespace
}  // namespace quorv
