#pragma once
// Device-independent bitmaps: registered with the page scan and recorded
// into the page's layers.
#include <cstdint>

#include "engine/common/draw_records.h"
#include "engine/page_scan.h"

struct DDIJOBDATA;
class DDIPage;
struct DeviceContext;
struct PhysicalBrush;

// The fields of the 40-byte bitmap header read here (little-endian).
struct DibHeader {
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  uint32_t compression = 0, imageSize = 0, coloursUsed = 0, coloursImportant = 0;
};
inline constexpr uint32_t kDibHeaderBytes = 40;
DibHeader ReadDibHeader(const uint8_t* info);
// Entries of the colour table: colours used, else 2, 16 or 256 by bit count;
// 0 above 8 bits.
uint32_t DibColourCount(const DibHeader& h);
// Bytes of one row of one plane, in whole 32-bit words.
inline uint32_t DibRowBytes(const DibHeader& h) { return ((uint32_t(h.width) * h.bits + 31) >> 5) * 4; }

// One StretchDIBits call as the driver hands it on. `bits` holds
// `bitsBytes` bytes; `info` is the header and its colour table.
struct DibCall {
  uint16_t get;
  int16_t destX, destY, destWidth, destHeight;
  uint16_t srcX, srcY, srcWidth, srcHeight;
  const uint8_t* bits;
  uint32_t bitsBytes;
  const uint8_t* info;
  const void* translate;
  uint32_t rop;
  PhysicalBrush* brush;
  DRAWMODE* mode;
  CVRECT* clip;
  uint32_t textBitmap;
};

// Registers the bitmap (area null) or asks into `area` what lies under it.
// Low 16 bits the source height; the page scan's answer above.
uint32_t RegisterBitmapArea(DDIPage* page, DeviceContext* dc, const DibCall& call, PSIOBJECT* area);
