/*
 * Fills polygons by sweeping down the rows over a table of edges, one for each run of segments
 * that keeps its vertical direction. FillPolygon builds and sorts the table, keeps a list of the
 * edges crossing the current row, and pairs their columns into spans for the sink of that row's
 * band. AdvanceTo and InitSegment put an edge on its segment, and StepRow moves it one row with
 * integer error terms. The lists hold indexes into the table, so its order must not change once
 * the sweep starts.
 */
#include "render/fill_polygon.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "render/band_sink.h"
#include "render/page_recorder.h"

namespace {

// One monotone chain, walked from its top vertex down segment by segment.
struct Edge {
  int32_t column = 0;
  int32_t errorAdd = 0;  // twice the minor delta
  bool yMajor = false;
  int32_t error = 0;
  int32_t errorSub = 0;  // twice minor minus twice major
  int32_t step = 0;      // -1, 0, 1; kNoStep for a segment of one pixel
  int32_t vertex = 0;    // the current segment's start vertex
  int32_t last = 0;      // the chain's bottom vertex
  int32_t walk = 1;      // +1: the chain runs down in vertex order, -1: up
  int32_t top = 0, bottom = 0;
  int32_t segmentEnd = 0;  // row where the current segment ends
  int direction = 1;       // 1 down in vertex order, 2 up
  // Cleared for an edge with fill on both sides: it bounds no span, but still steps and counts.
  bool active = true;
};

constexpr int32_t kNoStep = 1000;

int Sign(int32_t v) { return (v > 0) - (v < 0); }

// Calls f(first vertex, last vertex, direction) for each chain of the list.
template <typename F>
void ForEachChain(const CVPOINT* p, uint16_t count, F f) {
  if (count < 2) return;
  int start = 0, direction = 0;
  for (int i = 0; i + 1 < count; ++i) {
    const int d = Sign(p[i + 1].y - p[i].y);
    // A flat segment stays in the chain before the turn: rows 0, 5, 5, 2 give two chains, vertices
    // 0 to 2 and 2 to 3.
    if (d == 0) continue;
    if (direction == 0) {
      direction = d;
    } else if (d != direction) {
      f(start, i, direction);
      start = i;
      direction = d;
    }
  }
  f(start, count - 1, direction);
}

// Relies on b never lying above a, which holds because chains are walked from their top vertex; so
// dy needs no abs.
void InitSegment(Edge& e, const CVPOINT* p) {
  const CVPOINT a = p[e.vertex], b = p[e.vertex + e.walk];
  const int32_t dx = b.x - a.x, dy = b.y - a.y;
  const int32_t major = std::max(std::abs(dx), dy), minor = std::min(std::abs(dx), dy);
  e.column = a.x;
  e.yMajor = dy >= std::abs(dx);
  e.errorAdd = 2 * minor;
  e.errorSub = 2 * minor - 2 * major;
  // In steep segments the extra 1 settles exact halves to the right, whichever way they lean:
  // (0,0)-(1,2) and (1,0)-(0,2) both have column 1 on row 1.
  e.error = 2 * minor - major + ((dx >= 0 || !e.yMajor) ? 1 : 0);
  e.step = (std::abs(dx) <= 1 && std::abs(dy) <= 1) ? kNoStep : Sign(dx);
  e.segmentEnd = b.y;
}

void StepRow(Edge& e) {
  if (e.step == kNoStep) return;
  if (e.yMajor) {
    if (e.error >= 1) {
      e.column += e.step;
      e.error += e.errorSub;
    } else {
      e.error += e.errorAdd;
    }
    return;
  }
  // A shallow segment moves several columns per row. From (0,0) to (6,2) the error starts at -1;
  // this step gives column 1 and -9, then three additions of 4 give column 4 and 3.
  e.column += e.step;
  e.error += e.errorSub;
  for (int guard = 0; e.error < 1 && e.errorAdd > 0 && guard < 0x10000; ++guard) {
    e.error += e.errorAdd;
    e.column += e.step;
  }
}

// Moves the edge past every segment that ends at or above row; false when
// its chain ends there.
bool AdvanceTo(Edge& e, const CVPOINT* p, int32_t row) {
  while (e.segmentEnd <= row) {
    if (e.vertex + e.walk == e.last) return false;
    e.vertex += e.walk;
    InitSegment(e, p);
  }
  return true;
}

}  // namespace

uint32_t CountEdgeChains(const CVPOINT* points, uint16_t count) {
  uint32_t chains = 0;
  ForEachChain(points, count, [&](int, int, int) { ++chains; });
  return chains;
}

