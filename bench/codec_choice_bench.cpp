// The candidates behind two encoder choices, on the cut-outs of bench/make_photos.py (0 a real
// photograph at its own size, 1 the same photograph upscaled to 12 MP, 2 the synthetic 12 MP
// picture, 3-6 the other 12 MP photographs: fur, a product shot, a landscape, a flat graphic;
// 7-13 real photographs at their own size from 0.14 to 4.9 MP, 14 and 15 the 12 and 24 MP
// mosaics of camera pictures; the folder in QUORV_BENCH_DATA, the benchmarks skip without it):
// - BM_WebpEffort/image:I/method:M/quality:Q/second_thread:T/exact:E, lossless WebP at
//   libwebp's method M and quality Q, E 1 keeping the colour under fully transparent pixels;
// - BM_WebpWriter/image:I, lossless WebP at the writer's default effort;
// - BM_PngDeflater/image:I/candidate:C, the level-9 PNG's image data through the deflate
//   candidates of kDeflaters.
// Each reports the file size ("bytes"); bench/codec_choice.py puts them in one table beside
// Pillow's lossless WebP and level-9 PNG of the same pictures.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "bench_support.hpp"
#include "imaging/codec.hpp"
#include "imaging/png_writer.hpp"

namespace {

using namespace quorv;
using quorv_bench::process_cpu_seconds;

constexpr std::array<const char*, 16> kCutouts{
    "cutout_real.png",          "cutout_real_12mp.png",         "cutout_synthetic.png",
    "cutout_cat_12mp.png",      "cutout_coffee_12mp.png",       "cutout_rocket_12mp.png",
    "cutout_flat_12mp.png",     "cutout_native_chelsea.png",    "cutout_native_coffee.png",
    "cutout_native_rocket.png", "cutout_native_motorcycle.png", "cutout_native_storm.png",
    "cutout_native_wood.png",   "cutout_native_ladybird.png",   "cutout_mosaic_12mp.png",
    "cutout_mosaic_24mp.png"};

// The decoded cut-out `index`, read once.
const Image* cutout(size_t index, benchmark::State& state) {
  static std::map<size_t, Image> cache;
  const char* dir = std::getenv("QUORV_BENCH_DATA");
  if (!dir || !*dir) {
    state.SkipWithError("QUORV_BENCH_DATA is not set");
    return nullptr;
  }
  if (auto found = cache.find(index); found != cache.end()) return &found->second;
  auto image = decode_image_file(std::filesystem::path(dir) / kCutouts.at(index));
  if (!image) {
    state.SkipWithError(image.error().c_str());
    return nullptr;
  }
  return &cache.emplace(index, std::move(*image)).first->second;
}

// Runs encode() -> Result<bytes> for the benchmark's iterations and reports the file size and
// the CPU time per iteration.
template <class Encode>
void measure_encoder(benchmark::State& state, Encode encode) {
  size_t bytes = 0;
  const double cpu0 = process_cpu_seconds();
  for (auto _ : state) {
    auto out = encode();
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    bytes = out->size();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["cpu_s"] =
      benchmark::Counter(process_cpu_seconds() - cpu0, benchmark::Counter::kAvgIterations);
}

void BM_WebpEffort(benchmark::State& state) {
  const Image* image = cutout(static_cast<size_t>(state.range(0)), state);
  if (!image) return;
  const WebpEffort effort{static_cast<int>(state.range(1)), static_cast<float>(state.range(2)),
                          state.range(3) != 0, state.range(4) != 0};
  measure_encoder(state, [&] { return encode_webp_lossless(*image, effort); });
}
// The five 12 MP photographs (1, 3-6) at method / quality pairs around libwebp's lossless
// presets, the colour under transparency dropped, one thread and two; the setting before and
// Pillow's default effort also keeping that colour.
BENCHMARK(BM_WebpEffort)
    ->ArgNames({"image", "method", "quality", "second_thread", "exact"})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {0}, {0, 50}, {0}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {1}, {20, 26, 50}, {0}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {2}, {25, 50, 75}, {0}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {3}, {50}, {0}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {4}, {25, 50, 75, 80}, {0}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {1}, {26}, {1}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {4}, {80}, {1}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {2}, {25}, {1}, {1}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {4}, {80}, {1}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);
// Around 26, the lowest quality whose files stay near Pillow's (libwebp truncates the quality to
// an integer, and at 25 and below its files grow by 5-24 %): higher qualities at method 1, and
// methods 2 to 4 at 26.
BENCHMARK(BM_WebpEffort)
    ->ArgNames({"image", "method", "quality", "second_thread", "exact"})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {1}, {30, 40}, {0}, {0}})
    ->ArgsProduct({{1, 3, 4, 5, 6}, {2, 3, 4}, {26}, {0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

// The real photographs at their own size and the camera mosaics: methods 1 to 4 at quality 26,
// and Pillow's default effort.
BENCHMARK(BM_WebpEffort)
    ->ArgNames({"image", "method", "quality", "second_thread", "exact"})
    ->ArgsProduct({{0, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {1, 2, 3, 4}, {26}, {0}, {0}})
    ->ArgsProduct({{0, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {4}, {80}, {0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

// What process_image writes: the writer's own effort, whatever it is set to.
void BM_WebpWriter(benchmark::State& state) {
  const Image* image = cutout(static_cast<size_t>(state.range(0)), state);
  if (!image) return;
  measure_encoder(state, [&] { return encode_webp_lossless(*image); });
}
BENCHMARK(BM_WebpWriter)
    ->ArgName("image")
    ->Arg(0)
    ->Arg(1)
    ->DenseRange(3, 15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

struct DeflateCandidate {
  Deflater deflater;
  int level;
  size_t segment_bytes;
  int max_chain;
};
constexpr size_t kKiB = 1024;
const std::array<DeflateCandidate, 12> kDeflaters{{
    {Deflater::Zlib, 9, 512 * kKiB, 0},  // the writer's level-9 setting before the choice
    {Deflater::ZlibFiltered, 9, 512 * kKiB, 0},
    {Deflater::Zlib, 9, 512 * kKiB, 512},
    {Deflater::ZlibFiltered, 9, 512 * kKiB, 512},
    {Deflater::ZlibFiltered, 9, 512 * kKiB, 128},
    {Deflater::Libdeflate, 6, 512 * kKiB, 0},
    {Deflater::Libdeflate, 9, 512 * kKiB, 0},
    {Deflater::Libdeflate, 9, 2048 * kKiB, 0},
    {Deflater::Libdeflate, 10, 512 * kKiB, 0},
    {Deflater::Libdeflate, 10, 2048 * kKiB, 0},
    {Deflater::Libdeflate, 12, 2048 * kKiB, 0},
    {Deflater::Libdeflate, 8, 2048 * kKiB, 0},
}};

void BM_PngDeflater(benchmark::State& state) {
  const Image* image = cutout(static_cast<size_t>(state.range(0)), state);
  if (!image) return;
  const DeflateCandidate& c = kDeflaters.at(static_cast<size_t>(state.range(1)));
  const PngWriteOptions options{.level = c.level,
                                .threads = static_cast<unsigned>(state.range(2)),
                                .deflater = c.deflater,
                                .segment_bytes = c.segment_bytes,
                                .max_chain = c.max_chain};
  measure_encoder(state, [&] { return write_png(*image, options); });
}
BENCHMARK(BM_PngDeflater)
    ->ArgNames({"image", "candidate", "threads"})
    ->ArgsProduct({{0, 1, 2}, benchmark::CreateDenseRange(0, 11, 1), {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

}  // namespace
