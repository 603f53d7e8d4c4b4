// Resampling and compositing on a 12-megapixel photograph-sized input. The pixel pattern
// matches bench/pillow_baseline.py so that bench/compare.sh can set both side by side.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "imaging/alpha_mask.hpp"
#include "imaging/compositing.hpp"
#include "imaging/image.hpp"
#include "imaging/resample.hpp"

namespace {

using namespace quorv;

constexpr uint32_t kW = 4000, kH = 3000;

// The synthetic photograph: (x * 7 + y * 13 + c * 85 + (x * y >> 6)) mod 256; alpha, when
// asked for, is (x + y) mod 256.
Image synthetic(Layout layout) {
  Image im = Image::blank(kW, kH, layout, 8);
  const unsigned ch = im.channels();
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = im.px8.data() + (size_t{y} * kW + x) * ch;
      for (unsigned c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(x * 7 + y * 13 + c * 85 + ((x * y) >> 6));
      if (ch == 4) p[3] = static_cast<uint8_t>(x + y);
    }
  return im;
}

AlphaMask synthetic_mask() {
  AlphaMask m{kW, kH, SampleVector<float>(size_t{kW} * kH)};
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      m.values[size_t{y} * kW + x] = static_cast<float>(((x >> 2) + (y >> 2)) & 255) / 255.0f;
  return m;
}

const Image& rgb() {
  static const Image im = synthetic(Layout::Rgb);
  return im;
}

const Image& rgba() {
  static const Image im = synthetic(Layout::Rgba);
  return im;
}

// The inference input: Lanczos3 to the model's 1024 x 1024. Argument: thread limit (0: all).
void BM_Lanczos3Rgb8To1024(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  const Image& src = rgb();  // built before the clock starts
  for (auto _ : state)
    benchmark::DoNotOptimize(resize_exact(src, 1024, 1024, threads));
}
BENCHMARK(BM_Lanczos3Rgb8To1024)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ApplyMaskAlpha12MP(benchmark::State& state) {
  const unsigned threads = static_cast<unsigned>(state.range(0));
  const AlphaMask mask = synthetic_mask();
  const Image& src = rgb();
  for (auto _ : state)
    benchmark::DoNotOptimize(apply_mask_alpha(src, mask, MaskMode::foreground, threads));
}
BENCHMARK(BM_ApplyMaskAlpha12MP)
    ->ArgName("threads")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Fitting the cut-out into a 1920 x 1080 target: Lanczos3 to 1440 x 1080 and drawing it onto
// the transparent canvas.
void BM_ResizeToTargetFit12MP(benchmark::State& state) {
  const CompositeOptions options{
      .target_width = 1920, .target_height = 1080, .maintain_aspect_ratio = true};
  for (auto _ : state) {
    state.PauseTiming();
    Image image = rgba();  // the pipeline hands its image over
    state.ResumeTiming();
    benchmark::DoNotOptimize(resize_to_target(std::move(image), options));
  }
}
BENCHMARK(BM_ResizeToTargetFit12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ResizeToTargetStretch12MP(benchmark::State& state) {
  const CompositeOptions options{.target_width = 1920, .target_height = 1080};
  for (auto _ : state) {
    state.PauseTiming();
    Image image = rgba();
    state.ResumeTiming();
    benchmark::DoNotOptimize(resize_to_target(std::move(image), options));
  }
}
BENCHMARK(BM_ResizeToTargetStretch12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MakePreviewRgba12MP(benchmark::State& state) {
  const Image& src = rgba();
  for (auto _ : state)
    benchmark::DoNotOptimize(make_preview(src));
}
BENCHMARK(BM_MakePreviewRgba12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackgroundCheckerboard12MP(benchmark::State& state) {
  const CompositeOptions options{.background = BackgroundKind::checkerboard};
  const Image& src = rgba();
  for (auto _ : state)
    benchmark::DoNotOptimize(apply_background(src, options));
}
BENCHMARK(BM_BackgroundCheckerboard12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
