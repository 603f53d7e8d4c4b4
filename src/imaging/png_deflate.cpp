// Parallel deflate into one zlib stream. Each segment is raw deflate ended on a byte boundary
// by an empty stored block (the last segment ends the stream instead), so the pieces
// concatenate into a valid stream; the Adler-32 of the whole comes from combining the
// segments' own. zlib segments are primed with the previous 32 KiB of input and ended with a
// sync flush; libdeflate writes a complete stream per segment, whose final-block bit is
// cleared and which is then given the same empty stored block.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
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

  int init(int level, int strategy, int max_chain) {
    int rc = deflateInit2(&zs_, level, Z_DEFLATED, -15, 9, strategy);
    live_ = rc == Z_OK;
    // The level's own good/lazy/nice lengths at level 9, with a shorter chain.
    if (live_ && max_chain > 0) rc = deflateTune(&zs_, 32, 258, 258, max_chain);
    return rc;
  }
  z_stream& stream() { return zs_; }

 private:
  z_stream zs_{};
  bool live_ = false;
};

// Deflates input[begin, end) with zlib and appends it to `out`. Returns a zlib status (Z_OK on
// success).
int zlib_segment(std::span<const uint8_t> input, size_t begin, size_t end,
                 const PngWriteOptions& options, std::vector<uint8_t>& out) {
  RawDeflater d;
  const int strategy = options.deflater == Deflater::ZlibFiltered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
  if (const int rc = d.init(options.level, strategy, options.max_chain); rc != Z_OK) return rc;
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

// The bit position of the header of the last block in a complete raw deflate stream, and the
// number of unused bits in its last byte; found by inflating it block by block. -1 when the
// stream does not inflate.
struct StreamEnd {
  long long last_header_bit = -1;
  int spare_bits = 0;
};

StreamEnd find_stream_end(std::span<const uint8_t> stream) {
  StreamEnd end;
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return end;
  std::array<uint8_t, 1 << 16> sink;
  zs.next_in = const_cast<Bytef*>(stream.data());
  zs.avail_in = static_cast<uInt>(stream.size());
  long long header = 0;  // the first block starts at bit 0
  int spare = 0;
  for (;;) {
    zs.next_out = sink.data();
    zs.avail_out = static_cast<uInt>(sink.size());
    const int rc = inflate(&zs, Z_BLOCK);
    if (rc == Z_STREAM_END) {
      end.last_header_bit = header;
      end.spare_bits = spare;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated
    // At a block boundary the next block's header starts after the bits consumed so far; after
    // the last block those bits are the padding of its last byte.
    if ((zs.data_type & 128) != 0) {
      if ((zs.data_type & 64) == 0) {
        header = static_cast<long long>(zs.total_in) * 8 - (zs.data_type & 7);
      } else {
        spare = zs.data_type & 7;
      }
    }
  }
  inflateEnd(&zs);
  return end;
}

// Deflates input[begin, end) with libdeflate and appends it to `out`; a segment that is not
// the last is turned into an open stream ending on a byte boundary. Returns a zlib status.
int libdeflate_segment(std::span<const uint8_t> input, size_t begin, size_t end, int level,
                       std::vector<uint8_t>& out) {
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  const std::unique_ptr<libdeflate_compressor, Free> c(libdeflate_alloc_compressor(level));
  if (!c) return Z_MEM_ERROR;
  const size_t start = out.size();
  const size_t bound = libdeflate_deflate_compress_bound(c.get(), end - begin);
  out.resize(start + bound + 5);
  const size_t n = libdeflate_deflate_compress(c.get(), input.data() + begin, end - begin,
                                               out.data() + start, bound);
  if (n == 0) return Z_BUF_ERROR;
  out.resize(start + n);
  if (end == input.size()) return Z_OK;
  const StreamEnd stream_end = find_stream_end({out.data() + start, n});
  if (stream_end.last_header_bit < 0) return Z_DATA_ERROR;
  const auto bit = static_cast<size_t>(stream_end.last_header_bit);
  out[start + bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));  // not the final block
  // An empty stored block: its 3 header bits are zero (in the spare bits of the last byte when
  // they fit), then LEN 0 and NLEN 0xffff from the next byte boundary.
  if (stream_end.spare_bits < 3) out.push_back(0);
  out.insert(out.end(), {0x00, 0x00, 0xff, 0xff});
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

Result<std::vector<IdatPiece>> png_deflate_idat(std::span<const uint8_t> filtered,
                                                const PngWriteOptions& options) {
  const size_t segment = std::max<size_t>(kDictionaryBytes, options.segment_bytes);
  const size_t count = std::max<size_t>(1, (filtered.size() + segment - 1) / segment);
  std::vector<IdatPiece> pieces(count);
  std::vector<uLong> adlers(count);
  std::atomic<int> status{Z_OK};
  run_jobs(count, options.threads, [&](size_t i) {
    const size_t begin = i * segment;
    const size_t end = std::min(filtered.size(), begin + segment);
    try {
      auto& data = pieces[i].data;
      if (i == 0) {
        const auto header = zlib_header(options.level);
        data.assign(header.begin(), header.end());
      }
      const int rc = options.deflater == Deflater::Libdeflate
                         ? libdeflate_segment(filtered, begin, end, options.level, data)
                         : zlib_segment(filtered, begin, end, options, data);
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
    const size_t len = std::min(filtered.size() - i * segment, segment);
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
