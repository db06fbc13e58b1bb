/*
 * Builds paths from figures, flattens their curves and turns them into clip-line records for a
 * driver. FlattenPath and the enumeration share FigureLines, so both cut a curve at the same
 * points. An enumeration starts with PathEnumClipLines, which fills the line list and resets the
 * cursors; repeated ClipEnumPath calls then read and advance that state. The state lives in the
 * Path itself, so a path carries one enumeration at a time.
 */
#include "platform/kgre/path.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/kgre/errors.h"

namespace kgre {
namespace {

static_assert(std::endian::native == std::endian::little, "clip-line records are written little-endian");

constexpr uint32_t kRecordHead = 24;  // A, B, style state, run count
constexpr uint32_t kRunBytes = 8;
constexpr int kCurveSteps = 16;
constexpr int64_t kMaxLinePixels = 1 << 20;

void Put32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// Rounds 28.4 to the nearest pixel, halves upwards: 23 gives 1 and 24, which is 1.5 pixels, gives
// 2.
int32_t Pixel(int32_t fix) { return (fix + 8) >> 4; }

// Rounded a / b for b > 0.
int64_t DivRound(int64_t a, int64_t b) { return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b); }

PointFix CurvePoint(PointFix p0, const PathSegment& s, int step) {
  double t = double(step) / kCurveSteps, u = 1 - t;
  double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {int32_t(a * p0.x + b * s.p[0].x + c * s.p[1].x + d * s.p[2].x + 0.5),
          int32_t(a * p0.y + b * s.p[0].y + c * s.p[1].y + d * s.p[2].y + 0.5)};
}

bool Same(PointFix a, PointFix b) { return a.x == b.x && a.y == b.y; }

// The figure as straight lines, curves flattened.
void FigureLines(const Figure& f, std::vector<Path::Line>* out) {
  PointFix cur = f.start;
  for (const PathSegment& s : f.segments) {
    if (!s.curve) {
      out->push_back({cur, s.p[0]});
      cur = s.p[0];
      continue;
    }
    const PointFix from = cur;
    for (int i = 1; i <= kCurveSteps; ++i) {
      // The last step takes the end point as stored, so rounding leaves no gap before the next
      // segment.
      PointFix next = i == kCurveSteps ? s.p[2] : CurvePoint(from, s, i);
      out->push_back({cur, next});
      cur = next;
    }
  }
  if (f.closed && !Same(cur, f.start)) out->push_back({cur, f.start});
}

// Start/stop pairs of the pixels along the line that the clip lets through.
void LineRuns(const Path::Line& l, const Clip* clip, std::vector<int32_t>* runs) {
  runs->clear();
  int32_t ax = Pixel(l.a.x), ay = Pixel(l.a.y);
  int64_t dx = int64_t(Pixel(l.b.x)) - ax, dy = int64_t(Pixel(l.b.y)) - ay;
  // One pixel per step on the longer axis, both ends included; the cap bounds the walk for very
  // long lines.
  int64_t n = std::min<int64_t>(std::max(std::llabs(dx), std::llabs(dy)) + 1, kMaxLinePixels);
  int32_t start = -1;
  for (int64_t i = 0; i < n; ++i) {
    // From pixel (0,0) to (4,2) n is 5 and y runs 0, 1, 1, 2, 2. A line within one pixel has n = 1
    // and must skip the division by n - 1.
    int32_t x = ax + int32_t(n > 1 ? DivRound(dx * i, n - 1) : 0);
    int32_t y = ay + int32_t(n > 1 ? DivRound(dy * i, n - 1) : 0);
    bool in = ClipContains(clip, x, y);
    if (in && start < 0) start = int32_t(i);
    if (!in && start >= 0) {
      runs->push_back(start);
      // Stops are inclusive: pixels 2, 3 and 4 let through and 5 refused give the pair 2, 4.
      runs->push_back(int32_t(i - 1));
      start = -1;
    }
  }
  if (start >= 0) {
    runs->push_back(start);
    runs->push_back(int32_t(n - 1));
  }
}

}  // namespace

Path MakePath(std::vector<Figure> figures) {
  Path p;
  for (const Figure& f : figures) {
    PointFix cur = f.start;
    for (const PathSegment& s : f.segments) {
      if (s.curve) p.flags |= kPathBeziers;
      cur = s.curve ? s.p[2] : s.p[0];
    }
    // Uses the same closing test as FigureLines. A closed triangle of two segments counts 3; one
    // that already ends at its start gets no extra line.
    p.curves += uint32_t(f.segments.size()) + (f.closed && !Same(cur, f.start) ? 1 : 0);
  }
  p.figures = std::move(figures);
  return p;
}

