#pragma once
// The device-independent bitmap of a StretchDIBits call: its header, its
// palette, and its rows (memory row 0 is the bottom row), decoded when
// run-length encoded.
#include <cstdint>

#include "render/rle_reader.h"

struct DibInfo {
  int32_t width = 0, height = 0;
  uint16_t bpp = 0;
  uint32_t compression = 0;  // 0 none, 1 RLE8, 2 RLE4
  uint32_t sizeImage = 0;
  uint32_t clrUsed = 0;
  uint32_t stride = 0;       // bytes of an uncompressed row, padded to 4
  const uint8_t* bits = nullptr;
  const uint8_t* colours = nullptr;  // RGBQUAD entries after the 40-byte header
};

// Reads and checks the header: planes 1, 1/4/8/24 bits, compression 0, or 1
// with 8 bits, or 2 with 4 bits (with an image size: the encoded data has no
// other bound), positive sizes that fit 16 bits. False for a bad DIB.
bool ReadDibInfo(const void* info, const void* bits, DibInfo* dib);

// The colour table as blue, green, red triples (1 << bpp entries, fewer
// when biClrUsed says so; none for 24 bits); black-lift turns pure black
// into (1, 1, 1). Answers the entry count.
uint16_t DibPalette(const DibInfo& dib, bool black_lift, uint8_t* bgr);

// Memory rows of the DIB; rows outside it are zeros.
class DibRows {
 public:
  DibRows(const DibInfo& dib, RleRowReader* rle, uint8_t* row_buffer, uint8_t* zeros)
      : dib_(dib), rle_(rle), buffer_(row_buffer), zeros_(zeros) {}
  const uint8_t* Row(int32_t memory_row);

 private:
  const DibInfo& dib_;
  RleRowReader* rle_;
  uint8_t* buffer_;
  uint8_t* zeros_;
  int32_t last_ = -1;  // the memory row in the buffer
};

// Pixel x of a packed row at bpp bits (24 bits: blue, green, red packed in
// the low 24 bits, blue lowest).
uint32_t GetPixel(const uint8_t* row, int32_t x, uint16_t bpp);
// Stores pixel j into a packed row (the row starts zeroed).
void PutPixel(uint8_t* row, int32_t j, uint16_t bpp, uint32_t value);
