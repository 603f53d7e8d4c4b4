// Adaptive row filtering as libpng chooses it: try all five filters and keep the one whose
// output, read as signed bytes, has the smallest sum of magnitudes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "imaging/png_writer.hpp"
#include "util/parallel.hpp"

namespace quorv {
namespace {

enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

inline uint32_t magnitude(uint8_t v) {
  return v < 128 ? v : 256u - v;
}

inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Per-thread scratch: one candidate row per filter type that transforms the data.
struct FilterScratch {
  explicit FilterScratch(size_t n) {
    for (auto& c : candidates)
      c.resize(n);
  }
  std::array<std::vector<uint8_t>, 4> candidates;  // Sub, Up, Average, Paeth
};

// Writes the filter byte and the chosen filtered row to `out` (1 + n bytes).
void filter_row(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp,
                FilterScratch& scratch, uint8_t* out) {
  uint8_t* sub = scratch.candidates[0].data();
  uint8_t* up = scratch.candidates[1].data();
  uint8_t* avg = scratch.candidates[2].data();
  uint8_t* pae = scratch.candidates[3].data();
  std::array<uint64_t, 5> sums{};
  for (size_t i = 0; i < n; ++i) {
    const uint8_t a = i >= bpp ? row[i - bpp] : 0;
    const uint8_t b = prior[i];
    const uint8_t c = i >= bpp ? prior[i - bpp] : 0;
    const uint8_t x = row[i];
    sub[i] = static_cast<uint8_t>(x - a);
    up[i] = static_cast<uint8_t>(x - b);
    avg[i] = static_cast<uint8_t>(x - ((a + b) >> 1));
    pae[i] = static_cast<uint8_t>(x - paeth(a, b, c));
    sums[0] += magnitude(x);
    sums[1] += magnitude(sub[i]);
    sums[2] += magnitude(up[i]);
    sums[3] += magnitude(avg[i]);
    sums[4] += magnitude(pae[i]);
  }
  // The first minimum wins, so ties prefer the cheaper filter.
  const auto best = static_cast<uint8_t>(std::min_element(sums.begin(), sums.end()) - sums.begin());
  out[0] = best;
  const uint8_t* chosen = best == kNone ? row : scratch.candidates[best - 1].data();
  std::memcpy(out + 1, chosen, n);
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

std::vector<uint8_t> png_filter_image(const Image& image, unsigned threads) {
  const size_t bpp = size_t{image.channels()} * (image.sixteen() ? 2 : 1);
  const size_t row_bytes = bpp * image.width;
  std::vector<uint8_t> out((row_bytes + 1) * image.height);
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
  parallel_rows(image.height, body, 16, threads);
  return out;
}

}  // namespace quorv
