// The list's thumbnail of a 12-megapixel photo, whole and by step: reading the file, decoding
// at reduced scale, resampling into the 120 px box, the fast PNG and the data URL.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>

#include "bench_support.hpp"
#include "commands/thumbnail.hpp"
#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/resample.hpp"
#include "util/base64.hpp"
#include "util/fs.hpp"

namespace {

using namespace quorv_bench;

// The box edge in pixels, passed alike to the whole command, the box-limited decode and the box
// calculation, so each step measures the same thumbnail.
constexpr uint32_t kMaxSize = 120;

// A function-local static: the path is worked out once, on first use, and every benchmark here
// then reads the same photo.
const fs::path& photo() {
  static const fs::path path = photo_path(temp_home());
  return path;
}

// The whole command: it is the reference that the three steps below should roughly add up to.
void BM_thumbnail_whole(benchmark::State& state) {
  const quorv::ThumbnailParams params{photo().string(), kMaxSize};
  for (auto _ : state) {
    auto url = quorv::generate_thumbnail(params);
    if (!url) throw std::runtime_error(url.error());
    benchmark::DoNotOptimize(url->data());
  }
}
BENCHMARK(BM_thumbnail_whole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_thumbnail_read_file(benchmark::State& state) {
  for (auto _ : state) {
    auto bytes = quorv::read_whole_file(photo());
    if (!bytes) throw std::runtime_error(bytes.error());
    benchmark::DoNotOptimize(bytes->data());
  }
}
BENCHMARK(BM_thumbnail_read_file)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file is read once before the loop, so only the reduced-scale decode is timed.
void BM_thumbnail_decode_for_box(benchmark::State& state) {
  auto bytes = quorv::read_whole_file(photo());
  if (!bytes) throw std::runtime_error(bytes.error());
  for (auto _ : state) {
    auto d = quorv::decode_jpeg_for_box(*bytes, kMaxSize);
    if (!d) throw std::runtime_error(d.error());
    benchmark::DoNotOptimize(d->image.px8.data());
  }
}
BENCHMARK(BM_thumbnail_decode_for_box)->Unit(benchmark::kMillisecond)->UseRealTime();

// All set-up stays outside the loop; only resampling, the fast PNG and the data URL are timed, in
// microseconds because the decoded image is already small.
void BM_thumbnail_resize_encode(benchmark::State& state) {
  auto bytes = quorv::read_whole_file(photo());
  if (!bytes) throw std::runtime_error(bytes.error());
  auto d = quorv::decode_jpeg_for_box(*bytes, kMaxSize);
  if (!d) throw std::runtime_error(d.error());
  // The target size comes from the photo's full dimensions, not the reduced decode's, as the
  // command computes it.
  const auto box = quorv::thumbnail_box(d->full_width, d->full_height, kMaxSize);
  const auto size = quorv::fitted_size(d->full_width, d->full_height, box.width, box.height);
  for (auto _ : state) {
    auto thumb = quorv::resize_exact(d->image, size.width, size.height);
    auto png = quorv::encode_png(thumb, quorv::PngCompression::Fast);
    if (!png) throw std::runtime_error(png.error());
    auto url = quorv::data_url("image/png", *png);
    benchmark::DoNotOptimize(url.data());
  }
}
BENCHMARK(BM_thumbnail_resize_encode)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
