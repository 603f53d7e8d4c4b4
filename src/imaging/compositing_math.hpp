// The per-pixel arithmetic shared by the compositing operations, in the exact single-precision
// order that decides their last bit.
//
// Threads: any; pure functions.
#pragma once

#include <cstdint>

namespace quorv {

// v clamped to 0..255 and truncated toward zero; NaN gives 0.
inline uint8_t float_to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// A fraction of 1 as a byte: v x 255, clamped and truncated.
inline uint8_t unit_to_byte(float v) {
  return float_to_byte(v * 255.0f);
}

// fg x a + (1 - a) x bg.
inline uint8_t blend_channel(uint8_t fg, uint8_t bg, float a) {
  return float_to_byte(static_cast<float>(fg) * a + (1.0f - a) * static_cast<float>(bg));
}

// Source-over of the 8-bit RGBA pixel s onto d: alpha a + b - a x b, colour
// (p x a + q x b x (1 - a)) / alpha, every fraction a byte / 255 and every result x 255
// truncated. Alpha 0 leaves d alone; alpha 255 replaces it.
inline void source_over(const uint8_t* s, uint8_t* d) {
  if (s[3] == 0) return;
  if (s[3] == 255) {
    d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    return;
  }
  const float a = static_cast<float>(s[3]) / 255.0f;
  const float b = static_cast<float>(d[3]) / 255.0f;
  const float alpha = a + b - a * b;
  for (int c = 0; c < 3; ++c) {
    const float p = static_cast<float>(s[c]) / 255.0f;
    const float q = static_cast<float>(d[c]) / 255.0f;
    d[c] = unit_to_byte((p * a + q * b * (1.0f - a)) / alpha);
  }
  d[3] = unit_to_byte(alpha);
}

}  // namespace quorv
