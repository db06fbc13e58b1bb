// The Win16-style drawing entry Output, and the entries that do nothing.
#include <utility>

#include "engine/cancel_state.h"
#include "engine/ddi_profiler.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/dib_strips.h"
#include "gfxdrv/job_data.h"
#include "gfxdrv/job_report.h"
#include "gfxdrv/layer_record.h"
#include "gfxdrv/output_entries.h"
#include "gfxdrv/realize.h"
#include "gfxdrv/sheet_offset.h"

namespace {

constexpr uint32_t kRgb = 0xFFFFFF;
constexpr int32_t kNotAvailable = -16;

// The number picks both the call counter and the short-circuit switch that Output asks the
// profiler about. Styles without a case of their own share 6.
uint32_t ProfilerKind(uint16_t style) {
  switch (style) {
    case kScanLines:
    case kBeginScan:
    case kEndScan: return 1;
    case kRectangle: return 2;
    case kPolyline: return 3;
    case kPrivateFill: return 4;
    case kWindingPolygon:
    case kAlternatePolygon: return 5;
    default: return 6;
  }
}

// Only the low 24 bits count, so 0xFF000000 is black here. The two colours may come in either
// order, but two equal ones do not qualify.
bool WhiteAndBlack(uint32_t a, uint32_t b) {
  a &= kRgb, b &= kRgb;
  return (a == kRgb && b == 0) || (a == 0 && b == kRgb);
}

// Moves the call's points (and clip) from the sheet to the page and back.
class SheetOffset {
 public:
  // The caller's own arrays are shifted in place, so the destructor has to undo the move on
  // whichever return is taken. The call is held by reference and must outlive this object.
  SheetOffset(const DeviceContext* dc, OutputCall& c) : c_(c), dc_(dc), shift_(SheetShiftOf(dc)) { Move(-1); }
  ~SheetOffset() { Move(1); }
  SheetOffset(const SheetOffset&) = delete;
  SheetOffset& operator=(const SheetOffset&) = delete;

 private:
  void Move(int sign) {
    if (!shift_.Any()) return;
    const int32_t x = sign * shift_.x, y = sign * shift_.y;
    // The sum wraps at 16 bits, and the opposite move wraps back: 32760 + 10 becomes -32766, and
    // taking 10 off gives 32760 again.
    const auto add = [](int16_t& v, int32_t d) { v = static_cast<int16_t>(v + d); };
    if (c_.points && c_.count) {
      if (c_.style == kScanLines) {
        // The first point carries the row in y. Each later one is a span whose x and y are both
        // horizontal positions, so both move by the x shift.
        add(c_.points[0].y, y);
        for (uint16_t i = 1; i < c_.count; ++i) add(c_.points[i].x, x), add(c_.points[i].y, x);
      } else {
        // The count is kept from the first move so that the move back covers exactly the same
        // points.
        const uint32_t n = points_ ? points_ : (points_ = OutputPointCount(dc_, c_));
        for (uint32_t i = 0; i < n; ++i) add(c_.points[i].x, x), add(c_.points[i].y, y);
      }
    }
    // A clip that shares the points' storage has already moved with them; a second shift would
    // displace it twice.
    if (c_.clip && static_cast<void*>(c_.clip) != static_cast<void*>(c_.points)) ShiftRect(c_.clip, x, y);
  }
  OutputCall& c_;
  const DeviceContext* dc_;
  SheetShift shift_;
  uint32_t points_ = 0;
};

// Puts back the caller's background mode, which Output changes while it draws, and then treats a
// zero result as a failure.
uint16_t Finish(DeviceContext* dc, DRAWMODE* mode, int16_t bk_mode, int32_t result) {
  if (mode) mode->bkMode = bk_mode;
  return EndDrawingCall(dc, result, true);
}

}  // namespace

// An error already pending in the context outranks the result: it is reported and the call answers
// 0. Without one, a zero result becomes -16 only if the caller asks for that. Other results are
// cut to 16 bits.
uint16_t EndDrawingCall(DeviceContext* dc, int32_t result, bool zero_fails) {
  if (dc->lastError < 0) {
    ReportJobError(dc, dc->lastError);
    return 0;
  }
  if (result == 0 && zero_fails) {
    ReportJobError(dc, kNotAvailable);
    dc->lastError = kNotAvailable;
  }
  return static_cast<uint16_t>(result);
}

