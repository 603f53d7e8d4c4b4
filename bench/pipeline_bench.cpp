// The parts of one process_image run that surround inference: bringing the network's mask
// back to the photo's size, the same steps one by one with a stand-in for the network, and the
// whole command end to end with the small fixture model (whose inference is trivial, so the run
// measures everything around it). bench/pillow_baseline.py mirrors the steps on the same file:
// with QUORV_BENCH_PHOTO set, the photo is read from that path (and written there first if it
// does not exist yet).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/process_image.hpp"
#include "imaging/codec.hpp"
#include "imaging/compositing.hpp"
#include "imaging/mask_image.hpp"
#include "imaging/resample.hpp"
#include "models/bilinear.hpp"
#include "models/mask_grid.hpp"
#include "models/model_init.hpp"
#include "models/network_input.hpp"
#include "platform/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "util/fs.hpp"

namespace {

using namespace quorv;
using quorv_bench::BenchApp;
using quorv_bench::kH;
using quorv_bench::kW;
using quorv_bench::photo_path;
using quorv_bench::temp_home;
namespace fs = std::filesystem;

// Network output plane: a smooth matte with a soft edge.
std::vector<float> synthetic_plane() {
  std::vector<float> p(1024 * 1024);
  for (uint32_t y = 0; y < 1024; ++y)
    for (uint32_t x = 0; x < 1024; ++x) {
      const float d = static_cast<float>((x - 512.0) * (x - 512.0) + (y - 512.0) * (y - 512.0));
      p[y * 1024 + x] = d < 90000.0f ? 1.0f : (d < 120000.0f ? (120000.0f - d) / 30000.0f : 0.0f);
    }
  return p;
}

void BM_MaskBilinear1024To4000x3000(benchmark::State& state) {
  const auto plane = synthetic_plane();
  const PlaneView view{plane.data(), 1024, 1024};
  for (auto _ : state)
    benchmark::DoNotOptimize(resample_plane_to_bytes(view, kH, kW));
}
BENCHMARK(BM_MaskBilinear1024To4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mask as the interface receives it: grey PNG (fast setting) in a base64 data URL.
void BM_MaskDataUrl12MP(benchmark::State& state) {
  const auto plane = synthetic_plane();
  const ByteGrid bytes = resample_plane_to_bytes({plane.data(), 1024, 1024}, kH, kW);
  FloatGrid unit = bytes_to_unit_floats(bytes);
  const AlphaMask mask{unit.cols, unit.rows, std::move(unit.values)};
  for (auto _ : state) {
    auto url = mask_to_data_url(mask);
    if (!url) state.SkipWithError(url.error().c_str());
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_MaskDataUrl12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument of the two pipeline benchmarks: the output format.
constexpr std::array<const char*, 3> kFormats{"png", "jpg", "webp"};

// The fixture model, or the network named by QUORV_BENCH_PIPELINE_MODEL (bench/make_photos.py's
// matte.onnx, whose mask is a subject-like ellipse). The output file's size and the CPU time of
// all threads are counters.
void BM_ProcessImage12MP(benchmark::State& state) {
  const char* chosen = std::getenv("QUORV_BENCH_PIPELINE_MODEL");
  const std::string model = chosen && *chosen
                                ? std::string(chosen)
                                : std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx";
  if (auto r = init_model(model, *BIREFNET_MODEL); !r) {
    state.SkipWithError(r.error().c_str());
    return;
  }
  const fs::path home = temp_home();
  BenchApp app(home);
  const ProcessParams params = quorv_bench::process_params(home, state.range(0));
  for (auto _ : state) {
    const double cpu0 = quorv_bench::process_cpu_seconds();
    auto r = quorv_bench::run_process_image(app, params);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
    quorv_bench::add_mean(state, "cpu_s", quorv_bench::process_cpu_seconds() - cpu0);
    state.counters["output_bytes"] = static_cast<double>(r->fileSize);
  }
  fs::remove_all(home);
}
// One run per call: a WebP run takes seconds, and the scripts take medians over their rounds.
BENCHMARK(BM_ProcessImage12MP)
    ->ArgName("format")  // 0 PNG, 1 JPEG (checkerboard, quality 95), 2 lossless WebP
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Wall time of each step, summed over the iterations and reported per iteration as counters
// (milliseconds) named like the steps of pillow_baseline.py's pipeline.
class StepClock {
 public:
  explicit StepClock(benchmark::State& state) : state_(state) {}
  template <class F>
  auto operator()(const char* step, F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    auto result = f();
    benchmark::DoNotOptimize(result);
    const std::chrono::duration<double, std::milli> ms = std::chrono::steady_clock::now() - t0;
    auto& counter = state_.counters[step];
    counter = benchmark::Counter(counter.value + ms.count(), benchmark::Counter::kAvgIterations);
    return result;
  }

 private:
  benchmark::State& state_;
};

template <class T>
T checked(Result<T> r) {
  if (!r) throw std::runtime_error(r.error());
  return std::move(*r);
}

void checked(const Result<void>& r) {
  if (!r) throw std::runtime_error(r.error());
}

// process_image's work step by step, on the same photo and settings as BM_ProcessImage12MP,
// with the network replaced by what the fixture model computes (the red plane over 255).
void BM_PipelineSteps12MP(benchmark::State& state) {
  const fs::path home = temp_home();
  const fs::path photo = photo_path(home);
  const std::string ext = kFormats[static_cast<size_t>(state.range(0))];
  constexpr uint32_t kSide = 1024;
  const std::array<float, 3> mean{0.485f, 0.456f, 0.406f}, std_dev{0.229f, 0.224f, 0.225f};
  StepClock step(state);
  try {
    for (auto _ : state) {
      Image image = step("decode", [&] { return checked(decode_image_file(photo)); });
      Image copy = step("copy_for_inference", [&] { return image; });
      const Image rgb = step("lanczos_1024", [&] { return resize_exact(copy, kSide, kSide); });
      copy = Image{};
      const auto input = step("normalise", [&] { return normalised_input(rgb, mean, std_dev); });
      const auto plane = step("inference", [&] {
        std::vector<float> p(input.begin(), input.begin() + size_t{kSide} * kSide);
        for (float& v : p)
          v = std::clamp(v * std_dev[0] + mean[0], 0.0f, 1.0f);
        return p;
      });
      const AlphaMask mask = step("mask_back", [&] {
        const ByteGrid bytes = resample_plane_to_bytes({plane.data(), kSide, kSide}, kH, kW);
        FloatGrid unit = bytes_to_unit_floats(bytes);
        return AlphaMask{unit.cols, unit.rows, std::move(unit.values)};
      });
      step("mask_png_base64", [&] { return checked(mask_to_data_url(mask)); });
      const Image cutout =
          step("putalpha", [&] { return apply_mask_alpha(image, mask, MaskMode::foreground); });
      image = Image{};
      step("save_output", [&] {
        std::vector<uint8_t> bytes;
        if (ext == "jpg") {
          const Image flat = apply_background(cutout, {.background = BackgroundKind::checkerboard});
          bytes = checked(encode_jpeg(flat, 95));
        } else if (ext == "webp") {
          bytes = checked(encode_webp_lossless(cutout));
        } else {
          bytes = checked(encode_png(cutout, PngCompression::Best));
        }
        checked(write_file_atomically(home / ("out." + ext), bytes));
        return bytes.size();
      });
      step("preview", [&] {
        const auto png = checked(encode_png(make_preview(cutout), PngCompression::Fast));
        checked(write_file_atomically(home / "preview.png", png));
        return png.size();
      });
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  fs::remove_all(home);
}
BENCHMARK(BM_PipelineSteps12MP)
    ->ArgName("format")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
