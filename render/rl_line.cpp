// One-pixel lines: the run-slice walk, the dash pattern and the plotters
// of the four band formats.
#include <algorithm>
#include <cstdlib>

#include "render/rasterisers.h"
#include "render/rl_bytes.h"
#include "render/rop_kernels.h"

uint32_t RLDASHWALKER::Length(uint32_t k) const {
  return scale * (custom ? rl::Get32(custom + 4 * k) : builtin[k]);
}

bool RLDASHWALKER::Step() {
  if (!styled) return true;
  const bool on = (index & 1) == 0;
  if (++done >= Length(index)) {
    index = index + 1 == count ? 0 : index + 1;
    done = 0;
  }
  return on;
}

// A dash takes Length steps, and at least one: Step leaves a dash of
// length 0 on its first step.
void RLDASHWALKER::Skip(uint64_t n) {
  if (!styled || n == 0) return;
  auto steps = [this](uint32_t k) { return std::max<uint64_t>(Length(k), 1); };
  if (n < steps(index) - done) {
    done += static_cast<uint32_t>(n);
    return;
  }
  if (cycle == 0)
    for (uint32_t k = 0; k < count; ++k) cycle += steps(k);
  n %= cycle;
  while (n >= steps(index) - done) {
    n -= steps(index) - done;
    index = index + 1 == count ? 0 : index + 1;
    done = 0;
  }
  done += static_cast<uint32_t>(n);
}

bool RLDashesOf(const RLRENDERER& r, const SliceLine& l, RLDASHWALKER* w, uint32_t* period) {
  const RLPLAYSTATE& s = r.play;
  *w = RLDASHWALKER{};
  w->scale = 1;
  *period = 0;
  if (s.dashes) {
    w->custom = s.dashes + 4;
    w->count = rl::Get16(s.dashes + 2);
    *period = rl::Get16(s.dashes);
  } else if (s.penStyle == kPenNull) {
    return false;
  } else if (s.penStyle < 8 && PenStyleTable[s.penStyle].count) {
    const PenDashes& d = PenStyleTable[s.penStyle];
    w->count = d.count;
    std::copy(d.lengths, d.lengths + d.count, w->builtin);
    *period = d.period;
  }
  // Style 0, and a style without a dash list of its own, draw solid.
  if (s.penStyle == kPenSolid && !s.dashes) w->count = 0;
  if (w->count == 0) return true;
  const bool x_major = std::abs(l.y1 - l.y0) < std::abs(l.x1 - l.x0);
  w->scale = x_major ? r.styleScaleX : r.styleScaleY;
  uint64_t total = 0;
  for (uint32_t k = 0; k < w->count; ++k) total += w->Length(k);
  if (total == 0) {
    w->count = 0;  // nothing but empty dashes: solid
    return true;
  }
  w->styled = true;
  uint32_t phase = s.stylePhase;
  if (*period) phase %= *period * w->scale;
  uint64_t left = phase % total;
  while (left >= w->Length(w->index)) {
    left -= w->Length(w->index);
    w->index = w->index + 1 == w->count ? 0 : w->index + 1;
  }
  w->done = static_cast<uint32_t>(left);
  return true;
}

namespace {

// Whether the pixel at pos lies in the drawable part of the band.
bool Inside(const DrawArea& a, const RASTERPOS& p) {
  return p.row >= a.top && p.row < a.bottom && p.column >= 0 && p.column < a.right;
}

void Advance(RASTERPOS& p, const SliceLine& l) {
  p.column = static_cast<int16_t>(p.column + l.runStepX);
  p.row = static_cast<int16_t>(p.row + l.runStepY);
}

// One-dimensional error diffusion of a level into a pen bit.
uint8_t Diffuse(int16_t& error, uint8_t level, bool shortcut) {
  if (shortcut && (level == 0 || level == 255)) return level ? 1 : 0;
  error = static_cast<int16_t>(error + level);
  if (error >= 128) {
    error = static_cast<int16_t>(error - 255);
    return 1;
  }
  return 0;
}

// Where a coordinate that moves by `step` each pixel (a 16-bit position
// that wraps, as Advance moves it) lies against a range of it: the pixels
// until it is in the range, or until it leaves it. Positions are taken
// 0..65535 (the signed position + 32768).
struct Axis {
  static constexpr uint64_t kNever = UINT64_MAX;
  uint32_t at;
  int32_t step;
  uint32_t low, high;  // the range, high exclusive; empty when low >= high

