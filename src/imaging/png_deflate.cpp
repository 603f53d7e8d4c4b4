// Parallel deflate into one zlib stream. Each segment is raw deflate primed with the previous
// 32 KiB of input and ended with a sync flush (the last with finish), so the pieces concatenate
// into a valid stream; the Adler-32 of the whole comes from combining the segments' own.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "imaging/png_writer.hpp"

namespace quorv {
namespace {

constexpr size_t kDictionaryBytes = 32 * 1024;
constexpr uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};

// Runs job(i) for every i in [0, count) on up to `threads` threads, handing out indices one at a
// time so that cheap segments (flat or transparent areas) do not leave threads idle.
void run_jobs(size_t count, unsigned threads, const std::function<void(size_t)>& job) {
  const unsigned hw = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  const auto n = static_cast<unsigned>(std::min<size_t>(hw, count));
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t i = next++; i < count; i = next++)
      job(i);
  };
  std::vector<std::jthread> pool;
  try {
    for (unsigned t = 1; t < n; ++t)
      pool.emplace_back(worker);
  } catch (const std::system_error&) {
    // Fewer threads only make it slower; the calling thread still takes every job left.
  }
  worker();
}

class RawDeflater {
 public:
  RawDeflater() = default;
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;
  ~RawDeflater() {
    if (live_) deflateEnd(&zs_);
  }

  // The default strategy: Z_FILTERED (libpng's choice) makes level-9 files of noisy photos
  // about 7 % smaller but costs about a third more time, and the time is what a run waits for.
  int init(int level) {
    const int rc = deflateInit2(&zs_, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    live_ = rc == Z_OK;
    return rc;
  }
  z_stream& stream() { return zs_; }

 private:
  z_stream zs_{};
  bool live_ = false;
};

// Deflates input[begin, end) and appends it to `out`. Returns a zlib status (Z_OK on success).
int deflate_segment(std::span<const uint8_t> input, size_t begin, size_t end, int level,
                    std::vector<uint8_t>& out) {
  RawDeflater d;
  if (const int rc = d.init(level); rc != Z_OK) return rc;
  z_stream& zs = d.stream();
  if (begin > 0) {
    const size_t dict = std::min(begin, kDictionaryBytes);
    const int rc = deflateSetDictionary(&zs, input.data() + begin - dict, static_cast<uInt>(dict));
    if (rc != Z_OK) return rc;
  }
  const bool last = end == input.size();
  const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
  zs.next_in = const_cast<Bytef*>(input.data() + begin);
  zs.avail_in = static_cast<uInt>(end - begin);
  const size_t start = out.size();
  out.resize(start + deflateBound(&zs, end - begin) + 64);
  for (;;) {
    zs.next_out = out.data() + start + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - start - zs.total_out);
    const int rc = deflate(&zs, flush);
    if (rc == Z_STREAM_ERROR) return rc;
    const bool done = last ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out != 0;
    if (done) break;
    out.resize(out.size() * 2);
  }
  out.resize(start + zs.total_out);
  return Z_OK;
}

std::array<uint8_t, 2> zlib_header(int level) {
  const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
  const unsigned cmf = 0x78;  // deflate, 32 KiB window
  unsigned flg = flevel << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  return {static_cast<uint8_t>(cmf), static_cast<uint8_t>(flg)};
}

std::string zlib_failure(int rc) {
  if (rc == Z_MEM_ERROR) return "out of memory";
  const char* text = zError(rc);
  return std::string("deflate failed: ") + (text != nullptr ? text : std::to_string(rc));
}

}  // namespace

Result<std::vector<IdatPiece>> png_deflate_idat(std::span<const uint8_t> filtered, int level,
                                                unsigned threads) {
  const size_t count =
      std::max<size_t>(1, (filtered.size() + kPngSegmentBytes - 1) / kPngSegmentBytes);
  std::vector<IdatPiece> pieces(count);
  std::vector<uLong> adlers(count);
  std::atomic<int> status{Z_OK};
  run_jobs(count, threads, [&](size_t i) {
    const size_t begin = i * kPngSegmentBytes;
    const size_t end = std::min(filtered.size(), begin + kPngSegmentBytes);
    try {
      auto& data = pieces[i].data;
      if (i == 0) {
        const auto header = zlib_header(level);
        data.assign(header.begin(), header.end());
      }
      const int rc = deflate_segment(filtered, begin, end, level, data);
      if (rc != Z_OK) {
        status = rc;
        return;
      }
      adlers[i] = adler32_z(adler32_z(0, nullptr, 0), filtered.data() + begin, end - begin);
      const uLong crc = crc32_z(crc32_z(0, nullptr, 0), kIdat, sizeof kIdat);
      pieces[i].crc = static_cast<uint32_t>(crc32_z(crc, data.data(), data.size()));
    } catch (const std::bad_alloc&) {
      status = Z_MEM_ERROR;
    }
  });
  if (status != Z_OK) return fail(zlib_failure(status));

  uLong adler = adlers[0];
  for (size_t i = 1; i < count; ++i) {
    const size_t len = std::min(filtered.size() - i * kPngSegmentBytes, kPngSegmentBytes);
    adler = adler32_combine(adler, adlers[i], static_cast<z_off_t>(len));
  }
  const uint8_t trailer[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                              static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
  IdatPiece& tail = pieces.back();
  tail.data.insert(tail.data.end(), trailer, trailer + 4);
  tail.crc = static_cast<uint32_t>(crc32_z(tail.crc, trailer, 4));
  return pieces;
}

}  // namespace quorv
