#pragma once
// The conversions of a stretched bitmap piece (type 11) into a bitmap the
// blit slot takes, and the draw-bitmap-object slot that uses them.
#include <cstdint>

#include "render/rl_renderer.h"

// The fields of a type-11 record the conversions read, and the bitmap
// header they rewrite (the record itself is left as stored).
struct RLStretchPiece {
  int16_t srcLeft, srcTop, srcRight, srcBottom;          // the whole call's source
  int16_t dstLeft, dstTop, dstRight, dstBottom;          // and destination
  int16_t neededLeft, neededTop, neededRight, neededBottom;  // source pixels held
  int16_t visLeft, visTop, visRight, visBottom;          // painted in the band
  uint32_t synthesis;
  uint8_t phase;
  uint16_t rows, width;
  uint8_t bitsPixel;  // 1, 4, 8 or 24, one plane
  uint16_t rowBytes;
  uint16_t paletteCount;
  const uint8_t* palette;
  const uint8_t* bits;

  int32_t srcW() const { return srcRight - srcLeft; }
  int32_t srcH() const { return srcBottom - srcTop; }
  int32_t dstW() const { return dstRight - dstLeft; }
  int32_t dstH() const { return dstBottom - dstTop; }
  int32_t visW() const { return visRight - visLeft; }
  int32_t visH() const { return visBottom - visTop; }

  // False when the record is short, its rows or palette pass it, or its
  // format or rectangles are none the conversions take.
  static bool Read(const RLObjectView& v, RLStretchPiece* p);
};

// Each writes visH rows of the visible part into out ((bits x visW + 7) / 8
// bytes a row; 24-bit: red, green and blue planes of visW bytes, black as
// 1, 1, 1) and sets the piece's rows, width, bytes per row and phase.
int16_t RLEnlargeBitmap(RLRENDERER* r, RLStretchPiece* p, uint8_t* out);
// 0 or -1612.
int16_t RLReduceBitmap(RLRENDERER* r, RLStretchPiece* p, uint8_t* out);
// 24-bit at unchanged size: every stored row split into three planes.
int16_t RLSplitRGBPlanes(RLRENDERER* r, RLStretchPiece* p, uint8_t* out);
// The draw-bitmap-object slot: 0, the blit's status, -1612 or -1622.
int16_t RLDrawBitmapObject(RLRENDERER* r);