  bool Inside() const { return at >= low && at < high; }
  // Pixels before it first lies in the range (0 when it does); kNever when
  // it never does.
  uint64_t ToEnter() const {
    if (low >= high) return kNever;
    if (Inside()) return 0;
    if (step == 0) return kNever;
    // Going down is going up in the mirrored positions.
    const uint32_t s = uint32_t(std::abs(step));
    const uint32_t a = step > 0 ? at : 65535 - at;
    const uint32_t lo = step > 0 ? low : 65536 - high, hi = step > 0 ? high : 65536 - low;
    const uint32_t d = (lo - a) & 0xFFFF;
    const uint64_t k = (d + s - 1) / s;  // the first pixel at or past lo
    return lo + (k * s - d) < hi ? k : kNever;  // a wider step may leap the range each round
  }
  // Pixels until it leaves the range (it lies in it now); kNever for a
  // coordinate that does not move.
  uint64_t ToLeave() const {
    if (step == 0) return kNever;
    const uint32_t s = uint32_t(std::abs(step));
    const uint32_t room = step > 0 ? high - at : at - low + 1;
    return (room + s - 1) / s;
  }
};

Axis AxisOf(int16_t at, int16_t step, int32_t low, int32_t high) {
  const auto pos = [](int32_t v) { return uint32_t(std::clamp(v, -32768, 32768) + 32768); };
  return {uint32_t(int32_t(at) + 32768), step, pos(low), pos(high)};
}

// The run's pixels: draw(address of plane 0's row, column, on) for every
// inside pixel that a dash or the background mode paints. Pixels outside
// the drawable part only move the position and the dashes, so stretches of
// them are passed in one move (a damaged list's runs may wander outside
// for billions of pixels).
template <typename Draw>
void Plot(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& l, Draw draw) {
  const DrawArea a = DrawAreaOf(*r);
  const bool opaque = r->play.bkMode == 2;
  const bool unit = std::abs(l.runStepX) <= 2 && std::abs(l.runStepY) <= 2;
  uint32_t i = 0;
  while (i < count) {
    uint64_t n = count - i;  // pixels to step one by one
    if (unit) {
      const Axis x = AxisOf(pos.column, l.runStepX, 0, a.right), y = AxisOf(pos.row, l.runStepY, a.top, a.bottom);
      const uint64_t enter = std::max(x.ToEnter(), y.ToEnter());
      if (enter > 0) {
        const uint32_t skip = static_cast<uint32_t>(std::min<uint64_t>(enter, count - i));
        dashes.Skip(skip);
        pos.column = static_cast<int16_t>(uint16_t(pos.column + int64_t(skip) * l.runStepX));
        pos.row = static_cast<int16_t>(uint16_t(pos.row + int64_t(skip) * l.runStepY));
        i += skip;
        continue;
      }
      n = std::min({n, x.ToLeave(), y.ToLeave()});
    }
    for (uint64_t k = 0; k < n; ++k, ++i) {
      const bool on = dashes.Step();
      if ((on || opaque) && Inside(a, pos)) draw(BandRow(*r, pos.row), pos.column, on);
      Advance(pos, l);
    }
  }
}

}  // namespace

void RLLineRunMono(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& l) {
  const RLPLAYSTATE& s = r->play;
  const uint8_t rop = s.rop;
  Plot(r, pos, dashes, count, l, [&](uint8_t* row, int32_t x, bool on) {
    const uint8_t pen = Diffuse(r->lineError[3], on ? s.foregroundLevel : s.backgroundLevel, !dashes.styled);
    uint8_t& d = row[x / 8];
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    const uint8_t old = (d & bit) ? 1 : 0;
    if ((rop >> (4 * pen + old)) & 1)
      d |= bit;
    else
      d = static_cast<uint8_t>(d & ~bit);
  });
}

