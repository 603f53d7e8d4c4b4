#include "imaging/resample_kernels.hpp"

#include <algorithm>
#include <limits>

#include "imaging/simd.hpp"

namespace quorv {
namespace {

// The per-sample arithmetic every vector path reproduces lane by lane.
template <class T>
void vertical_plain(const T* const* rows, const float* w, uint32_t taps, size_t begin, size_t n,
                    float* acc) {
  for (size_t i = begin; i < n; ++i)
    acc[i] = 0.0f;
  for (uint32_t k = 0; k < taps; ++k) {
    const T* row = rows[k];
    const float wk = w[k];
    for (size_t i = begin; i < n; ++i)
      acc[i] += wk * static_cast<float>(row[i]);
  }
}

#ifdef QUORV_X86

inline __m128 low_u16s_to_floats(__m128i v16) {
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v16, _mm_setzero_si128()));
}
inline __m128 high_u16s_to_floats(__m128i v16) {
  return _mm_cvtepi32_ps(_mm_unpackhi_epi16(v16, _mm_setzero_si128()));
}

// 16 samples per step, four accumulators of four lanes.
template <class T>
size_t vertical_sse2(const T* const* rows, const float* w, uint32_t taps, size_t n, float* acc) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (uint32_t k = 0; k < taps; ++k) {
      const __m128 wk = _mm_set1_ps(w[k]);
      __m128 x0, x1, x2, x3;
      if constexpr (sizeof(T) == 1) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
        const __m128i lo = _mm_unpacklo_epi8(v, _mm_setzero_si128());
        const __m128i hi = _mm_unpackhi_epi8(v, _mm_setzero_si128());
        x0 = low_u16s_to_floats(lo), x1 = high_u16s_to_floats(lo), x2 = low_u16s_to_floats(hi),
        x3 = high_u16s_to_floats(hi);
      } else {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i + 8));
        x0 = low_u16s_to_floats(lo), x1 = high_u16s_to_floats(lo), x2 = low_u16s_to_floats(hi),
        x3 = high_u16s_to_floats(hi);
      }
      a0 = _mm_add_ps(a0, _mm_mul_ps(wk, x0));
      a1 = _mm_add_ps(a1, _mm_mul_ps(wk, x1));
      a2 = _mm_add_ps(a2, _mm_mul_ps(wk, x2));
      a3 = _mm_add_ps(a3, _mm_mul_ps(wk, x3));
    }
    _mm_storeu_ps(acc + i, a0);
    _mm_storeu_ps(acc + i + 4, a1);
    _mm_storeu_ps(acc + i + 8, a2);
    _mm_storeu_ps(acc + i + 12, a3);
  }
  return i;
}

template <class T>
__attribute__((target("avx2"))) inline __m256 load8_avx2(const T* p) {
  if constexpr (sizeof(T) == 1) {
    return _mm256_cvtepi32_ps(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  } else {
    return _mm256_cvtepi32_ps(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
  }
}

// 32 samples per step, four accumulators of eight lanes. No FMA: it would round differently
// from the other paths.
template <class T>
__attribute__((target("avx2"))) size_t vertical_avx2(const T* const* rows, const float* w,
                                                     uint32_t taps, size_t n, float* acc) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (uint32_t k = 0; k < taps; ++k) {
      const __m256 wk = _mm256_set1_ps(w[k]);
      const T* p = rows[k] + i;
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(wk, load8_avx2(p)));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(wk, load8_avx2(p + 8)));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(wk, load8_avx2(p + 16)));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(wk, load8_avx2(p + 24)));
    }
    _mm256_storeu_ps(acc + i, a0);
    _mm256_storeu_ps(acc + i + 8, a1);
    _mm256_storeu_ps(acc + i + 16, a2);
    _mm256_storeu_ps(acc + i + 24, a3);
  }
  return i;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

#endif  // QUORV_X86

template <class T>
void vertical(const T* const* rows, const float* w, uint32_t taps, size_t n, float* acc) {
  size_t done = 0;
#ifdef QUORV_X86
  done = has_avx2() ? vertical_avx2(rows, w, taps, n, acc) : vertical_sse2(rows, w, taps, n, acc);
#endif
  vertical_plain(rows, w, taps, done, n, acc);
}

#ifdef QUORV_X86
// Four sums clamped to the sample range (NaN to 0) and rounded half away from zero, without
// branches, whose outcome would be a coin toss per sample. The fraction left after truncation
// is exact (value and whole share a binade), so comparing it with 0.5 decides the rounding.
template <class T>
__m128i quantise4(__m128 v) {
  const __m128 max = _mm_set1_ps(static_cast<float>(std::numeric_limits<T>::max()));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), max);  // max(NaN, 0) is 0
  const __m128i whole = _mm_cvttps_epi32(v);
  const __m128 frac = _mm_sub_ps(v, _mm_cvtepi32_ps(whole));
  return _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(frac, _mm_set1_ps(0.5f))));
}

