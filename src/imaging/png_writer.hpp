// The PNG writer behind encode_png: rows filtered in parallel (adaptive choice per row), the
// filtered data deflated in parallel segments that join into one standard zlib stream, and the
// chunks written with their CRCs. The bytes depend only on the image and the level, never on
// the thread count: segments are cut at fixed input sizes.
//
// Threads: any; rows and segments are jobs of the shared compute pool (util/parallel), and the
// calling thread takes jobs too, so nested calls cannot starve it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/image.hpp"
#include "util/result.hpp"

namespace quorv {

// Which deflate implementation compresses the image data, and how.
enum class Deflater {
  Zlib,          // zlib at `level`, default strategy
  ZlibFiltered,  // zlib at `level`, Z_FILTERED
  Libdeflate,    // libdeflate at `level` (1..12)
};

struct PngWriteOptions {
  int level = 9;         // zlib 1..9, libdeflate 1..12
  unsigned threads = 0;  // at most this many pool threads at once; 0: the pool's size
  Deflater deflater = Deflater::Zlib;
  size_t segment_bytes = size_t{1} << 19;
  int max_chain = 0;  // zlib only: the match finder's chain limit, 0 for the level's own
};

Result<std::vector<uint8_t>> write_png(const Image& image, const PngWriteOptions& options);

// Every row as one filter-type byte followed by the filtered row (16-bit samples big-endian);
// the filter of each row is the one with the smallest sum of absolute signed differences.
SampleVector<uint8_t> png_filter_image(const Image& image, unsigned threads);

// One zlib stream cut at segment boundaries; each piece becomes one IDAT chunk, whose CRC
// (over the chunk type and the data) is computed alongside.
struct IdatPiece {
  std::vector<uint8_t> data;
  uint32_t crc = 0;
};
// The data is deflated in segments of options.segment_bytes input bytes. With zlib each
// segment after the first is primed with the 32 KiB before it, so the split costs only a few
// bytes per segment; libdeflate cannot be primed and starts each segment afresh.
Result<std::vector<IdatPiece>> png_deflate_idat(std::span<const uint8_t> filtered,
                                                const PngWriteOptions& options);

}  // namespace quorv
