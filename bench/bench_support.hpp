// What several benchmarks share: the 12-megapixel photo they read, a temporary home folder,
// and the process's memory and fault figures that they print beside the times.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "commands/dispatcher.hpp"
#include "commands/process_image.hpp"
#include "imaging/codec.hpp"
#include "imaging/recent_pictures.hpp"
#include "models/model_slot.hpp"
#include "platform/app_handle.hpp"
#include "runtime/runtime.hpp"
#include "util/fs.hpp"

namespace quorv_bench {

using namespace quorv;
namespace fs = std::filesystem;

inline constexpr uint32_t kW = 4000, kH = 3000;

// The synthetic photograph of imaging_bench.cpp and pillow_baseline.py as a JPEG at quality 92,
// in `dir`, or at QUORV_BENCH_PHOTO when that is set (written there only if missing; compare.sh
// points it at the real photograph too, which it makes beforehand).
inline fs::path photo_path(const fs::path& dir) {
  const char* shared = std::getenv("QUORV_BENCH_PHOTO");
  const fs::path path = shared && *shared ? fs::path(shared) : dir / "photo.jpg";
  if (fs::exists(path)) return path;
  quorv::Image im = quorv::Image::for_overwrite(kW, kH, quorv::Layout::Rgb);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      uint8_t* p = im.px8.data() + (size_t{y} * kW + x) * 3;
      for (unsigned c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(x * 7 + y * 13 + c * 85 + ((x * y) >> 6));
    }
  auto jpg = quorv::encode_jpeg(im, 92);
  if (!jpg) throw std::runtime_error(jpg.error());
  if (auto w = quorv::write_file_atomically(path, *jpg); !w) throw std::runtime_error(w.error());
  return path;
}

inline fs::path temp_home() {
  std::string templ = (fs::temp_directory_path() / "quorv-bench-XXXXXX").string();
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  return templ;
}

// Folders under a temporary home; nothing else of the shell is needed by process_image.
class BenchApp final : public quorv::AppHandle,
                       public quorv::PathResolver,
                       public quorv::EventSink,
                       public quorv::Launcher,
                       public quorv::DialogService {
 public:
  explicit BenchApp(fs::path home) : home_(std::move(home)), runtime_(2, 2) {}
  quorv::PathResolver& paths() override { return *this; }
  DialogService& dialogs() override { return *this; }
  EventSink& events() override { return *this; }
  Launcher& launcher() override { return *this; }
  Runtime& runtime() override { return runtime_; }
  quorv::ModelSlot& model_slot() override { return *quorv::BIREFNET_MODEL; }
  quorv::RecentPictures& recent_pictures() override { return recent_pictures_; }
  quorv::ThumbnailAhead& list_thumbnails() override { return *commands_.list_thumbnails; }
  quorv::DownloadCancel& download_cancel() override { return *commands_.download_cancel; }
  Result<fs::path> app_data_dir() override { return home_ / "data"; }
  Result<fs::path> download_dir() override { return home_ / "Downloads"; }
  Result<fs::path> app_cache_dir() override { return home_ / "cache"; }
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  Result<void> show_in_file_manager(const std::string&) override { return {}; }
  std::optional<std::vector<fs::path>> pick_files(const std::vector<DialogFilter>&) override {
    return std::nullopt;
  }
  std::optional<fs::path> pick_folder() override { return std::nullopt; }
  void save_file(SaveDialogRequest, SaveDialogCallback) override {}

 private:
  fs::path home_;
  quorv::RecentPictures recent_pictures_{quorv::kRecentPicturesKept};
  quorv::CommandState commands_ = quorv::new_command_state();
  Runtime runtime_;
};

// The settings of the benchmarks' process_image runs on the photo in `home`; `format` 0 PNG,
// 1 JPEG (checkerboard, quality 95), 2 lossless WebP.
inline ProcessParams process_params(const fs::path& home, int64_t format) {
  static constexpr const char* kFormats[] = {"png", "jpg", "webp"};
  ProcessParams params;
  params.filePath = photo_path(home).string();
  params.settings.mode = "foreground";
  params.settings.outputFormat = kFormats[format];
  params.settings.quality = 95;
  params.settings.bgType = "checkerboard";
  params.settings.maintainAspectRatio = true;
  return params;
}

inline Result<ProcessResult> run_process_image(BenchApp& app, const ProcessParams& params) {
  return app.runtime().block_on<Result<ProcessResult>>(
      [&]() -> Task<Result<ProcessResult>> { co_return co_await process_image(app, params); });
}

// Resident set size now, in MB.
inline double rss_mb() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / 1e6;
}

// Peak resident set size (VmHWM) since the last reset_peak(), in MB.
inline double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      uint64_t kb = 0;
      status >> kb;
      return double(kb) * 1024.0 / 1e6;
    }
  }
  return 0.0;
}

inline void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Minor page faults and kernel CPU seconds of the process so far.
struct Faults {
  double minor = 0, sys_s = 0;
  static Faults now() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_minflt), double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) * 1e-6};
  }
  Faults operator-(const Faults& o) const { return {minor - o.minor, sys_s - o.sys_s}; }
};

// CPU time of the whole process, all threads: on a busy machine the wall time says little about
// the work done, which stays the same.
inline double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A counter shown as the mean over the iterations.
inline void add_mean(benchmark::State& state, const std::string& name, double value) {
  auto& c = state.counters[name];
  c = benchmark::Counter(c.value + value, benchmark::Counter::kAvgIterations);
}

}  // namespace quorv_bench
