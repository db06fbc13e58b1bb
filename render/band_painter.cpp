// The sink of a direct page: the band operations drawn at once through the
// page's own renderer into the bitmap the drawing call targets.
#include <algorithm>

#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/line_geometry.h"
#include "render/page_recorder.h"
#include "render/rasterisers.h"
#include "render/rl_renderer.h"

// The status of opening the renderer replaces the context's lastError, even when it is 0. The
// drawing calls test renderer_ first, so a painter without a renderer draws nothing.
BandPainter::BandPainter(PageRecorder* page) : page_(page) {
  const auto* palette = page->owner ? page->owner->palette : nullptr;
  const int16_t st = RLOpenRenderer(nullptr, &renderer_, page->renderType, palette, page->context, &page->page);
  page->context->lastError = st;
  if (st == 0 && renderer_) {
    renderer_->flags |= kDirectPainting;
    // Retarget stores the band and its rectangle in the play state, so it has to follow the reset.
    RLResetPlayState(renderer_);
    Retarget(page->target);
  }
}

BandPainter::~BandPainter() {
  if (renderer_) RLCloseRenderer(renderer_);
}

// A null bitmap leaves no band and an empty rectangle, and LineTo then returns at once.
void BandPainter::Retarget(DEVBITMAP* bitmap) {
  if (!renderer_) return;
  RLPLAYSTATE& s = renderer_->play;
  s.band = bitmap;
  s.partial = 0;
  s.rect = RLBANDRECT{0, 0, static_cast<uint16_t>(bitmap ? bitmap->width : 0),
                      static_cast<uint16_t>(bitmap ? bitmap->height : 0)};
}

// The rop takes effect even when brush is 0 or has no record; in both cases the brush selected
// earlier stays.
void BandPainter::SetRopBrush(uint8_t rop, uint32_t brush) {
  if (!renderer_) return;
  RLPLAYSTATE& s = renderer_->play;
  s.rop = rop;
  if (!brush) return;
  const RLObjectView record = page_->DirectRecord(brush);
  if (!record.record) return;
  s.brushId = brush;
  s.brush = record.record;
  // The slot receives only the renderer, so the rop and brush must already be in the play state.
  if (renderer_->slots.brushSelect) renderer_->slots.brushSelect(renderer_);
}

void BandPainter::SetColors(uint8_t mode, uint32_t foreground, uint32_t background) {
  if (!renderer_) return;
  RLPLAYSTATE& s = renderer_->play;
  s.bkMode = mode;
  s.foreground = foreground;
  s.background = background;
  s.foregroundLevel = RLLevelOf(*renderer_, foreground);
  s.backgroundLevel = RLLevelOf(*renderer_, background);
}

void BandPainter::SetPenStyle(uint8_t style, const CVPENSTYLE*) {
  if (renderer_) renderer_->play.penStyle = style;
}

void BandPainter::SetEndColumn(int16_t column) {
  if (renderer_) renderer_->play.endColumn = static_cast<uint16_t>(column);
}

void BandPainter::SetStylePhase(int16_t phase) {
  if (renderer_) renderer_->play.stylePhase = static_cast<uint16_t>(phase);
}

// The slot takes just the size; the position travels in the play state. Empty or inverted areas
// stop at the first test, before the narrowing to 16 bits could turn a negative width into a large
// one.
void BandPainter::Fill(int16_t row, int16_t column, int32_t width, int32_t rows) {
  if (!renderer_ || width <= 0 || rows <= 0 || !renderer_->slots.fill) return;
  RLPLAYSTATE& s = renderer_->play;
  s.row = static_cast<uint16_t>(row);
  s.column = static_cast<uint16_t>(column);
  renderer_->slots.fill(renderer_, static_cast<uint16_t>(width), static_cast<uint16_t>(rows));
}

// right is exclusive: 10 to 15 fills five columns, 10 to 14. The end column is stored before the
// fill so that the slot can read it.
void BandPainter::AddSpan(int16_t row, int16_t left, int16_t right) {
  if (!renderer_) return;
  renderer_->play.endColumn = static_cast<uint16_t>(right);
  Fill(row, left, right - left, 1);
}

void BandPainter::FillRect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  Fill(top, left, right - left, bottom - top);
}

// The renderer is not tested here; both callers, LineTo and DrawSliceLine, do that first.
void BandPainter::Line(const SliceLine& line) {
  RLPLAYSTATE& s = renderer_->play;
  s.row = static_cast<uint16_t>(line.y0);
  s.column = static_cast<uint16_t>(line.x0);
  s.lineRecord = line;
  // The pointer refers to the copy in the play state, not to the caller's record, and is cleared
  // after the slot returns so that it marks a line only while one is drawn.
  s.line = &s.lineRecord;
  const RLLineSlot slot = s.penStyle == kPenSolid ? renderer_->slots.line : renderer_->slots.styledLine;
  if (slot) slot(renderer_);
  s.line = nullptr;
}

void BandPainter::LineTo(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  if (!renderer_ || !renderer_->play.band) return;
  const RLBANDRECT& rect = renderer_->play.rect;
  const CVRECT box{static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.top), static_cast<int16_t>(rect.right),
                   static_cast<int16_t>(rect.bottom)};
  // ClipLine works on the endpoints in place, so the setup below sees the clipped line; a nonzero
  // result means there is nothing to draw.
  if (ClipLine(&x0, &y0, &x1, &y1, box) != 0) return;
  SliceLine l;
  SetupSliceLine(x0, y0, x1, y1, renderer_->play.penStyle != kPenSolid, &l);
  Line(l);
}

void BandPainter::DrawSliceLine(const SliceLine& line) {
  if (renderer_) Line(line);
}

// The object is selected only for this one draw: its view and id go into the pair that stretched
// picks, and both are cleared afterwards. An object without a record or bits is skipped before any
// state changes.
void BandPainter::Bitmap(int16_t column, int16_t row, uint32_t object, bool stretched, uint16_t factor) {
  if (!renderer_) return;
  const RLObjectView record = page_->DirectRecord(object);
  if (!record.record || !record.bits) return;
  RLPLAYSTATE& s = renderer_->play;
  s.row = static_cast<uint16_t>(row);
  s.column = static_cast<uint16_t>(column);
  (stretched ? s.stretched : s.bitmap) = record;
  (stretched ? s.stretchedId : s.bitmapId) = object;
  RLDrawSelectedBitmap(renderer_, stretched, factor);
  (stretched ? s.stretched : s.bitmap) = RLObjectView{};
  (stretched ? s.stretchedId : s.bitmapId) = 0;
}

void BandPainter::DrawBitmap(int16_t column, int16_t row, uint32_t object, uint16_t factor) {
  Bitmap(column, row, object, false, factor);
}

void BandPainter::DrawBitmapObject(int16_t column, int16_t row, uint32_t object) {
  Bitmap(column, row, object, true, 1);
}
