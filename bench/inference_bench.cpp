// Inference with a real-size network (bench/gen_bench_model.py, about 44 M parameters; its path
// in QUORV_BENCH_MODEL, the benchmarks skip without it) on the 12-megapixel photo:
// - BM_InferenceOverhead: run_inference against a bare session Run of the same session on the
//   same input, alternately, and the process's memory after each run and at its peak;
// - BM_InferenceAfterLoad: a fresh load followed by three runs, each with its time, its minor
//   page faults, its kernel time and its peak, and the memory left after it.
// Memory figures are MB above the level with the model loaded and idle ("loaded_mb").
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/process_image.hpp"
#include "imaging/convert.hpp"
#include "imaging/resample.hpp"
#include "models/inference.hpp"
#include "models/model_init.hpp"
#include "models/network_input.hpp"
#include "models/ort_allocator.hpp"
#include "models/session_loader.hpp"

namespace {

using namespace quorv;
using namespace quorv_bench;
using Clock = std::chrono::steady_clock;

const char* model_path() {
  const char* p = std::getenv("QUORV_BENCH_MODEL");
  return p && *p ? p : nullptr;
}

Image load_photo() {
  const fs::path home = temp_home();
  auto image = decode_image_file(photo_path(home));
  fs::remove_all(home);
  if (!image) throw std::runtime_error(image.error());
  return std::move(*image);
}

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One session Run on a ready input, as the inference makes it, and nothing around it.
double bare_run_seconds(ModelSlot& slot, SampleVector<float>& input) {
  const auto t0 = Clock::now();
  auto r = slot.with_model([&](BiRefNetModel& m) -> Result<void> {
    const std::array<int64_t, 4> shape{1, 3, m.input_size, m.input_size};
    const auto memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::Value tensor = Ort::Value::CreateTensor<float>(memory, input.data(), input.size(),
                                                        shape.data(), shape.size());
    std::vector<const char*> outputs;
    for (const auto& n : m.session.output_names)
      outputs.push_back(n.c_str());
    const char* inputs[] = {"input_image"};
    auto out = m.session.session.Run(Ort::RunOptions{nullptr}, inputs, &tensor, 1, outputs.data(),
                                     outputs.size());
    benchmark::DoNotOptimize(out);
    return {};
  });
  return_session_memory();  // as the inference does once its run has ended
  if (!r) throw std::runtime_error(r.error());
  return seconds_since(t0);
}

struct RunFigures {
  double seconds, minor_faults, sys_seconds, peak_mb, after_mb;
};

RunFigures measured_inference(ModelSlot& slot, const Image& photo, double loaded_mb) {
  Image copy = photo;  // process_image hands the inference its copy before the work starts
  reset_peak();
  const Faults f0 = Faults::now();
  const auto t0 = Clock::now();
  {
    auto mask = run_inference(std::move(copy), slot);
    if (!mask) throw std::runtime_error(mask.error());
  }
  const double s = seconds_since(t0);
  const Faults df = Faults::now() - f0;
  return {s, df.minor, df.sys_s, peak_mb() - loaded_mb, rss_mb() - loaded_mb};
}

void BM_InferenceOverhead(benchmark::State& state) {
  if (!model_path()) {
    state.SkipWithError("QUORV_BENCH_MODEL is not set");
    return;
  }
  try {
    const Image photo = load_photo();
    auto slot = std::make_unique<ModelSlot>();
    if (auto r = load_birefnet_session(model_path(), *slot); !r)
      throw std::runtime_error(r.error());
    SampleVector<float> input =
        normalised_input(to_rgb8(resize_exact(photo, 1024, 1024)), {0.485f, 0.456f, 0.406f},
                         {0.229f, 0.224f, 0.225f});
    // Two runs first: the runtime plans its memory on them (BM_InferenceAfterLoad measures them).
    for (int i = 0; i < 2; ++i)
      bare_run_seconds(*slot, input);
    const double loaded = rss_mb();
    state.counters["loaded_mb"] = loaded;
    for (auto _ : state) {
      const double bare = bare_run_seconds(*slot, input);
      const RunFigures full = measured_inference(*slot, photo, loaded);
      add_mean(state, "bare_run_ms", bare * 1e3);
      add_mean(state, "run_inference_ms", full.seconds * 1e3);
      add_mean(state, "overhead_ms", (full.seconds - bare) * 1e3);
      add_mean(state, "overhead_pct", (full.seconds - bare) / bare * 100.0);
      add_mean(state, "peak_above_loaded_mb", full.peak_mb);
      add_mean(state, "after_run_mb", full.after_mb);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_InferenceOverhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_InferenceAfterLoad(benchmark::State& state) {
  if (!model_path()) {
    state.SkipWithError("QUORV_BENCH_MODEL is not set");
    return;
  }
  try {
    const Image photo = load_photo();
    for (auto _ : state) {
      auto slot = std::make_unique<ModelSlot>();
      const double before_load = rss_mb();
      if (auto r = load_birefnet_session(model_path(), *slot); !r)
        throw std::runtime_error(r.error());
      const double loaded = rss_mb();
      add_mean(state, "model_mb", loaded - before_load);
      for (int run = 1; run <= 3; ++run) {
        const RunFigures f = measured_inference(*slot, photo, loaded);
        const std::string p = "run" + std::to_string(run) + "_";
        add_mean(state, p + "s", f.seconds);
        add_mean(state, p + "kfaults", f.minor_faults / 1e3);
        add_mean(state, p + "sys_s", f.sys_seconds);
        add_mean(state, p + "peak_mb", f.peak_mb);
        add_mean(state, p + "after_mb", f.after_mb);
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_InferenceAfterLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

namespace {

// process_image end to end with the real-size network in the process's model slot: the time,
// and the process's memory above the loaded model at the run's peak and after it.
void BM_ProcessImageRealModel(benchmark::State& state) {
  if (!model_path()) {
    state.SkipWithError("QUORV_BENCH_MODEL is not set");
    return;
  }
  const fs::path home = temp_home();
  try {
    if (auto r = init_model(model_path(), *BIREFNET_MODEL); !r) throw std::runtime_error(r.error());
    BenchApp app(home);
    const ProcessParams params = process_params(home, state.range(0));
    const double loaded = rss_mb();
    state.counters["loaded_mb"] = loaded;
    for (auto _ : state) {
      reset_peak();
      auto r = run_process_image(app, params);
      if (!r) throw std::runtime_error(r.error());
      add_mean(state, "peak_above_loaded_mb", peak_mb() - loaded);
      add_mean(state, "after_run_mb", rss_mb() - loaded);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  fs::remove_all(home);
}
BENCHMARK(BM_ProcessImageRealModel)
    ->ArgName("format")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
