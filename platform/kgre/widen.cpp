/*
 * Turns a stroke into filled polygons. WidenPath flattens the path, converts it from 28.4 units to
 * pixels, lets Dashes cut it into pieces when there is a style, and passes the pieces to Widener.
 * Widener emits separate, overlapping figures for segments, joins and caps and hands them over in
 * Take, which empties it and so comes last.
 */
#include "platform/kgre/widen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "platform/kgre/driver.h"

namespace kgre {
namespace {

struct Vec {
  double x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double Cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double Length(Vec a) { return std::hypot(a.x, a.y); }

// One tolerance serves for lengths, areas, direction tests and the rest of a dash.
constexpr double kTiny = 1e-9;
// Round joins and caps: a vertex about every two pixels of the rim.
constexpr int kMinRimPoints = 8;
constexpr int kMaxRimPoints = 64;

// A stretch of the stroke drawn without a break: its points in pixels.
struct Piece {
  std::vector<Vec> points;
  bool closed = false;
};

// The clamp comes before the cast because converting a double outside the int32_t range is
// undefined.
int32_t ToFixClamped(double pixels) {
  const double v = std::round(pixels * 16);
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return int32_t(std::clamp(v, lo, hi));
}

class Widener {
 public:
  explicit Widener(const LineAttrs& attrs) : attrs_(attrs), half_(attrs.width / 2.0) {}

  void Add(const Piece& raw) {
    // Repeated points are left out because the directions below divide by the distance between
    // neighbours.
    Piece p;
    p.closed = raw.closed;
    for (const Vec& v : raw.points)
      if (p.points.empty() || Length(v - p.points.back()) > kTiny) p.points.push_back(v);
    // A closed figure that ends on its start point would otherwise get a closing segment of no
    // length.
    if (p.closed && p.points.size() > 1 && Length(p.points.front() - p.points.back()) <= kTiny) p.points.pop_back();
    const size_t n = p.points.size();
    if (n < 2) return;  // nothing of a line without length is drawn
    // Two points closed are only a line there and back, so they are drawn as one open segment with
    // caps.
    if (p.closed && n < 3) p.closed = false;
    const size_t segments = p.closed ? n : n - 1;
    for (size_t i = 0; i < segments; ++i) {
      Vec a = p.points[i], b = p.points[(i + 1) % n];
      const Vec d = (b - a) * (1 / Length(b - a));
      // Only the outer ends grow. At width 4 a line from x = 0 to 10 covers -2 to 12; a lone
      // segment grows at both ends.
      if (!p.closed && attrs_.end_cap == kEndSquare) {
        if (i == 0) a = a - d * half_;
        if (i + 1 == segments) b = b + d * half_;
      }
      const Vec side{-d.y * half_, d.x * half_};
      Polygon({a + side, b + side, b - side, a - side});
    }
    // An open piece has joins at its inner points only, while a closed one also joins at its first
    // and last.
    for (size_t i = p.closed ? 0 : 1; i < (p.closed ? n : n - 1); ++i)
      Join(p.points[(i + n - 1) % n], p.points[i], p.points[(i + 1) % n]);
    // Whole discs suffice for the caps, since the inner half merely overlaps the segment.
    if (!p.closed && attrs_.end_cap == kEndRound) {
      Disc(p.points.front());
      Disc(p.points.back());
    }
  }

  Path Take() { return MakePath(std::move(figures_)); }

 private:
  void Join(Vec prev, Vec v, Vec next) {
    const Vec d1 = (v - prev) * (1 / Length(v - prev)), d2 = (next - v) * (1 / Length(next - v));
    const double cross = Cross(d1, d2), dot = Dot(d1, d2);
    // The sign of dot tells straight on from a full reversal, where cross is near zero as well.
    if (std::fabs(cross) < kTiny && dot > 0) return;  // straight on
    if (attrs_.join == kJoinRound) return Disc(v);
    // The outer corner lies on the side away from the turn.
    const double s = cross > 0 ? -1 : 1;
    const Vec n1{-d1.y * half_ * s, d1.x * half_ * s}, n2{-d2.y * half_ * s, d2.x * half_ * s};
    // Miter length over half the width is 1 / cos(half the turn).
    const bool miter = attrs_.join == kJoinMiter && dot > -1 + kTiny &&
                       std::sqrt(2 / (1 + dot)) <= std::max(1.0, double(attrs_.miter_limit));
    // For a right-angle turn dot is 0, the ratio is about 1.414 and the tip is v + n1 + n2. With
    // half_ at 2, going along +x and then +y, that is (2, -2) from the corner. Past the miter
    // limit a bevel triangle closes the gap instead. The test on dot keeps the division away from
    // zero at a reversal.
    if (miter)
      Polygon({v, v + n1, v + (n1 + n2) * (1 / (1 + dot)), v + n2});
    else
      Polygon({v, v + n1, v + n2});
  }

  void Disc(Vec c) {
    // The rim is 2 * pi * half_ long, so pi * half_ points lie two pixels apart: half_ = 5 gives
    // 16.
    const int n = std::clamp(int(std::ceil(std::numbers::pi * half_)), kMinRimPoints, kMaxRimPoints);
    std::vector<Vec> rim;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      rim.push_back({c.x + half_ * std::cos(a), c.y + half_ * std::sin(a)});
    }
    Polygon(rim);
  }

