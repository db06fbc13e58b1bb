#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/kgre/clip.h"
#include "platform/kgre/export.h"
#include "platform/kgre/line_attrs.h"
#include "platform/kgre/surface.h"
#include "platform/kgre/types.h"

namespace kgre {

// Path flags.
enum : uint32_t {
  kPathBeziers = 0x1,
  kPathElliptic = 0x2,
};

// One step of a figure: a straight line to p[0], or a cubic curve through
// the controls p[0], p[1] to p[2].
struct PathSegment {
  bool curve = false;
  PointFix p[3]{};
};

struct Figure {
  PointFix start{};
  std::vector<PathSegment> segments;
  bool closed = false;  // a closing line back to the start follows
};

// A path in device coordinates (28.4). `curves` is the engine's count of
// lines and curves, closing lines included.
struct Path {
  uint32_t flags = 0;
  uint32_t curves = 0;
  std::vector<Figure> figures;

  // The engine's side: the clip-line enumeration in progress.
  struct Line {
    PointFix a, b;
  };
  std::vector<Line> lines;
  size_t line_cursor = 0;
  size_t run_cursor = 0;
  std::vector<int32_t> runs;  // of the current line, start/stop pairs
  bool runs_ready = false;
  uint32_t style_state = 0;
  bool styled = false;
  const Clip* enum_clip = nullptr;
};

// A path of the figures, its flags and count set.
KGRE_API Path MakePath(std::vector<Figure> figures);
// A polygon of pixel points, closed or open.
KGRE_API Figure PolygonFigure(const std::vector<Point>& pixels, bool closed);
// The same path with every curve replaced by straight lines.
KGRE_API Path FlattenPath(const Path& path);

// Clip lines. The enumeration hands out one record per call, laid out as
// the kernel packet stream carries it (little-endian): point A and point B
// (28.4), style state, run count c, then c runs (start, stop) of the pixels
// along the line that the clip lets through. A line with more runs than the
// room holds goes on in the next record.
KGRE_API void PathEnumClipLines(Path* path, const Clip* clip, const Surface* surface, const LineAttrs* attrs);
// Writes the next record into `record` (at most `room` bytes; nothing when
// the room holds no record with one run or the path is done) and its length
// into *written; TRUE when more records follow.
KGRE_API BOOL ClipEnumPath(Clip* clip, Path* path, uint32_t room, void* record, uint32_t* written);

}  // namespace kgre
