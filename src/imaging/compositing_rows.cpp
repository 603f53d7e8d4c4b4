#include "imaging/compositing_rows.hpp"

#include "imaging/compositing_math.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define QUORV_X86 1
#endif

namespace quorv {

void put_alpha_row(std::span<const float> mask, bool invert, uint8_t* rgba, uint32_t width) {
  uint32_t x = 0;
#ifdef QUORV_X86
  // Multiply, clamp (max(NaN, 0) is 0) and truncate: the steps of unit_to_byte, four at once.
  const uint32_t covered = mask.size() < width ? static_cast<uint32_t>(mask.size()) : width;
  const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f);
  const __m128i colour = _mm_set1_epi32(0x00ffffff);  // little-endian RGBA: alpha is the top byte
  for (; x + 4 <= covered; x += 4) {
    __m128 v = _mm_loadu_ps(mask.data() + x);
    if (invert) v = _mm_sub_ps(one, v);
    v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), _mm_setzero_ps()), scale);
    const __m128i alpha = _mm_slli_epi32(_mm_cvttps_epi32(v), 24);
    __m128i* p = reinterpret_cast<__m128i*>(rgba + size_t{x} * 4);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), colour), alpha));
  }
#endif
  for (; x < width; ++x) {
    float v = x < mask.size() ? mask[x] : 0.0f;
    if (invert) v = 1.0f - v;
    rgba[size_t{x} * 4 + 3] = unit_to_byte(v);
  }
}

}  // namespace quorv
