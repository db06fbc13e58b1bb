/*
 * Builds clip regions and hands their rectangles to a driver in batches. ClipEnumStart rewinds the
 * cursor and sets the limit, both kept in the clip itself, and repeated ClipEnum calls advance
 * that cursor; one clip therefore supports one enumeration at a time.
 */
#include "platform/kgre/clip.h"

#include <algorithm>
#include <cstring>

#include "platform/kgre/errors.h"

namespace kgre {

Clip TrivialClip(Rect bounds) {
  Clip c;
  c.unique_id = NextUniqueId();
  c.bounds = bounds;
  c.complexity = kClipTrivial;
  return c;
}

Clip RectClip(Rect r) {
  Clip c = TrivialClip(r);
  c.complexity = kClipRect;
  return c;
}

Clip ComplexClip(std::vector<Rect> rects) {
  Clip c;
  c.unique_id = NextUniqueId();
  c.complexity = kClipComplex;
  // Without rectangles the bounds stay zero and ClipContains finds no pixel inside.
  if (!rects.empty()) {
    c.bounds = rects.front();
    for (const Rect& r : rects) {
      c.bounds.left = std::min(c.bounds.left, r.left);
      c.bounds.top = std::min(c.bounds.top, r.top);
      c.bounds.right = std::max(c.bounds.right, r.right);
      c.bounds.bottom = std::max(c.bounds.bottom, r.bottom);
    }
  }
  c.rects = std::move(rects);
  return c;
}

uint32_t ClipEnumStart(Clip* clip, BOOL /*all*/, uint32_t /*type*/, uint32_t /*direction*/, uint32_t limit) {
  EngineCall("ClipEnumStart");
  clip->cursor = 0;
  clip->enum_limit = limit;
  size_t n = clip->complexity == kClipComplex ? clip->rects.size() : 1;
  return n > limit ? 0xFFFFFFFFu : uint32_t(n);
}

BOOL ClipEnum(Clip* clip, uint32_t bytes, void* area) {
  EngineCall("ClipEnum");
  if (bytes < sizeof(uint32_t)) return kFalse;
  const Rect* all = clip->complexity == kClipComplex ? clip->rects.data() : &clip->bounds;
  size_t total = clip->complexity == kClipComplex ? clip->rects.size() : 1;
  // The limit is 0 until ClipEnumStart sets it, so enumerating without a start yields no
  // rectangles.
  total = std::min<size_t>(total, clip->enum_limit);
  // The count takes 4 bytes and each rectangle 16: 36 bytes hold (36 - 4) / 16 = 2. Five
  // rectangles then arrive as 2, 2 and 1, the last with kFalse. Below 20 bytes the cursor cannot
  // advance.
  size_t room = (bytes - sizeof(uint32_t)) / sizeof(Rect);
  size_t n = std::min(room, total - std::min(total, clip->cursor));
  auto* out = static_cast<uint8_t*>(area);
  uint32_t count = uint32_t(n);
  std::memcpy(out, &count, sizeof count);
  std::memcpy(out + sizeof count, all + clip->cursor, n * sizeof(Rect));
  clip->cursor += n;
  return clip->cursor < total ? kTrue : kFalse;
}

bool ClipContains(const Clip* clip, int32_t x, int32_t y) {
  // Right and bottom edges are outside: a rectangle from 0 to 10 holds x = 9 but not 10.
  auto in = [x, y](const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
  if (!clip || clip->complexity == kClipTrivial) return true;
  if (clip->complexity != kClipComplex) return in(clip->bounds);
  return std::any_of(clip->rects.begin(), clip->rects.end(), in);
}

}  // namespace kgre