  // A closed figure turning the one way all figures turn.
  void Polygon(std::vector<Vec> points) {
    // The sum is twice the signed area. Its sign gives the turning direction, and a value near
    // zero marks a shape with nothing to fill, such as the bevel of an exact reversal.
    double area = 0;
    for (size_t i = 0; i < points.size(); ++i) area += Cross(points[i], points[(i + 1) % points.size()]);
    if (std::fabs(area) < kTiny) return;
    if (area < 0) std::reverse(points.begin(), points.end());
    Figure f;
    f.closed = true;
    f.start = {ToFixClamped(points[0].x), ToFixClamped(points[0].y)};
    for (size_t i = 1; i < points.size(); ++i) {
      PathSegment s;
      s.p[0] = {ToFixClamped(points[i].x), ToFixClamped(points[i].y)};
      f.segments.push_back(s);
    }
    figures_.push_back(std::move(f));
  }

  // Held by reference, so the attributes have to outlive the widener.
  const LineAttrs& attrs_;
  const double half_;
  std::vector<Figure> figures_;
};

// The dash pattern of a geometric line: lengths in pixels, alternately
// drawn and skipped (skipped first with the start-gap flag). An odd count
// repeats with the roles swapped, so the pattern is taken twice.
class Dashes {
 public:
  explicit Dashes(const LineAttrs& attrs) : gap_first_((attrs.flags & kLineStartGap) != 0) {
    if (!attrs.style || attrs.style_count == 0) return;
    lengths_.assign(attrs.style, attrs.style + attrs.style_count);
    // Lengths 3, 1, 2 become 3 drawn, 1 skipped, 2 drawn, 3 skipped, 1 drawn, 2 skipped. The even
    // count lets Drawn go by the parity of index_ even after wrapping round.
    if (lengths_.size() % 2) lengths_.insert(lengths_.end(), attrs.style, attrs.style + attrs.style_count);
    double total = 0;
    for (uint32_t v : lengths_) total += v;
    // A pattern of zeros would never advance along a line, so it counts as no style and the line
    // is solid.
    if (total <= 0) {
      lengths_.clear();
      return;
    }
    // Skip the pattern already used by the style state.
    left_ = std::fmod(double(attrs.style_state), total);
    index_ = 0;
    // With lengths 4 and 2 and a style state of 5, the first entry is used up and 1 is left over,
    // so the line starts in the second entry with 1 pixel to go. The remainder is below the total,
    // so the loop ends within one round.
    while (left_ >= lengths_[index_]) {
      left_ -= lengths_[index_];
      index_ = (index_ + 1) % lengths_.size();
    }
    left_ = lengths_[index_] - left_;
  }

  bool styled() const { return !lengths_.empty(); }

  // Cuts the polyline into its drawn pieces.
  void Cut(const std::vector<Vec>& points, std::vector<Piece>* out) {
    // index_ and left_ are not reset here, so the next figure continues the pattern where this one
    // stopped.
    Piece cur;
    auto close = [&] {
      if (cur.points.size() > 1) out->push_back(std::move(cur));
      cur = {};
    };
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const Vec a = points[i], b = points[i + 1];
      const double len = Length(b - a);
      double t = 0;
      // Each step ends at the end of the dash or of the segment, whichever is nearer. With lengths
      // 4 and 2, a segment of 10 is drawn from 0 to 4 and from 6 to 10. A dash that crosses a
      // corner keeps the corner point and so gets a join there.
      while (t < len) {
        const double step = std::min(left_, len - t);
        if (Drawn()) {
          if (cur.points.empty()) cur.points.push_back(a + (b - a) * (t / len));
          cur.points.push_back(a + (b - a) * ((t + step) / len));
        }
        t += step;
        left_ -= step;
        // The tolerance absorbs rounding, which could otherwise leave a sliver of a dash. A dash
        // of length zero also passes through here, and Widener drops its coinciding points.
        if (left_ <= kTiny) {
          index_ = (index_ + 1) % lengths_.size();
          left_ = lengths_[index_];
          if (!Drawn()) close();
        }
      }
    }
    close();
  }

 private:
  bool Drawn() const { return (index_ % 2 == 0) != gap_first_; }

  bool gap_first_;
  std::vector<double> lengths_;
  size_t index_ = 0;
  double left_ = 0;
};

}  // namespace

bool EngineWidens(const LineAttrs* attrs, uint32_t caps) {
  // A width that is not a number fails the comparison, and an infinite one fails isfinite.
  return attrs && (attrs->flags & kLineGeometric) && attrs->width > 1.0f && std::isfinite(attrs->width) &&
         !(caps & kCapsGeometricWide);
}

Path WidenPath(const Path& path, const LineAttrs& attrs) {
  Widener widener(attrs);
  Dashes dashes(attrs);
  const Path flat = FlattenPath(path);
  std::vector<Piece> pieces;
  for (const Figure& f : flat.figures) {
    Piece whole;
    whole.closed = f.closed;
    whole.points.push_back({f.start.x / 16.0, f.start.y / 16.0});
    for (const PathSegment& s : f.segments) whole.points.push_back({s.p[0].x / 16.0, s.p[0].y / 16.0});
    if (!dashes.styled()) {
      // An unstyled closed figure keeps its closed flag and so gets a join at its start rather
      // than caps.
      pieces.push_back(std::move(whole));
      continue;
    }
    // A closed figure's dashes run on over its closing line.
    if (whole.closed) whole.points.push_back(whole.points.front());
    // The pieces come out open even for a closed figure, so each dash has its own end caps.
    dashes.Cut(whole.points, &pieces);
  }
  for (const Piece& p : pieces) widener.Add(p);
  return widener.Take();
}

}  // namespace kgre
