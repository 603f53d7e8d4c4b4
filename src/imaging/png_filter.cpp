// Adaptive row filtering as libpng chooses it: try all five filters and keep the one whose
// output, read as signed bytes, has the smallest sum of magnitudes.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "imaging/png_writer.hpp"
#include "util/parallel.hpp"

namespace quorv {
namespace {

// Each filter is its own loop over raw bytes only (never over its own output), written so the
// compiler can vectorise it; the first `bpp` bytes, which have no left neighbour, are done apart.

inline uint32_t magnitude(uint8_t v) {
  return static_cast<uint32_t>(std::abs(static_cast<int8_t>(v)));
}

// Rows are summed in blocks small enough for a 32-bit sum (128 per byte at most).
constexpr size_t kSumBlock = size_t{1} << 24;

uint64_t sum_magnitudes(const uint8_t* __restrict row, size_t n) {
  uint64_t total = 0;
  for (size_t b = 0; b < n; b += kSumBlock) {
    uint32_t sum = 0;
    for (size_t i = b; i < std::min(n, b + kSumBlock); ++i)
      sum += magnitude(row[i]);
    total += sum;
  }
  return total;
}

uint64_t filter_sub(const uint8_t* __restrict row, uint8_t* __restrict out, size_t n, size_t bpp) {
  for (size_t i = 0; i < bpp; ++i)
    out[i] = row[i];
  for (size_t i = bpp; i < n; ++i)
    out[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
  return sum_magnitudes(out, n);
}

uint64_t filter_up(const uint8_t* __restrict row, const uint8_t* __restrict prior,
                   uint8_t* __restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(row[i] - prior[i]);
  return sum_magnitudes(out, n);
}

uint64_t filter_average(const uint8_t* __restrict row, const uint8_t* __restrict prior,
                        uint8_t* __restrict out, size_t n, size_t bpp) {
  for (size_t i = 0; i < bpp; ++i)
    out[i] = static_cast<uint8_t>(row[i] - (prior[i] >> 1));
  for (size_t i = bpp; i < n; ++i) {
    out[i] = static_cast<uint8_t>(row[i] - ((row[i - bpp] + prior[i]) >> 1));
  }
  return sum_magnitudes(out, n);
}

uint64_t filter_paeth(const uint8_t* __restrict row, const uint8_t* __restrict prior,
                      uint8_t* __restrict out, size_t n, size_t bpp) {
  // Without a left neighbour the predictor is the byte above.
  for (size_t i = 0; i < bpp; ++i)
    out[i] = static_cast<uint8_t>(row[i] - prior[i]);
  for (size_t i = bpp; i < n; ++i) {
    const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    out[i] = static_cast<uint8_t>(row[i] - predictor);
  }
  return sum_magnitudes(out, n);
}

// Per-thread scratch: one candidate row per filter type that transforms the data.
struct FilterScratch {
  explicit FilterScratch(size_t n) {
    for (auto& c : candidates)
      c.resize(n);
  }
  std::array<std::vector<uint8_t>, 4> candidates;  // Sub, Up, Average, Paeth
};

// Writes the filter byte and the chosen filtered row to `out` (1 + n bytes). The filter with
// the smallest sum of magnitudes wins; ties go to the lower type number, as in libpng.
void filter_row(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp,
                FilterScratch& scratch, uint8_t* out) {
  auto& c = scratch.candidates;
  const std::array<uint64_t, 5> sums = {
      sum_magnitudes(row, n),
      filter_sub(row, c[0].data(), n, bpp),
      filter_up(row, prior, c[1].data(), n),
      filter_average(row, prior, c[2].data(), n, bpp),
      filter_paeth(row, prior, c[3].data(), n, bpp),
  };
  const auto best = static_cast<uint8_t>(std::min_element(sums.begin(), sums.end()) - sums.begin());
  out[0] = best;
  std::memcpy(out + 1, best == 0 ? row : c[best - 1].data(), n);
}

// Row y of the image as PNG stores it: 8-bit samples as they are, 16-bit ones big-endian.
const uint8_t* stored_row(const Image& image, uint32_t y, size_t row_bytes,
                          std::vector<uint8_t>& buffer) {
  if (!image.sixteen()) return image.px8.data() + size_t{y} * row_bytes;
  const uint16_t* in = image.px16.data() + size_t{y} * (row_bytes / 2);
  for (size_t i = 0; i < row_bytes / 2; ++i) {
    const uint16_t v = in[i];
    buffer[2 * i] = static_cast<uint8_t>(v >> 8);
    buffer[2 * i + 1] = static_cast<uint8_t>(v & 0xff);
  }
  return buffer.data();
}

}  // namespace

SampleVector<uint8_t> png_filter_image(const Image& image, unsigned threads) {
  const size_t bpp = size_t{image.channels()} * (image.sixteen() ? 2 : 1);
  const size_t row_bytes = bpp * image.width;
  SampleVector<uint8_t> out((row_bytes + 1) * image.height);  // every row is written below
  const auto body = [&](size_t begin, size_t end) {
    FilterScratch scratch(row_bytes);
    std::vector<uint8_t> zero(row_bytes, 0), prior_buf(row_bytes), row_buf(row_bytes);
    const uint8_t* prior =
        begin == 0 ? zero.data()
                   : stored_row(image, static_cast<uint32_t>(begin - 1), row_bytes, prior_buf);
    for (size_t y = begin; y < end; ++y) {
      const uint8_t* row = stored_row(image, static_cast<uint32_t>(y), row_bytes, row_buf);
      filter_row(row, prior, row_bytes, bpp, scratch, out.data() + y * (row_bytes + 1));
      if (image.sixteen()) {
        std::swap(prior_buf, row_buf);
        prior = prior_buf.data();
      } else {
        prior = row;
      }
    }
  };
  // Threads only pay off with some work each: at least 256 KiB of rows (thumbnails and masks
  // of small images stay on the calling thread).
  const size_t min_rows =
      std::max<size_t>(16, (size_t{256} << 10) / std::max<size_t>(1, row_bytes));
  parallel_rows(image.height, body, min_rows, threads);
  return out;
}

}  // namespace quorv
