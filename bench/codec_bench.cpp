// Codec speed on a 12-megapixel picture: the level-9 PNG of every cut-out (against plain
// single-threaded libpng at level 9 on the same image), the fast PNG, JPEG encode at q95 and
// JPEG decode; and the view's fitted copy of a photo: its encodings and their decodes.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "imaging/codec.hpp"
#include "imaging/display_picture.hpp"
#include "imaging/png_writer.hpp"
#include "imaging/resample.hpp"

namespace {

using quorv::Image;
using quorv::Layout;

constexpr uint32_t kWidth = 4000, kHeight = 3000;

uint32_t hash(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h = x * 374761393u + y * 668265263u + c * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Smooth gradients with a few levels of sensor-like noise; alpha is a soft-edged ellipse, as a
// cut-out's would be.
Image photo(Layout layout) {
  Image im = Image::blank(kWidth, kHeight, layout);
  const unsigned ch = im.channels();
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      const double fx = double(x) / kWidth, fy = double(y) / kHeight;
      const double base[3] = {0.5 + 0.4 * std::sin(fx * 6.0 + fy * 2.0),
                              0.5 + 0.4 * std::cos(fy * 5.0 - fx), 0.3 + 0.5 * fx * fy};
      uint8_t* px = &im.px8[(size_t{y} * kWidth + x) * ch];
      for (unsigned c = 0; c < 3 && c < ch; ++c) {
        const double v = base[c] * 255.0 + double(hash(x, y, c) % 9) - 4.0;
        px[c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
      if (ch == 4) {
        const double dx = (fx - 0.5) / 0.35, dy = (fy - 0.5) / 0.45;
        const double d = std::sqrt(dx * dx + dy * dy);
        px[3] = static_cast<uint8_t>(std::clamp((1.0 - d) * 40.0, 0.0, 1.0) * 255.0);
      }
    }
  }
  return im;
}

// CPU time of the whole process, all threads: on a busy machine the wall time of a parallel
// encoder says little, while the work it did stays the same.
double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

const Image& rgba_photo() {
  static const Image im = photo(Layout::Rgba);
  return im;
}

const Image& rgb_photo() {
  static const Image im = photo(Layout::Rgb);
  return im;
}

void BM_PngBest(benchmark::State& state) {
  const Image& im = rgba_photo();
  const auto threads = static_cast<unsigned>(state.range(0));
  size_t bytes = 0;
  const double cpu_start = process_cpu_seconds();
  for (auto _ : state) {
    auto png = quorv::write_png(im, {.level = 9, .threads = threads});
    bytes = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["bytes"] = double(bytes);
  state.counters["cpu_all_threads_s"] =
      (process_cpu_seconds() - cpu_start) / double(state.iterations());
}
BENCHMARK(BM_PngBest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngFast(benchmark::State& state) {
  const Image& im = rgba_photo();
  size_t bytes = 0;
  for (auto _ : state) {
    auto png = quorv::encode_png(im, quorv::PngCompression::Fast);
    bytes = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngFast)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Reference: libpng on one thread, level 9, adaptive filtering ----------------------------

void append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// libpng longjmps on error; nothing in this frame has a destructor.
bool libpng_write(png_structp png, png_infop info, const Image* im, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, im->width, im->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

void BM_PngBestLibpngSingleThread(benchmark::State& state) {
  const Image& im = rgba_photo();
  std::vector<png_bytep> rows(im.height);
  for (uint32_t y = 0; y < im.height; ++y) {
    rows[y] = const_cast<png_bytep>(&im.px8[size_t{y} * im.width * 4]);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append, nullptr);
    const bool ok = libpng_write(png, info, &im, rows.data());
    png_destroy_write_struct(&png, &info);
    if (!ok) state.SkipWithError("libpng failed");
    bytes = out.size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PngBestLibpngSingleThread)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- JPEG ----------------------------------------------------------------------------------

void BM_JpegEncodeQ95(benchmark::State& state) {
  const Image& im = rgb_photo();
  size_t bytes = 0;
  for (auto _ : state) {
    auto jpg = quorv::encode_jpeg(im, 95);
    bytes = jpg->size();
    benchmark::DoNotOptimize(jpg);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_JpegEncodeQ95)->Unit(benchmark::kMillisecond);

void BM_JpegDecode(benchmark::State& state) {
  const auto jpg = quorv::encode_jpeg(rgb_photo(), 95);
  for (auto _ : state) {
    auto im = quorv::decode_jpeg(*jpg);
    benchmark::DoNotOptimize(im);
  }
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

void BM_PngDecode(benchmark::State& state) {
  const auto png = quorv::encode_png(rgba_photo(), quorv::PngCompression::Best);
  for (auto _ : state) {
    auto im = quorv::decode_png(*png);
    benchmark::DoNotOptimize(im);
  }
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_WebpLossless(benchmark::State& state) {
  const Image& im = rgba_photo();
  size_t bytes = 0;
  for (auto _ : state) {
    auto webp = quorv::encode_webp_lossless(im);
    bytes = webp->size();
    benchmark::DoNotOptimize(webp);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WebpLossless)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// ---- A saved composite ---------------------------------------------------------------------
// What save_composite encodes: a 12 MP composite's samples, opaque (a colour background under
// the cut-out). The photograph is QUORV_BENCH_COMPOSITE_PHOTO (a 4000 x 3000 file, e.g.
// make_photos.py's photo_real.jpg) or the synthetic one above, cut out by the soft ellipse and
// laid over #3366cc. Arg 0: PNG Balanced (the saved composite), 1: JPEG q95, 2: lossless WebP,
// 3: PNG Best (reference), 4: the road before, for WebP: the web view's PNG (zlib level 6,
// as libpng writes by default; its encoding not timed) decoded, then the WebP encoded.
// `bytes` is the file's size; `cpu_s` the CPU time of all threads per file.

const Image& composite() {
  static const Image im = [] {
    Image cut = rgba_photo();
    if (const char* path = std::getenv("QUORV_BENCH_COMPOSITE_PHOTO"); path && *path) {
      auto decoded = quorv::decode_image_file(path);
      if (!decoded || decoded->width != kWidth || decoded->height != kHeight) std::abort();
      for (size_t p = 0; p < size_t{kWidth} * kHeight; ++p)
        for (unsigned c = 0; c < 3; ++c)
          cut.px8[p * 4 + c] = decoded->px8[p * decoded->channels() + c];
    }
    const uint8_t bg[3] = {0x33, 0x66, 0xcc};
    for (size_t p = 0; p < size_t{kWidth} * kHeight; ++p) {
      uint8_t* px = &cut.px8[p * 4];
      const unsigned a = px[3];
      for (unsigned c = 0; c < 3; ++c)
        px[c] = static_cast<uint8_t>((px[c] * a + bg[c] * (255 - a) + 127) / 255);
      px[3] = 255;
    }
    return cut;
  }();
  return im;
}

quorv::Result<std::vector<uint8_t>> web_view_png(const Image& im) {
  return quorv::write_png(im, {.level = 6});
}

void BM_CompositeEncode(benchmark::State& state) {
  const Image& im = composite();
  const int64_t kind = state.range(0);
  std::vector<uint8_t> before_png;
  if (kind == 4) before_png = *web_view_png(im);
  size_t bytes = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double c0 = process_cpu_seconds();
    quorv::Result<std::vector<uint8_t>> out = [&]() -> quorv::Result<std::vector<uint8_t>> {
      switch (kind) {
        case 0:
          return quorv::encode_png(im, quorv::PngCompression::Balanced);
        case 1:
          return quorv::encode_jpeg(im, 95);
        case 2:
          return quorv::encode_webp_lossless(im);
        case 3:
          return quorv::encode_png(im, quorv::PngCompression::Best);
        default: {
          auto decoded = quorv::decode_png(before_png);
          return quorv::encode_webp_lossless(*decoded);
        }
      }
    }();
    cpu += process_cpu_seconds() - c0;
    bytes = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = double(bytes);
  state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CompositeEncode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- The view's fitted copy of a photo --------------------------------------------------------
// The copy is 2048 x 1536: encoded once by the shell, decoded by the web view (with the same
// libjpeg-turbo and libpng) on the page's main thread. Arg 0: JPEG q90 of the opaque copy, 1:
// fast PNG of the same, 2: fast PNG of a copy with alpha. `bytes` is what crosses to the page.

const Image& display_copy(bool alpha) {
  static const Image rgb = quorv::resize_exact(rgb_photo(), 2048, 1536);
  static const Image rgba = quorv::resize_exact(rgba_photo(), 2048, 1536);
  return alpha ? rgba : rgb;
}

quorv::Result<std::vector<uint8_t>> encode_copy(int64_t kind) {
  return kind == 0 ? quorv::encode_jpeg(display_copy(false), 90)
                   : quorv::encode_png(display_copy(kind == 2), quorv::PngCompression::Fast);
}

void BM_DisplayCopyEncode(benchmark::State& state) {
  size_t bytes = encode_copy(state.range(0))->size();  // builds the copies outside the timing
  for (auto _ : state) {
    auto out = encode_copy(state.range(0));
    bytes = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DisplayCopyEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayCopyDecode(benchmark::State& state) {
  const auto bytes = encode_copy(state.range(0));
  for (auto _ : state) {
    auto im = state.range(0) == 0 ? quorv::decode_jpeg(*bytes) : quorv::decode_png(*bytes);
    benchmark::DoNotOptimize(im);
  }
}
BENCHMARK(BM_DisplayCopyDecode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The whole copy from a 12 MP file, as the shell makes it (two resampling threads): arg 0 a
// JPEG (decoded at a reduced scale), 1 a PNG with alpha.
void BM_DisplayPictureOfFile(benchmark::State& state) {
  const bool png = state.range(0) == 1;
  const auto path = std::filesystem::temp_directory_path() /
                    ("quorv_bench_display_" + std::to_string(::getpid()) + (png ? ".png" : ".jpg"));
  {
    auto bytes = png ? quorv::encode_png(rgba_photo(), quorv::PngCompression::Fast)
                     : quorv::encode_jpeg(rgb_photo(), 90);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
  for (auto _ : state) {
    auto copy = quorv::make_display_picture(path, 2048, 2);
    if (!copy) state.SkipWithError(copy.error().c_str());
    benchmark::DoNotOptimize(copy);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_DisplayPictureOfFile)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
