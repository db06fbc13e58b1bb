// Segments brought into the 16-bit range of the drawing entries, and the
// figures of a path from its clip lines.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "gfxdrv/map_records.h"
#include "gfxdrv/packet_bytes.h"
#include "kernel/km_packets.h"

namespace {

// Brings line segments into the 16-bit coordinate box and strings them into figures. A segment
// that leaves the box is bent along its border: its ends are clamped, and the points where it
// crosses the border are put between them, so the part inside keeps its direction. The path reader
// rounds each clip line to pixels, passes it through this clipping and appends the points to the
// figure being built.
constexpr int64_t kLow = INT16_MIN, kHigh = INT16_MAX;

struct Pt {
  int64_t x, y;
  bool operator==(const Pt&) const = default;
};

bool Inside(Pt p) { return p.x >= kLow && p.x <= kHigh && p.y >= kLow && p.y <= kHigh; }
CVPOINT Clamped(Pt p) { return {ClampToShort(int32_t(p.x)), ClampToShort(int32_t(p.y))}; }

// a * b / c to the nearest integer, halves away from zero.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
  const int64_t q = a * b;
  const int64_t half = std::llabs(c) / 2;
  return ((q < 0) != (c < 0)) ? (q - half) / c : (q + half) / c;
}

int Sign(int64_t v) { return (v > 0) - (v < 0); }
int64_t Cross(Pt o, Pt a, Pt b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether segments pq and rs meet (touching counts).
bool Meets(Pt p, Pt q, Pt r, Pt s) {
  // Separate bounding boxes are ruled out first, because collinear segments give cross products of
  // 0 and would otherwise count as meeting even when far apart.
  if (std::max(p.x, q.x) < std::min(r.x, s.x) || std::max(r.x, s.x) < std::min(p.x, q.x) ||
      std::max(p.y, q.y) < std::min(r.y, s.y) || std::max(r.y, s.y) < std::min(p.y, q.y))
    return false;
  return Sign(Cross(p, q, r)) * Sign(Cross(p, q, s)) <= 0 && Sign(Cross(r, s, p)) * Sign(Cross(r, s, q)) <= 0;
}

// The crossings of segment ab with the border of the 16-bit box, at most
// two, each once.
int Crossings(Pt a, Pt b, Pt out[2]) {
  int n = 0;
  const auto add = [&](Pt p) {
    // A segment through a corner of the box meets two borders at the same point, which must be
    // kept once.
    for (int i = 0; i < n; ++i)
      if (out[i] == p) return;
    if (n < 2) out[n++] = p;
  };
  // A segment along a border line: the corner-side point at its own place.
  if (a.x == b.x && (a.x == kLow || a.x == kHigh)) {
    if (Meets(a, b, {kLow, kLow}, {kHigh, kLow})) add({a.x, kLow});
    else if (Meets(a, b, {kLow, kHigh}, {kHigh, kHigh})) add({a.x, kHigh});
    return n;
  }
  if (a.y == b.y && (a.y == kLow || a.y == kHigh)) {
    if (Meets(a, b, {kLow, kLow}, {kLow, kHigh})) add({kLow, a.y});
    else if (Meets(a, b, {kHigh, kLow}, {kHigh, kHigh})) add({kHigh, a.y});
    return n;
  }
  // Crossings come out in the order of the borders tested, not along the segment; ClipLineTo16
  // sorts them. From (0, 0) to (40000, 20000) the right border is met at (32767, 16384).
  for (const int64_t border : {kLow, kHigh}) {
    if (a.y != b.y && Meets(a, b, {kLow, border}, {kHigh, border}))
      add({a.x + MulDiv(border - a.y, b.x - a.x, b.y - a.y), border});
    if (a.x != b.x && Meets(a, b, {border, kLow}, {border, kHigh}))
      add({border, a.y + MulDiv(border - a.x, b.y - a.y, b.x - a.x)});
  }
  return n;
}

CVPOINT Short(Pt p) { return {int16_t(p.x), int16_t(p.y)}; }

}  // namespace

uint32_t ClipLineTo16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CVPOINT out[4]) {
  const Pt a{x1, y1}, b{x2, y2};
  const bool in_a = Inside(a), in_b = Inside(b);
  if (in_a && in_b) {
    out[0] = Short(a), out[1] = Short(b);
    return 2;
  }
  Pt c[2];
  const int n = Crossings(a, b, c);
  uint32_t k = 0;
  // The clamped ends are kept even when outside, so the next segment of a figure starts where this
  // one stopped. The segment from (0, 0) to (40000, 20000) gives (0, 0), (32767, 16384), (32767,
  // 20000).
  out[k++] = Clamped(a);
  if (in_a || in_b) {
    if (n > 0) out[k++] = Clamped(c[0]);
  } else {
    // The crossing nearer to a must come first, or the line would double back on itself.
    if (n == 2 && (std::llabs(c[1].x - a.x) < std::llabs(c[0].x - a.x) ||
                   std::llabs(c[1].y - a.y) < std::llabs(c[0].y - a.y)))
      std::swap(c[0], c[1]);
    for (int i = 0; i < n; ++i) out[k++] = Clamped(c[i]);
  }
  out[k++] = Clamped(b);
  return k;
}

bool ClipLinesToFigures(const CLIPLINESLIST& lines, Figures* out) {
  out->points.clear();
  // The last count belongs to the figure being built. A path without lines therefore leaves a
  // single count of 0, which the caller has to skip.
  out->counts.assign(1, 0);
  bool have_previous = false;
  int32_t prev_x = 0, prev_y = 0;
  for (const uint8_t* packet : lines.packets) {
    const uint32_t count = LoadField<uint32_t>(packet + offsetof(KM_CLIPLINES_PACKET, count));
    const uint32_t size = LoadField<uint32_t>(packet + offsetof(KM_CLIPLINES_PACKET, size));
    uint64_t at = sizeof(KM_CLIPLINES_PACKET);
    for (uint32_t i = 0; i < count; ++i) {
      // The record's fixed part must fit before its run count is read; the runs are checked after
      // that. On false, out holds the figures read so far.
      if (at + sizeof(KM_CLIPLINE_RECORD) > size) return false;
      const uint8_t* rec = packet + at;
      const int32_t ax = LoadField<int32_t>(rec), ay = LoadField<int32_t>(rec + 4);
      const int32_t bx = LoadField<int32_t>(rec + 8), by = LoadField<int32_t>(rec + 12);
      const uint32_t runs = LoadField<uint32_t>(rec + offsetof(KM_CLIPLINE_RECORD, runs));
      // The runs are stepped over unread: the whole segment is taken, and clipping is left to the
      // clip rectangles of the drawing call.
      at += sizeof(KM_CLIPLINE_RECORD) + uint64_t{runs} * KM_CLIPLINE_RUN_BYTES;
      if (at > size) return false;
      // Joining is tested on the unrounded coordinates and carries on across packets. Lines A-B,
      // B-C and D-E inside the box give the counts 3 and 2.
      if (out->counts.back() > 0 && have_previous && (ax != prev_x || ay != prev_y)) out->counts.push_back(0);
      CVPOINT pts[4];
      const uint32_t n = ClipLineTo16(FixToInt(ax), FixToInt(ay), FixToInt(bx), FixToInt(by), pts);
      // Within a figure the first point repeats the end of the line before, so it is left out.
      const uint32_t skip = out->counts.back() > 0 ? 1 : 0;
      out->points.insert(out->points.end(), pts + skip, pts + n);
      out->counts.back() += n - skip;
      prev_x = bx, prev_y = by, have_previous = true;
    }
  }
  return true;
}
