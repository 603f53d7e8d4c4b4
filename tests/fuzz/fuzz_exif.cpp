// Any bytes as an EXIF block: the orientation is always 1..8 and reading never leaves the block.
#include <cstddef>
#include <cstdint>

#include "imaging/exif.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int o = quorv::exif_orientation({data, size});
  if (o < 1 || o > 8) __builtin_trap();
  return 0;
}