void RLLineRunPlane3(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& l) {
  const RLPLAYSTATE& s = r->play;
  const uint8_t rop = s.rop;
  const uint16_t plane = s.band->widthBytes;
  Plot(r, pos, dashes, count, l, [&](uint8_t* row, int32_t x, bool on) {
    const uint32_t colour = on ? s.foreground : s.background;
    const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    for (int p = 0; p < 3; ++p) {
      const uint8_t pen = Diffuse(r->lineError[p], static_cast<uint8_t>(colour >> (8 * p)), !dashes.styled);
      uint8_t& d = row[p * plane + x / 8];
      const uint8_t old = (d & bit) ? 1 : 0;
      if ((rop >> (4 * pen + old)) & 1)
        d |= bit;
      else
        d = static_cast<uint8_t>(d & ~bit);
    }
  });
}

void RLLineRunIndex8(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& l) {
  const RLPLAYSTATE& s = r->play;
  const RopByteKernel kernel = RopByteKernels[s.rop];
  Plot(r, pos, dashes, count, l, [&](uint8_t* row, int32_t x, bool on) {
    row[x] = kernel(row[x], 0, on ? s.foregroundLevel : s.backgroundLevel);
  });
}

void RLLineRunRGB24(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& l) {
  const RLPLAYSTATE& s = r->play;
  const RopByteKernel kernel = RopByteKernels[s.rop];
  const uint16_t plane = s.band->widthBytes;
  Plot(r, pos, dashes, count, l, [&](uint8_t* row, int32_t x, bool on) {
    const uint32_t colour = on ? s.foreground : s.background;
    for (int p = 0; p < 3; ++p) {
      uint8_t& d = row[p * plane + x];
      d = kernel(d, 0, static_cast<uint8_t>(colour >> (8 * p)));
    }
  });
}

void RLAdvanceStylePhase(RLRENDERER* r, const SliceLine& l) {
  RLPLAYSTATE& s = r->play;
  const uint32_t period = s.dashes ? rl::Get16(s.dashes) : s.penStyle < 8 ? PenStyleTable[s.penStyle].period : 0;
  if (period == 0) return;
  const uint32_t length = static_cast<uint32_t>(std::max(std::abs(l.x1 - l.x0), std::abs(l.y1 - l.y0)));
  s.stylePhase = static_cast<uint16_t>((s.stylePhase + length) % period);
}

void RLDrawLine(RLRENDERER* r) {
  RLPLAYSTATE& s = r->play;
  if (!s.line || !s.band) return;
  const SliceLine& l = *s.line;
  RLDASHWALKER dashes;
  uint32_t period;
  if (!RLDashesOf(*r, l, &dashes, &period)) return;
  if (dashes.styled && period) s.stylePhase = static_cast<uint16_t>(s.stylePhase % (period * dashes.scale));
  // Module renderers plot into their RGB planar band.
  RLLineRunFn plot = RLLineRunRGB24;
  switch (r->renderType) {
    case kRenderMono:
      plot = RLLineRunMono;
      break;
    case kRenderPlanes3:
      plot = RLLineRunPlane3;
      break;
    case kRenderIndex8:
      plot = RLLineRunIndex8;
      break;
    default:
      break;
  }
  RASTERPOS pos{l.x0, l.y0, {}};
  auto run = [&](int32_t n) {
    if (n > 0) plot(r, pos, dashes, static_cast<uint16_t>(n), l);
  };
  auto after_run = [&] {
    pos.column = static_cast<int16_t>(pos.column + l.adjustX);
    pos.row = static_cast<int16_t>(pos.row + l.adjustY);
  };
  int16_t e = l.errorStart;
  if (l.firstRun > 0) {
    run(l.firstRun);
    after_run();
  }
  for (int16_t k = 0; k < l.slices; ++k) {
    int32_t n = l.wholeRun;
    if (e < 0) {
      e = static_cast<int16_t>(e + l.errorAddNegative);
    } else {
      ++n;
      e = static_cast<int16_t>(e + l.errorAddNonNegative);
    }
    run(n);
    after_run();
  }
  run(l.lastRun);
  RLAdvanceStylePhase(r, l);
}
