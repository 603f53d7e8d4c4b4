// Any bytes: the decoder CMake names in QUORV_FUZZ_DECODE must answer a value or an error, never
// crash or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "imaging/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = quorv::QUORV_FUZZ_DECODE({data, size});
  if (image.ok()) {
    // A decoded image must hold exactly the samples its shape claims.
    const size_t have = image->sixteen() ? image->px16.size() : image->px8.size();
    if (have != image->sample_count()) __builtin_trap();
  }
  return 0;
}