Figure PolygonFigure(const std::vector<Point>& pixels, bool closed) {
  Figure f;
  f.closed = closed;
  if (pixels.empty()) return f;
  f.start = {ToFix(pixels[0].x), ToFix(pixels[0].y)};
  for (size_t i = 1; i < pixels.size(); ++i) {
    PathSegment s;
    s.p[0] = {ToFix(pixels[i].x), ToFix(pixels[i].y)};
    f.segments.push_back(s);
  }
  return f;
}

Path FlattenPath(const Path& path) {
  std::vector<Figure> figures;
  for (const Figure& f : path.figures) {
    std::vector<Path::Line> lines;
    Figure open = f;
    // The closing line stays implied by flat.closed instead of becoming a segment of its own.
    open.closed = false;
    FigureLines(open, &lines);
    Figure flat;
    flat.start = f.start;
    flat.closed = f.closed;
    for (const Path::Line& l : lines) {
      PathSegment s;
      s.p[0] = l.b;
      flat.segments.push_back(s);
    }
    figures.push_back(std::move(flat));
  }
  // MakePath works out flags and count anew: the Bezier flag is gone and one curve now counts as
  // 16 lines.
  return MakePath(std::move(figures));
}

void PathEnumClipLines(Path* path, const Clip* clip, const Surface* /*surface*/, const LineAttrs* attrs) {
  EngineCall("PathEnumClipLines");
  path->lines.clear();
  for (const Figure& f : path->figures) FigureLines(f, &path->lines);
  path->line_cursor = 0;
  path->run_cursor = 0;
  path->runs_ready = false;
  // The pointer is kept, not a copy, so the clip must live until the last ClipEnumPath call.
  path->enum_clip = clip;
  path->styled = attrs && attrs->style_count > 0;
  path->style_state = attrs ? attrs->style_state : 0;
}

BOOL ClipEnumPath(Clip* /*clip*/, Path* path, uint32_t room, void* record, uint32_t* written) {
  EngineCall("ClipEnumPath");
  *written = 0;
  if (path->line_cursor >= path->lines.size()) return kFalse;
  const Path::Line& l = path->lines[path->line_cursor];
  // Runs are worked out once per line and kept, so a line split over several records goes on at
  // run_cursor.
  if (!path->runs_ready) {
    LineRuns(l, path->enum_clip, &path->runs);
    path->run_cursor = 0;
    path->runs_ready = true;
  }
  size_t left = (path->runs.size() - path->run_cursor) / 2;
  // Too little room returns TRUE with nothing written and the cursors unmoved, so the same line
  // can be asked for again. A wholly clipped line needs just the head and yields a record with no
  // runs.
  if (room < kRecordHead + (left ? kRunBytes : 0)) return kTrue;
  // Only whole runs fit: room 44 leaves 20 bytes, so 2 runs go out and 40 bytes are written.
  size_t c = std::min<size_t>(left, (room - kRecordHead) / kRunBytes);
  auto* out = static_cast<uint8_t*>(record);
  Put32(out, l.a.x);
  Put32(out + 4, l.a.y);
  Put32(out + 8, l.b.x);
  Put32(out + 12, l.b.y);
  Put32(out + 16, int32_t(path->style_state));
  Put32(out + 20, int32_t(c));
  std::memcpy(out + kRecordHead, path->runs.data() + path->run_cursor, c * kRunBytes);
  *written = uint32_t(kRecordHead + c * kRunBytes);
  path->run_cursor += 2 * c;
  if (path->run_cursor >= path->runs.size()) {
    // The style moves on when the line is finished, so all records of a split line carry the same
    // state. It grows by the steps between pixels, 4 for (0,0) to (4,2), as the next line starts
    // on the shared end pixel.
    if (path->styled) {
      int64_t dx = std::llabs(int64_t(Pixel(l.b.x)) - Pixel(l.a.x));
      int64_t dy = std::llabs(int64_t(Pixel(l.b.y)) - Pixel(l.a.y));
      path->style_state += uint32_t(std::max(dx, dy));
    }
    ++path->line_cursor;
    path->runs_ready = false;
  }
  return path->line_cursor < path->lines.size() ? kTrue : kFalse;
}

}  // namespace kgre
