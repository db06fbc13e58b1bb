// The interior of a path as rectangles: what the engine paints when a
// driver refuses a fill.
#include <algorithm>
#include <cmath>

#include "platform/kgre/player.h"

namespace kgre {
namespace {

// A side of a figure in pixels, with dir +1 when y grows along it and -1 when it shrinks.
struct Edge {
  double x0, y0, x1, y1;
  int dir;
};

std::vector<Edge> Edges(const Path& path) {
  std::vector<Edge> edges;
  for (const Figure& f : path.figures) {
    PointFix cur = f.start;
    auto add = [&](PointFix to) {
      // Horizontal sides are dropped because they cross no row centre and would make the crossing
      // formula divide by zero.
      if (to.y != cur.y)
        edges.push_back({cur.x / 16.0, cur.y / 16.0, to.x / 16.0, to.y / 16.0, to.y > cur.y ? 1 : -1});
      cur = to;
    };
    // A curve counts as the chord to its end point, so callers flatten the path first.
    for (const PathSegment& s : f.segments) add(s.curve ? s.p[2] : s.p[0]);
    add(f.start);  // fills close every figure
  }
  return edges;
}

// The clip's rectangles; one unbounded rectangle for no clip or a trivial one.
std::vector<Rect> ClipRects(const Clip* clip) {
  if (!clip || clip->complexity == kClipTrivial) return {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
  if (clip->complexity == kClipComplex) return clip->rects;
  return {clip->bounds};
}

}  // namespace

std::vector<Rect> PathInterior(const Path& path, uint32_t options, const Clip* clip) {
  std::vector<Edge> edges = Edges(path);
  // Without edges top and bottom would stay infinite and could not be cast to a row.
  if (edges.empty()) return {};
  double top = INFINITY, bottom = -INFINITY;
  for (const Edge& e : edges) {
    top = std::min({top, e.y0, e.y1});
    bottom = std::max({bottom, e.y0, e.y1});
  }
  const bool winding = (options & kFillWinding) != 0;
  std::vector<Rect> spans;  // one row each, merged downwards below
  std::vector<std::pair<double, int>> hits;
  for (int32_t y = int32_t(std::floor(top)); y < int32_t(std::ceil(bottom)); ++y) {
    double cy = y + 0.5;
    hits.clear();
    for (const Edge& e : edges) {
      double lo = std::min(e.y0, e.y1), hi = std::max(e.y0, e.y1);
      // The half-open test counts a vertex shared by two edges once: at cy 2.5 an edge from 0 to
      // 2.5 misses and one from 2.5 to 5 hits.
      if (cy < lo || cy >= hi) continue;
      hits.push_back({e.x0 + (cy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
    }
    std::sort(hits.begin(), hits.end());
    int inside = 0;
    for (size_t i = 0; i + 1 < hits.size(); ++i) {
      // Two nested squares of the same direction give 1, 2, 1 under winding, a solid area, but 1,
      // 0, 1 under alternate, a hole.
      inside = winding ? inside + hits[i].second : inside ^ 1;
      if (inside == 0) continue;
      // A pixel belongs to the span when its centre lies in it: crossings 1.5 and 4.0 give x0 = 1
      // and x1 = 4, pixels 1 to 3.
      int32_t x0 = int32_t(std::ceil(hits[i].first - 0.5)), x1 = int32_t(std::ceil(hits[i + 1].first - 0.5));
      if (x1 > x0) spans.push_back({x0, y, x1, y + 1});
    }
  }
  // Rows whose spans repeat the row above extend it.
  std::vector<Rect> merged;
  // Spans come in row order, so a rectangle whose bottom equals this top ended on the row directly
  // above.
  for (const Rect& s : spans) {
    auto same = std::find_if(merged.begin(), merged.end(), [&](const Rect& m) {
      return m.left == s.left && m.right == s.right && m.bottom == s.top;
    });
    if (same != merged.end())
      same->bottom = s.bottom;
    else
      merged.push_back(s);
  }
  std::vector<Rect> out;
  for (const Rect& m : merged)
    for (const Rect& c : ClipRects(clip)) {
      Rect r{std::max(m.left, c.left), std::max(m.top, c.top), std::min(m.right, c.right),
             std::min(m.bottom, c.bottom)};
      if (r.left < r.right && r.top < r.bottom) out.push_back(r);
    }
  return out;
}

}  // namespace kgre
