// What the download's model check costs before a finished file is put in place: the runtime
// builds a session from the file (reading every weight) and the input and output contract is
// read; then the session is released. The model file is written once per size, with that many
// bytes of used float weights; the real model is about 900 MB.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "models/session_loader.hpp"
#include "support/onnx_writer.hpp"

namespace {

namespace fs = std::filesystem;

// kB from /proc/self/status, e.g. "VmHWM" (peak) or "VmRSS" (now).
long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

// Starts the peak count afresh from the present size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_ModelCheck(benchmark::State& state) {
  const auto megabytes = static_cast<std::size_t>(state.range(0));
  const fs::path path =
      fs::temp_directory_path() / ("quorv-bench-model-" + std::to_string(megabytes) + "MB.onnx");
  {
    quorv::testing::OnnxModelOptions options;
    options.weight_bytes = megabytes << 20;
    const std::string bytes = quorv::testing::onnx_model(options);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
  }
  malloc_trim(0);
  const long before = status_kb("VmRSS");
  reset_peak();
  for (auto _ : state) {
    auto checked = quorv::check_model_file(path.string());
    if (!checked) state.SkipWithError(checked.error().c_str());
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
  state.counters["peak_extra_MiB"] = static_cast<double>(status_kb("VmHWM") - before) / 1024.0;
  std::error_code ec;
  fs::remove(path, ec);
}

BENCHMARK(BM_ModelCheck)->Arg(9)->Arg(90)->Arg(900)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