uint16_t Output(DeviceContext* dc, uint16_t style, uint16_t count, int16_t* points, PhysicalPen* pen,
                PhysicalBrush* brush, DRAWMODE* mode, int16_t* clip, const CVPENSTYLE* pen_style) {
  DDIJOBDATA* job = JobDataOf(dc);
  DDIPage* page = CurrentPageOf(dc);
  if (!job || !page) return 0;
  const int16_t bk_mode = mode ? mode->bkMode : 0;
  const uint32_t kind = ProfilerKind(style);
  if (style != kBeginScan && style != kEndScan) DDIProfiler::IncrementCount(kind, page->CallCounters());
  if (DDIProfiler::SCFunc(kind)) return 1;
  if (job->head.bandState == 0) return 1;
  if (dc->lastError < 0) return 0;
  FlushDibStrips(dc);

  const int16_t rop2 = mode ? mode->Rop2 : 13;
  // These four operations need no pen or brush colour. With both cleared, the test further down
  // lets 1, 6 and 16 go on and ends 11 as done, since it changes nothing.
  if (rop2 == 1 || rop2 == 6 || rop2 == 11 || rop2 == 16) pen = nullptr, brush = nullptr;
  const bool reads_destination = !(rop2 == 1 || rop2 == 4 || rop2 == 13 || rop2 == 16);
  // This override lasts only for the call. Every exit through `done` restores the saved value.
  if (brush && brush->logical.style != kHatchedBrush && mode) mode->bkMode = kOpaque;
  const auto done = [&](int32_t result) { return Finish(dc, mode, bk_mode, result); };
  if (pen && pen->logical.style == kNullPen) {
    // These styles are drawn by the pen alone, so a null pen leaves nothing to do; other shapes
    // just lose their outline.
    if (style == kPolyline || style == kPrivateFill) return done(1);
    pen = nullptr;
  }
  if (brush && brush->logical.style == kHollowBrush) {
    if (style == kScanLines) return done(1);
    brush = nullptr;
  }
  if (style == kScanLines && brush) pen = nullptr;
  if (style == kPolyline || style == kPrivateFill) {
    if (mode) mode->bkMode = bk_mode;
    brush = nullptr;
  }
  if (!brush && !pen && rop2 != 1 && rop2 != 6 && rop2 != 16) return done(1);

  const bool white_pen = pen && (pen->logical.colour & kRgb) == kRgb;
  const bool white_brush = brush && brush->logical.style == kSolidBrush && (brush->logical.colour & kRgb) == kRgb;
  // The test of `mode` here is what allows the split condition below to read mode->bkMode once
  // two_tone holds.
  const bool two_tone = brush && mode && brush->logical.style == kHatchedBrush &&
                        WhiteAndBlack(mode->LTextColor, mode->LbkColor);
  if (int32_t st = TlxYield(dc, 0, 0); st < 0) {
    // Stored before `done` runs, so that this status is reported and not the general -16.
    dc->lastError = st;
    return done(0);
  }

  OutputCall call{style, count, reinterpret_cast<CVPOINT*>(points), pen, brush, mode,
                  reinterpret_cast<CVRECT*>(clip), pen_style, nullptr};
  SheetOffset offset(dc, call);
  // In the scan pass the area is only registered, not recorded. The mask keeps the low word, which
  // is the call's answer, and drops the scan's own answer in the high word.
  if (job->ScanPass) return done(static_cast<int32_t>(RegisterOutputArea(job, page, dc, call, nullptr) & 0xFFFF));
  int32_t result;
  if (pen && brush && (white_pen || white_brush || (two_tone && !reads_destination && mode->bkMode == kOpaque))) {
    // The fill and the outline go separately, so that each reaches the
    // layers its own colour needs.
    if (two_tone) {
      // An opaque black and white hatch first gets a plain white fill recorded beneath it. If that
      // brush cannot be realised, the fill and outline still follow.
      LogicalBrush white{kSolidBrush, kRgb, 0, 0};
      PhysicalBrush blank{};
      job->InternalRealisation = 1;
      const bool made = RealizeObject(dc, kBrushObject, &white, &blank, nullptr) != 0;
      job->InternalRealisation = 0;
      if (made) {
        OutputCall under = call;
        under.pen = nullptr, under.brush = &blank;
        page->RecordOutput(dc, under);
        // The negative object type deletes the brush, which is why this runs only after a
        // successful realisation.
        RealizeObject(dc, -kBrushObject, &blank, nullptr, nullptr);
      }
    }
    // The copies share one point array, so each part is recorded at the same shifted position.
    OutputCall fill = call;
    fill.pen = nullptr;
    result = page->RecordOutput(dc, fill);
    OutputCall outline = call;
    outline.brush = nullptr;
    // The outline follows only a fill that answered 1; any other answer becomes the result of the
    // whole call.
    if (result == 1) result = page->RecordOutput(dc, outline);
  } else {
    result = page->RecordOutput(dc, call);
  }
  return done(result);
}

int32_t DriverStub() { return 1; }