template <class T>
T quantise(float v) {
  return static_cast<T>(_mm_cvtsi128_si32(quantise4<T>(_mm_set_ss(v))));
}
#else
template <class T>
T quantise(float v) {
  constexpr float kMax = static_cast<float>(std::numeric_limits<T>::max());
  v = v > 0.0f ? v : 0.0f;  // also maps NaN to 0
  v = v < kMax ? v : kMax;
  const uint32_t whole = static_cast<uint32_t>(v);
  return static_cast<T>(whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}
#endif

// One pixel: all its channels in one register where there are three or four (an RGB load
// takes one float of the next pixel into the unused lane).
template <class T, unsigned C>
void horizontal_pixel(const float* p, const float* w, uint32_t taps, T* out) {
#ifdef QUORV_X86
  if constexpr (C >= 3) {
    __m128 s = _mm_setzero_ps();
    for (uint32_t k = 0; k < taps; ++k)
      s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p + size_t{k} * C)));
    alignas(16) int32_t r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), quantise4<T>(s));
    for (unsigned c = 0; c < C; ++c)
      out[c] = static_cast<T>(r[c]);
    return;
  }
#endif
  float s[C] = {};
  for (uint32_t k = 0; k < taps; ++k)
    for (unsigned c = 0; c < C; ++c)
      s[c] += w[k] * p[size_t{k} * C + c];
  for (unsigned c = 0; c < C; ++c)
    out[c] = quantise<T>(s[c]);
}

// Four pixels at a time, so that four chains of additions overlap instead of each add waiting
// for the one before. All four run to the longest of their runs; the extra terms have weight
// 0 and leave a sum as it is, so every pixel gets the bytes horizontal_pixel would give.
template <class T, unsigned C>
void horizontal_group(const float* const* p, const float* const* w, uint32_t taps, T* out) {
#ifdef QUORV_X86
  if constexpr (C >= 3) {
    __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    for (uint32_t k = 0; k < taps; ++k) {
      const size_t i = size_t{k} * C;
      s0 = _mm_add_ps(s0, _mm_mul_ps(_mm_set1_ps(w[0][k]), _mm_loadu_ps(p[0] + i)));
      s1 = _mm_add_ps(s1, _mm_mul_ps(_mm_set1_ps(w[1][k]), _mm_loadu_ps(p[1] + i)));
      s2 = _mm_add_ps(s2, _mm_mul_ps(_mm_set1_ps(w[2][k]), _mm_loadu_ps(p[2] + i)));
      s3 = _mm_add_ps(s3, _mm_mul_ps(_mm_set1_ps(w[3][k]), _mm_loadu_ps(p[3] + i)));
    }
    alignas(16) int32_t r[4][4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r[0]), quantise4<T>(s0));
    _mm_store_si128(reinterpret_cast<__m128i*>(r[1]), quantise4<T>(s1));
    _mm_store_si128(reinterpret_cast<__m128i*>(r[2]), quantise4<T>(s2));
    _mm_store_si128(reinterpret_cast<__m128i*>(r[3]), quantise4<T>(s3));
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned c = 0; c < C; ++c)
        out[g * C + c] = static_cast<T>(r[g][c]);
    return;
  }
#endif
  float s[4][C] = {};
  for (uint32_t k = 0; k < taps; ++k)
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned c = 0; c < C; ++c)
        s[g][c] += w[g][k] * p[g][size_t{k} * C + c];
  for (unsigned g = 0; g < 4; ++g)
    for (unsigned c = 0; c < C; ++c)
      out[g * C + c] = quantise<T>(s[g][c]);
}

template <class T, unsigned C>
void horizontal(const float* acc, const AxisWeights& wx, T* out) {
  const uint32_t out_w = static_cast<uint32_t>(wx.count.size());
  uint32_t x = 0;
  for (; x + 4 <= out_w; x += 4) {
    const float* p[4];
    const float* w[4];
    uint32_t taps = 0;
    for (uint32_t g = 0; g < 4; ++g) {
      p[g] = acc + size_t{wx.first[x + g]} * C;
      w[g] = wx.of(x + g);
      taps = std::max(taps, wx.count[x + g]);
    }
    horizontal_group<T, C>(p, w, taps, out + size_t{x} * C);
  }
  for (; x < out_w; ++x)
    horizontal_pixel<T, C>(acc + size_t{wx.first[x]} * C, wx.of(x), wx.count[x],
                           out + size_t{x} * C);
}

template <class T>
void horizontal_any(const float* acc, const AxisWeights& wx, unsigned channels, T* out) {
  switch (channels) {
    case 1:
      return horizontal<T, 1>(acc, wx, out);
    case 2:
      return horizontal<T, 2>(acc, wx, out);
    case 3:
      return horizontal<T, 3>(acc, wx, out);
    default:
      return horizontal<T, 4>(acc, wx, out);
  }
}

}  // namespace

void vertical_pass(const uint8_t* const* rows, const float* w, uint32_t taps, size_t n,
                   float* acc) {
  vertical(rows, w, taps, n, acc);
}

void vertical_pass(const uint16_t* const* rows, const float* w, uint32_t taps, size_t n,
                   float* acc) {
  vertical(rows, w, taps, n, acc);
}

// Pixels of a group read up to the longest run of the group past their own start, and a
// 4-lane RGB load one float further.
size_t horizontal_padding(const AxisWeights& wx, unsigned channels) {
  return (size_t{wx.stride} + 1) * channels;
}

void horizontal_pass(const float* acc, const AxisWeights& wx, unsigned channels, uint8_t* out) {
  horizontal_any(acc, wx, channels, out);
}

void horizontal_pass(const float* acc, const AxisWeights& wx, unsigned channels, uint16_t* out) {
  horizontal_any(acc, wx, channels, out);
}

}  // namespace quorv
