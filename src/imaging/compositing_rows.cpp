/*
 * Fills the alpha bytes of RGBA rows from a float mask, and flattens RGBA rows into RGB over a
 * background that changes every 16 pixels. When QUORV_X86 is defined, each function first runs an
 * SSE loop over groups of four pixels. A scalar loop then finishes the row from the same x, or
 * does the whole row when there is no vector loop. The vector steps follow the multiply, clamp and
 * truncate order of compositing_math.hpp.
 */
#include "imaging/compositing_rows.hpp"

#include "imaging/compositing_math.hpp"
#include "imaging/simd.hpp"

namespace quorv {

void put_alpha_row(std::span<const float> mask, bool invert, uint8_t* rgba, uint32_t width) {
  // x is shared by both loops, so the scalar loop resumes where the vector loop stopped.
  uint32_t x = 0;
#ifdef QUORV_X86
  // Multiply, clamp (max(NaN, 0) is 0) and truncate: the steps of unit_to_byte, four at once.
  const uint32_t covered = mask.size() < width ? static_cast<uint32_t>(mask.size()) : width;
  const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f);
  const __m128i colour = _mm_set1_epi32(0x00ffffff);  // little-endian RGBA: alpha is the top byte
  // covered keeps each four-value load inside the mask. With width 10 and a mask of 6 values, the
  // vector loop does pixels 0..3 and the scalar loop does 4..9, where 6..9 read as 0.
  for (; x + 4 <= covered; x += 4) {
    __m128 v = _mm_loadu_ps(mask.data() + x);
    if (invert) v = _mm_sub_ps(one, v);
    v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, scale), _mm_setzero_ps()), scale);
    // Truncation leaves 0..255 in the low byte of each 32-bit lane, and the shift by 24 moves it
    // into the alpha byte.
    const __m128i alpha = _mm_slli_epi32(_mm_cvttps_epi32(v), 24);
    __m128i* p = reinterpret_cast<__m128i*>(rgba + size_t{x} * 4);
    // The AND keeps each pixel's red, green and blue bytes and clears its old alpha before the new
    // one is ORed in.
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(p), colour), alpha));
  }
#endif
  for (; x < width; ++x) {
    // Past the mask the value is 0, which gives alpha 0, or 255 when inverting.
    float v = x < mask.size() ? mask[x] : 0.0f;
    if (invert) v = 1.0f - v;
    rgba[size_t{x} * 4 + 3] = unit_to_byte(v);
  }
}

void blend_row(const uint8_t* rgba, uint32_t width, std::span<const Rgb8> bg, uint8_t* rgb) {
  uint32_t x = 0;
#ifdef QUORV_X86
  // Four pixels at a time, one register per channel. A run of 16 pixels shares its
  // background, so four aligned pixels do too.
  const __m128 one = _mm_set1_ps(1.0f), max = _mm_set1_ps(255.0f), zero = _mm_setzero_ps();
  const __m128i byte = _mm_set1_epi32(0xff);
  auto channel = [&](__m128 fg, __m128 a, __m128 back) {
    const __m128 v = _mm_add_ps(_mm_mul_ps(fg, a), _mm_mul_ps(_mm_sub_ps(one, a), back));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, zero), max));
  };
  for (; x + 4 <= width; x += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + size_t{x} * 4));
    const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(px, byte));
    const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), byte));
    const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), byte));
    // A logical shift of the top byte needs no mask. Dividing by 255 gives the same a as the
    // scalar loop.
    const __m128 a = _mm_div_ps(_mm_cvtepi32_ps(_mm_srli_epi32(px, 24)), max);
    // x is a multiple of 4 here. At x = 12, pixels 12..15 use bg[0]; at x = 16 they use bg[1].
    const Rgb8 back = bg[x / kBackgroundRun];
    const __m128i out =
        _mm_or_si128(_mm_or_si128(channel(r, a, _mm_set1_ps(back.r)),
                                  _mm_slli_epi32(channel(g, a, _mm_set1_ps(back.g)), 8)),
                     _mm_slli_epi32(channel(b, a, _mm_set1_ps(back.b)), 16));
    // Each lane holds R | G << 8 | B << 16. The lanes are spread byte by byte because the RGB
    // output has no fourth byte to store.
    alignas(16) uint32_t packed[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(packed), out);
    for (unsigned i = 0; i < 4; ++i) {
      uint8_t* d = rgb + (size_t{x} + i) * 3;
      d[0] = static_cast<uint8_t>(packed[i]);
      d[1] = static_cast<uint8_t>(packed[i] >> 8);
      d[2] = static_cast<uint8_t>(packed[i] >> 16);
    }
  }
#endif
  for (; x < width; ++x) {
    const uint8_t* s = rgba + size_t{x} * 4;
    const Rgb8 back = bg[x / kBackgroundRun];
    const float a = static_cast<float>(s[3]) / 255.0f;
    uint8_t* d = rgb + size_t{x} * 3;
    d[0] = blend_channel(s[0], back.r, a);
    d[1] = blend_channel(s[1], back.g, a);
    d[2] = blend_channel(s[2], back.b, a);
  }
}

}  // namespace quorv
