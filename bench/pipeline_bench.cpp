// The parts of one process_image run that surround inference: bringing the network's mask
// back to the photo's size, and the whole command end to end with the small fixture model
// (whose inference is trivial, so the run measures everything around it).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "commands/process_image.hpp"
#include "imaging/codec.hpp"
#include "models/bilinear.hpp"
#include "models/model_init.hpp"
#include "platform/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "util/fs.hpp"

namespace {

using namespace quorv;
namespace fs = std::filesystem;

constexpr uint32_t kW = 4000, kH = 3000;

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

// Folders under a temporary home; nothing else of the shell is needed by process_image.
class BenchApp final : public AppHandle,
                       public PathResolver,
                       public EventSink,
                       public Launcher,
                       public DialogService {
 public:
  explicit BenchApp(fs::path home) : home_(std::move(home)), runtime_(2, 2) {}
  PathResolver& paths() override { return *this; }
  DialogService& dialogs() override { return *this; }
  EventSink& events() override { return *this; }
  Launcher& launcher() override { return *this; }
  Runtime& runtime() override { return runtime_; }
  Result<fs::path> app_data_dir() override { return home_ / "data"; }
  Result<fs::path> download_dir() override { return home_ / "Downloads"; }
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  Result<void> show_in_file_manager(const std::string&) override { return {}; }
  std::optional<std::vector<fs::path>> pick_files(const std::vector<DialogFilter>&) override {
    return std::nullopt;
  }
  std::optional<fs::path> pick_folder() override { return std::nullopt; }
  void save_file(SaveDialogRequest, SaveDialogCallback) override {}

 private:
  fs::path home_;
  Runtime runtime_;
};

// A 12-megapixel photograph-like JPEG written once per run.
fs::path write_photo(const fs::path& dir) {
  Image im = Image::blank(kW, kH, Layout::Rgb);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = im.px8.data() + (size_t{y} * kW + x) * 3;
      for (unsigned c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(x * 7 + y * 13 + c * 85 + ((x * y) >> 6));
    }
  auto jpg = encode_jpeg(im, 92);
  if (!jpg) throw std::runtime_error(jpg.error());
  const fs::path path = dir / "photo.jpg";
  if (auto w = write_file_atomically(path, *jpg); !w) throw std::runtime_error(w.error());
  return path;
}

void BM_ProcessImagePng12MP(benchmark::State& state) {
  std::string templ = (fs::temp_directory_path() / "quorv-bench-XXXXXX").string();
  const fs::path home = ::mkdtemp(templ.data());
  if (auto r = init_model(std::string(QUORV_FIXTURES_DIR) + "/models/valid.onnx"); !r) {
    state.SkipWithError(r.error().c_str());
    return;
  }
  BenchApp app(home);
  ProcessParams params;
  params.filePath = write_photo(home).string();
  params.settings.mode = "foreground";
  params.settings.outputFormat = state.range(0) == 0 ? "png" : "jpg";
  params.settings.quality = 95;
  params.settings.bgType = "checkerboard";
  params.settings.maintainAspectRatio = true;
  for (auto _ : state) {
    auto r = app.runtime().block_on<Result<ProcessResult>>(
        [&]() -> Task<Result<ProcessResult>> { co_return co_await process_image(app, params); });
    if (!r) state.SkipWithError(r.error().c_str());
  }
  fs::remove_all(home);
}
BENCHMARK(BM_ProcessImagePng12MP)
    ->ArgName("jpeg")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
