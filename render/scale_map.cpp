/*
 * Maps positions between a source and a destination extent in integers, by splitting larger /
 * smaller into a quotient and a remainder so that no rounding error builds up along the rows.
 * ClipStretchRect is independent of the class and works on whole rectangles.
 */
#include "render/scale_map.h"

#include <algorithm>

ScaleMap::ScaleMap(int32_t s0, int32_t source_extent, int32_t d0, int32_t dest_extent)
    : s0_(s0), d0_(d0), enlarging_(dest_extent > source_extent) {
  const int32_t larger = std::max(source_extent, dest_extent), smaller = std::max(1, std::min(source_extent, dest_extent));
  q_ = larger / smaller;
  r_ = larger % smaller;
  m_ = smaller;
}

int32_t ScaleMap::Unscale(int32_t e) const {
  const int64_t f = (int64_t{m_} * e) / (int64_t{q_} * m_ + r_);
  const int32_t f32 = static_cast<int32_t>(f);
  // The division can land one short. For 3 onto 10 (q 3, r 1, m 3), e = 6 gives 18 / 10 = 1, but
  // Scale(2) is 6, so the answer is 2.
  return Scale(f32 + 1) <= e ? f32 + 1 : f32;
}

bool ClipStretchRect(CVRECT* d, CVRECT* s, const CVRECT& clip) {
  const int32_t dw = d->right - d->left, dh = d->bottom - d->top;
  const int32_t sw = s->right - s->left, sh = s->bottom - s->top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return false;
  CVRECT nd = *d, ns = *s;
  if (clip.left > d->left) {
    nd.left = clip.left;
    // The moved part is rounded towards zero, so the source keeps a partly covered pixel: 25 of
    // 100 cut from a source of 50 moves it by 12, not 12.5.
    ns.left = static_cast<int16_t>(s->left + int64_t{clip.left - d->left} * sw / dw);
  }
  if (clip.top > d->top) {
    nd.top = clip.top;
    ns.top = static_cast<int16_t>(s->top + int64_t{clip.top - d->top} * sh / dh);
  }
  if (clip.right < d->right) {
    nd.right = clip.right;
    ns.right = static_cast<int16_t>(s->right - int64_t{d->right - clip.right} * sw / dw);
  }
  if (clip.bottom < d->bottom) {
    nd.bottom = clip.bottom;
    ns.bottom = static_cast<int16_t>(s->bottom - int64_t{d->bottom - clip.bottom} * sh / dh);
  }
  if (nd.left >= nd.right || nd.top >= nd.bottom || ns.left >= ns.right || ns.top >= ns.bottom) return false;
  *d = nd;
  *s = ns;
  return true;
}