int FillPolygon(PageRecorder& recorder, const CVPOINT* points, const std::vector<PolygonRun>& polygons,
                const CVRECT& clip, bool winding, uint8_t rop, uint32_t brush, const DrawColours& colours) {
  uint32_t chains = 0;
  for (const PolygonRun& poly : polygons) chains += CountEdgeChains(points + poly.first, poly.count);
  // With 30 bytes an edge and one spare, 2183 chains need 65520 bytes and pass; 2184 need 65550
  // and are refused.
  if (kEdgeBytes * (uint64_t{chains} + 1) >= kEdgeTableLimit) return -1;
  std::vector<Edge> edges;
  std::vector<int> active, crossings;
  try {
    // The chain count is an upper bound for all three lists, so no push_back below has to allocate
    // outside this try.
    edges.reserve(chains);
    active.reserve(chains);
    crossings.reserve(chains);
  } catch (const std::bad_alloc&) {
    return 0;
  }

  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (const PolygonRun& poly : polygons)
    for (uint32_t i = 0; i < poly.count; ++i) {
      top = std::min<int32_t>(top, points[poly.first + i].y);
      bottom = std::max<int32_t>(bottom, points[poly.first + i].y);
    }
  // Only the bottom is cut. Rows above the clip box are still walked, without spans, because the
  // edges must be stepped to reach their columns.
  bottom = std::min<int32_t>(bottom, clip.bottom);

  for (const PolygonRun& poly : polygons) {
    const CVPOINT* p = points + poly.first;
    ForEachChain(p, poly.count, [&](int a, int b, int direction) {
      if (direction == 0) return;  // all on one row: it never crosses a row
      Edge e;
      e.direction = direction > 0 ? 1 : 2;
      e.walk = direction > 0 ? 1 : -1;
      e.vertex = static_cast<int32_t>(poly.first) + (direction > 0 ? a : b);
      e.last = static_cast<int32_t>(poly.first) + (direction > 0 ? b : a);
      e.top = points[e.vertex].y;
      e.bottom = points[e.last].y;
      InitSegment(e, points);
      edges.push_back(e);
    });
  }
  // By top row, keeping the table order among equals.
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });

  auto by_column = [&](int a, int b) { return edges[a].column < edges[b].column; };
  // Needs the list sorted by column. With directions 1, 1, 2, 2 the count runs 1, 2, 1, 0, so the
  // non-zero rule drops the middle two edges and leaves one span; even-odd keeps all four and
  // gives two.
  auto apply_rule = [&] {
    int count = 0;
    for (int i : active) {
      const int before = count;
      count += edges[i].direction == 1 ? 1 : -1;
      edges[i].active = !winding || !(before != 0 && count != 0);
    }
  };

  size_t next = 0;
  int32_t row = top;
  int band = -1;
  BandSink* sink = nullptr;
  while (row < bottom) {
    // Events at this row: chains and segments that end, chains that start.
    std::erase_if(active, [&](int i) { return !AdvanceTo(edges[i], points, row); });
    for (; next < edges.size() && edges[next].top <= row; ++next)
      if (AdvanceTo(edges[next], points, row)) active.push_back(static_cast<int>(next));
    if (active.empty() && next == edges.size()) break;
    std::stable_sort(active.begin(), active.end(), by_column);
    apply_rule();

    // Up to this row no edge starts, ends or changes segment, so the rows between need only
    // stepping. It lies below the current row, so the sweep always advances.
    int32_t event = bottom;
    for (int i : active) event = std::min(event, edges[i].segmentEnd);
    if (next < edges.size()) event = std::min(event, edges[next].top);
    for (; row < event; ++row) {
      crossings.clear();
      for (int i : active)
        if (edges[i].active) crossings.push_back(edges[i].column);
      // The crossings above belong to this row, while stepping already prepares the next; edges
      // that swap places are therefore sorted again only after the spans are out.
      bool overtaken = false;
      for (size_t k = 0; k < active.size(); ++k) {
        StepRow(edges[active[k]]);
        if (k > 0 && edges[active[k - 1]].column > edges[active[k]].column) overtaken = true;
      }
      if (row >= clip.top && crossings.size() >= 2) {
        const int this_band = recorder.BandOfRow(row);
        if (this_band != band) {
          band = this_band;
          sink = recorder.GetBandSink(static_cast<uint16_t>(band));
          // Without a sink the band's spans are skipped, but the walk goes on and the answer is
          // still 1.
          if (sink) {
            sink->SetColors(colours.mode, colours.foreground, colours.background);
            sink->SetRopBrush(rop, brush);
          }
        }
        for (size_t k = 0; sink && k + 1 < crossings.size(); k += 2) {
          const int32_t left = std::max<int32_t>(crossings[k], clip.left);
          const int32_t right = std::min<int32_t>(crossings[k + 1], clip.right);
          if (left < right)
            sink->AddSpan(static_cast<int16_t>(row), static_cast<int16_t>(left), static_cast<int16_t>(right));
        }
      }
      if (overtaken) {
        std::stable_sort(active.begin(), active.end(), by_column);
        apply_rule();
      }
    }
  }
  return 1;
}
