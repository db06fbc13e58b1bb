#pragma once
#include <cstdint>

// A rectangle of 16-bit coordinates, right and bottom exclusive, as the
// Win16-style drawing entries take it.
struct RECT16 {
  int16_t left, top, right, bottom;
};

// Non-zero when the rectangle holds no pixel: right <= left or
// bottom <= top.
inline int32_t IsRect16Empty(const RECT16& r) { return (r.right <= r.left || r.bottom <= r.top) ? 1 : 0; }

inline RECT16& SetRect16Empty(RECT16& r) {
  r = RECT16{0, 0, 0, 0};
  return r;
}
