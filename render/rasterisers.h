#pragma once
// The internal rasterisers behind the renderer's fill, line and glyph
// slots, and the dispatchers that hand the same work to a renderer module.
#include <array>
#include <cstdint>

#include "render/raster_frame.h"
#include "render/rl_renderer.h"

// The page rows and band columns a slot may touch: the band rectangle's
// rows when only part of the band is wanted, else the band's; never more
// than the band bitmap holds.
struct DrawArea {
  int32_t top, bottom;  // bottom exclusive
  int32_t right;        // columns 0..right - 1
};
DrawArea DrawAreaOf(const RLRENDERER& r);
// The address of page row `row` of plane 0 (the row must be drawable).
uint8_t* BandRow(const RLRENDERER& r, int32_t row);

// A temporary header for the rows of a bitmap object (types 3 and 12).
DEVBITMAP BitmapHeaderOf(const RLObjectView& object, DeviceContext* context);

// Fills: width x rows at the current position with the current brush and
// raster operation. Always 0.
int16_t RLFillMono(RLRENDERER* r, uint16_t width, uint16_t rows);
int16_t RLFillPlane3(RLRENDERER* r, uint16_t width, uint16_t rows);
int16_t RLFillIndex8(RLRENDERER* r, uint16_t width, uint16_t rows);
int16_t RLFillRGB24(RLRENDERER* r, uint16_t width, uint16_t rows);

// A span list at the opcode pointer (a count, then row, first and end
// column of each span), each span filled as one row; the pointer is left
// behind it and the position as it was. The ORed fill results.
int16_t RLFillSpanList(RLRENDERER* r);

// Solid and inverting rows. The cursor addresses the run's first byte in
// plane 0; 1-bit planes take the run's edge masks, 8-bit planes its width.
void RLSolidBitRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t rows, uint16_t middle, uint8_t left, uint8_t right,
                    uint8_t value, uint8_t planes);
void RLInvertBitRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t rows, uint16_t middle, uint8_t left, uint8_t right,
                     uint8_t planes);
void RLSolidByteRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t width, uint16_t rows, uint8_t value, uint8_t planes);
void RLInvertByteRows(const DEVBITMAP& band, ROWCURSOR c, uint16_t width, uint16_t rows, uint8_t planes);

// Where a line stands in its dash list.
struct RLDASHWALKER {
  bool styled;              // false: every pixel is on
  uint16_t count;           // dashes
  const uint8_t* custom;    // count x uint32 lengths, or null for built
  uint32_t builtin[6];      // the pen style's lengths
  uint32_t scale;
  uint32_t index;           // even: on, odd: off
  uint32_t done;            // pixels done in the current dash
  uint32_t Length(uint32_t k) const;
  uint64_t cycle;            // steps of one round of the dashes, 0 until needed
  // Whether the next pixel is on, and a step past it.
  bool Step();
  // As many steps as `n` calls of Step, without drawing.
  void Skip(uint64_t n);
};

// The dash walker of a line under the pen in force, at the style phase
// (walking the built-in or custom list, scaled by the line's major axis);
// an unstyled line gets one whose every pixel is on. False when the pen
// draws nothing (the null pen).
bool RLDashesOf(const RLRENDERER& r, const SliceLine& line, RLDASHWALKER* walker, uint32_t* period);

using RLLineRunFn = void (*)(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count,
                             const SliceLine& line);
void RLLineRunMono(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& line);
void RLLineRunPlane3(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& line);
void RLLineRunIndex8(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& line);
void RLLineRunRGB24(RLRENDERER* r, RASTERPOS& pos, RLDASHWALKER& dashes, uint16_t count, const SliceLine& line);

// The line slot of the internal sets and the styled-line slot of all.
void RLDrawLine(RLRENDERER* r);
// The style phase after a line: (phase + its length) mod the period.
void RLAdvanceStylePhase(RLRENDERER* r, const SliceLine& line);

// A glyph of the current batch: rows of (width + 31) / 32 x 4 bytes.
struct RLGLYPH {
  uint16_t height, width;
  uint16_t rowBytes;
  const uint8_t* bits;
};
// Glyph `index` of a batch, false when the number or its place does not
// lie inside the batch.
bool RLGlyphOf(const RLObjectView& batch, uint16_t index, RLGLYPH* glyph);

using RLGlyphPlotFn = void (*)(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset,
                               uint16_t row_bytes, uint16_t width, uint16_t rows);
void RLGlyphMono(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                 uint16_t width, uint16_t rows);
void RLGlyphPlane3(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                   uint16_t width, uint16_t rows);
void RLGlyphIndex8(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                   uint16_t width, uint16_t rows);
void RLGlyphRGB24(RLRENDERER* r, RASTERPOS& pos, const uint8_t* bits, uint8_t bit_offset, uint16_t row_bytes,
                  uint16_t width, uint16_t rows);
// The glyph-run slot of the internal sets.
void RLDrawGlyphRun(RLRENDERER* r, uint8_t opcode, const RLGLYPHSTEP* glyphs, uint16_t count);

// Blits of the current bitmap object at the position: 0, or -1622 for a
// missing object or a source format they do not take.
int16_t RLBlitMono(RLRENDERER* r);
int16_t RLBlitPlane3(RLRENDERER* r);
int16_t RLBlitIndex8(RLRENDERER* r);
int16_t RLBlitRGB24(RLRENDERER* r);

// Rows of a 1-bit or three-plane 8-bit bitmap for enlarging.
struct RLBITMAPDESC {
  uint8_t phase;
  uint16_t rows, width;
  uint8_t bitsPixel;   // 1, or 8 for three planes
  uint16_t rowBytes;   // of one plane
  uint8_t* bits;
};
// Each bit doubled (the high nibble's first), and each bit as a byte.
extern const std::array<std::array<uint8_t, 2>, 256> PixelDoubleTable;
extern const std::array<std::array<uint8_t, 8>, 256> PixelUnpackTable;
// The current type-3 object enlarged by factor and blitted in chunks of
// under 64 KB: the ORed blit results, -1622 or -1612.
int16_t RLBlitScaled(RLRENDERER* r, uint16_t factor);
// Source rows first..first + rows - 1 into target rows from 0, factor times
// in both directions. 0.
int16_t RLReplicateBitmap(DeviceContext* context, const RLBITMAPDESC& source, const RLBITMAPDESC& target,
                          uint16_t first, uint16_t rows, uint16_t factor);
// 1-bit rows doubled, inner rows following their edges unless plain. 0.
int16_t RLDoubleMonoBitmap(DeviceContext* context, const RLBITMAPDESC& source, const RLBITMAPDESC& target, bool plain,
                           uint16_t first, uint16_t rows);

// The module set's slots.
void RLModuleLine(RLRENDERER* r);
int16_t RLModuleBlit(RLRENDERER* r);
int16_t RLModuleFill(RLRENDERER* r, uint16_t width, uint16_t rows);
void RLModuleGlyphRun(RLRENDERER* r, uint8_t opcode, const RLGLYPHSTEP* glyphs, uint16_t count);
// Cuts the line to the pixels in rows top..bottom - 1, made band rows.
// False when none is left.
bool RLClipLineToBand(int32_t top, int32_t bottom, SliceLine* line);
// A line (already in band rows) pixel by pixel through the module.
void RLModuleStyledLine(RLRENDERER* r, const SliceLine& line);
