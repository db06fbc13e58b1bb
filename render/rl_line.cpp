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

// The run's pixels: draw(address of plane 0's row, column, on) for every
// inside pixel that a dash or the background mode paints.
template <typename Draw>
void Plot(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& l, Draw draw) {
  const DrawArea a = DrawAreaOf(*r);
  const bool opaque = r->play.bkMode == 2;
  for (uint16_t i = 0; i < count; ++i) {
    const bool on = dashes.Step();
    if ((on || opaque) && Inside(a, pos)) draw(BandRow(*r, pos.row), pos.column, on);
    Advance(pos, l);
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
