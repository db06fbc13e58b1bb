#pragma once
// The job's realised brushes, one record per brush packet, and the bitmap
// descriptors that carry their pattern and mask. Native records of the
// driver.
#include <cstdint>

class List;

// A bitmap of the packet stream: its header fields, its bits and a copy of
// its palette.
struct BITMAPDESC {
  uint32_t width;
  uint32_t height;
  uint32_t dataBytes;
  uint8_t* bits;           // a copy (brushes), or the group's data entry while it plays
  uint32_t stride;         // absolute
  uint32_t bitmapId;
  uint32_t format;
  uint16_t colourLayout;
  uint16_t bitmapFlags;
  uint32_t identity;
  uint16_t paletteCount;
  uint32_t* palette;       // paletteCount entries, or null
  uint32_t ownsBits;       // 1: bits is a copy that goes with the descriptor
};

// Kinds of BRUSHRECORD.
enum : uint32_t { kBrushSolid = 1, kBrushHatched = 2, kBrushPattern = 3 };

struct BRUSHRECORD {
  uint32_t solidColour;  // 0 for the records of the brush list
  uint32_t kind;
  uint32_t hatchStyle;
  uint32_t foreground;
  uint32_t background;
  BITMAPDESC* pattern;
  BITMAPDESC* mask;
};

// Frees a descriptor: its copied bits, its palette copy, itself.
void FreeBitmapDesc(BITMAPDESC* desc);
// Frees a record with its two bitmaps.
void FreeBrushRecord(BRUSHRECORD* record);
// Frees every record of the list and the list itself.
void FreeBrushList(List* brushes);
