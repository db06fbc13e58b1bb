#pragma once
// Test support: a draft job of the printer "Desk" on "LPT1:" played by the
// back end, page by page and band by band, as the spooler's job would.
#include <cstdint>
#include <cstring>
#include <functional>

#include "comsvc/cs_string.h"
#include "engine/cancel_state.h"
#include "engine/common/bitmap_obj.h"
#include "engine/dev_cont.h"
#include "engine/vp_api.h"

namespace draftjob {

constexpr uint32_t kBandRows = 16;

// A draft job on plain letter paper: DCCreate's status (the printer is set
// on success).
inline int32_t MakeContext(DeviceContext* c, PUBLICPAGEDATA* page, const char16_t* document) {
  DCSETUP s{};
  s.quality = 2;
  s.orientation = 1;
  s.media = 0x0C00;
  s.colourSelector = 22;
  s.paperSize1 = s.paperSize2 = 1;
  s.layoutMode = 1;
  s.duplexMode = 1;
  s.copyCount = 1;
  s.xRes = s.yRes = 300;
  const int32_t st = DCCreate(kDCNew | kDCClear, kDCSkipSettings, c, u"Desk", u"LPT1:", nullptr, &s, page, 1, 0);
  if (st != 0 || !c->printer) return st != 0 ? st : -4;
  c->driverMode = kBackEnd;
  c->pageData = page;
  CSiStrncpy(c->documentName, document, 64);
  return 0;
}

// One page of `bands` bands, a black bar in each, the cancellation check
// after each band and then after_band(band) (1-based) when given; the first
// failure. A dense page fills each band with black rows that all differ,
// which no run-length coding shortens.
inline int32_t PrintPage(DeviceContext* c, PUBLICPAGEDATA* pd, uint16_t number, int bands = 2,
                         const std::function<int32_t(int)>& after_band = nullptr, bool dense = false) {
  VirtualPrinter* vp = c->printer;
  const uint16_t cx = pd->colourXRes, cy = pd->colourYRes, bx = pd->blackXRes, by = pd->blackYRes;
  const uint32_t sx = cx ? bx / cx : 2, sy = cy ? by / cy : 2;
  const PAPERFORMAT& sheet = pd->colourSheet;
  const uint16_t width = static_cast<uint16_t>(sheet.width - sheet.left - sheet.right);
  const uint16_t format = static_cast<uint16_t>(pd->printMode.bytes[14] | pd->printMode.bytes[15] << 8);
  int32_t cs = 0, ks = 0;
  BITMAP_OBJ colour(c, width, kBandRows, 3, format == 1 ? 1 : 8, 0, &cs, 0xFF, 1);
  BITMAP_OBJ black(c, static_cast<uint16_t>(width * sx), static_cast<uint16_t>(kBandRows * sy), 1, 1, 0, &ks, 0xFF, 1);
  if (cs < 0 || ks < 0) return cs < 0 ? cs : ks;
  for (uint32_t y = 0; y < kBandRows * sy; ++y) {
    uint8_t* row = black.header->bits + size_t(y) * black.header->widthBytes;
    if (!dense) std::memset(row + 4, 0x00, 16);
    for (uint32_t x = 0; dense && x < black.header->widthBytes; ++x) row[x] = static_cast<uint8_t>((x * 37 + y * 101) ^ (x >> 3));
  }
  int32_t st = VPStartPage(vp, c, pd, number, 1, cy, pd->xRes, pd->yRes);
  if (st >= 0) st = VPTopOfPage(vp, c, pd);
  if (st >= 0) st = VPSetGraphicsMode(vp, c, pd, &colour, cx, cy, &black, bx, by);
  for (int band = 1; st >= 0 && band <= bands; ++band) {
    const uint32_t top = static_cast<uint32_t>(band - 1) * kBandRows;
    uint16_t next = 0, next2 = 0;
    colour.SetRow(0), black.SetRow(0);
    st = VPReceiveBitmaps(vp, c, pd, 0, static_cast<uint16_t>(top), &colour, cx, cy, nullptr, 0,
                          static_cast<uint16_t>(top * sy), &black, bx, by, &next, &next2);
    if (st >= 0) st = TlxYield(c, 0, 0);
    if (st >= 0 && after_band) st = after_band(band);
  }
  int32_t kept = 0, kept2 = 0;
  if (st >= 0) st = VPEndPage(vp, c, &kept, &kept2);
  return st;
}

}  // namespace draftjob
