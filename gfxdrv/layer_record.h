#pragma once
// Drawing calls registered with the page scan (first pass over a page) and
// recorded into the page's layers (second pass).
#include <cstdint>

#include "engine/common/draw_records.h"
#include "engine/page_scan.h"

struct DDIJOBDATA;
class DDIPage;
struct DeviceContext;
struct PhysicalPen;
struct PhysicalBrush;

// One Output call as the driver's entries hand it on. Points, mode and
// clip are the caller's and are changed only for the call.
struct OutputCall {
  uint16_t style;
  uint16_t count;
  CVPOINT* points;
  PhysicalPen* pen;
  PhysicalBrush* brush;
  DRAWMODE* mode;
  CVRECT* clip;
  const CVPENSTYLE* penStyle;
  const void* counts;  // polygon point counts, 16-bit on OS version 1
};

// Output styles.
enum : uint16_t {
  kScanLines = 4,
  kRectangle = 6,
  kPolyline = 18,
  kWindingPolygon = 20,
  kAlternatePolygon = 22,
  kBeginScan = 80,
  kEndScan = 81,
  kPrivateFill = 999,
};

// The end of a drawing entry: an error the context holds is reported and
// answers 0; a result of 0 (when `zero_fails`) is reported as -16, which
// the context keeps. Otherwise the result.
uint16_t EndDrawingCall(DeviceContext* dc, int32_t result, bool zero_fails);

// The points of the call's shape: with a counts array their sum (at most
// 65,535).
uint32_t OutputPointCount(const DeviceContext* dc, const OutputCall& call);

// Registers what the call covers and draws (area null), or asks into
// `area` what lies under it. Low 16 bits 1; the page scan's answer above.
uint32_t RegisterOutputArea(DDIJOBDATA* job, DDIPage* page, DeviceContext* dc, const OutputCall& call,
                            PSIOBJECT* area);
