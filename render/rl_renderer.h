#pragma once
// The renderer of a page layer (RLRENDERER), its realised-brush cache, and
// the executor that plays band lists into it. Every drawing goes through
// the record's operation slots; tests put recording fakes in them.
#include <cstdint>

#include "engine/common/bitmap_obj.h"
#include "engine/common/draw_records.h"
#include "engine/common/rp_entries.h"
#include "render/rendpipe.h"
#include "render/rl_store.h"

class CSMemBlock;
struct REFINAREHANDLE;
struct SynthesisOps;
namespace win {
class Module;
}

// The rows of a band to draw: columns left..right, page rows top..bottom,
// right and bottom exclusive.
struct RLBANDRECT {
  uint16_t left, top, right, bottom;
};

struct RLRENDERER;

// One glyph of a glyph opcode: where its top left pixel goes and its index
// in the current batch (checked against the batch).
struct RLGLYPHSTEP {
  int16_t row, column;
  uint16_t index;
};

using RLDrawSlot = int16_t (*)(RLRENDERER* r);
using RLFillSlot = int16_t (*)(RLRENDERER* r, uint16_t width, uint16_t rows);
using RLGlyphSlot = void (*)(RLRENDERER* r, uint8_t opcode, const RLGLYPHSTEP* glyphs, uint16_t count);
using RLLineSlot = void (*)(RLRENDERER* r);
using RLBrushSlot = void (*)(RLRENDERER* r);
using RLRealizeSlot = int16_t (*)(RLRENDERER* r);
using RLScaledBlitSlot = int16_t (*)(RLRENDERER* r, uint16_t factor);

// The operation slots, in the order of the record.
struct RLSLOTS {
  RLDrawSlot drawBitmapObject;
  RLDrawSlot blit;
  RLFillSlot fill;
  RLGlyphSlot glyphRun;
  RLLineSlot line;
  RLBrushSlot brushSelect;
  RLRealizeSlot brushRealize;
  RLScaledBlitSlot scaledBlit;
  RLLineSlot styledLine;
};

// One realised brush of the cache.
struct RLBRUSHSLOT {
  uint32_t id;     // 0: holds no brush
  uint8_t* cell;
  uint8_t* mask;
  uint16_t next;   // kNoSlot ends the chain
  uint32_t foreground, background;
};
inline constexpr uint16_t kNoSlot = 255;

// The playback state of one band.
struct RLPLAYSTATE {
  const uint8_t* op;   // the next opcode
  const uint8_t* end;  // the end of the block being played
  DEVBITMAP* band;
  RLBANDRECT rect;
  uint8_t partial;     // only part of the band list's rows is drawn
  uint16_t row, column, endColumn;
  uint8_t rop;
  uint8_t penStyle;
  CSMemBlock* dashHandle;
  uint8_t* dashes;     // {uint16 period, uint16 count, count x uint32}
  uint16_t stylePhase;
  uint32_t bkMode;
  uint32_t foreground, background;
  uint8_t foregroundLevel, backgroundLevel;
  uint32_t brushId;
  const uint8_t* brush;       // the current brush record (an object, or solidBrush)
  uint8_t solidBrush[sizeof(RPLBRUSHOBJ)];
  uint8_t* cell;              // the current realised cell and mask
  uint8_t* mask;
  uint32_t bitmapId;
  RLObjectView bitmap;        // type 3
  uint32_t stretchedId;
  RLObjectView stretched;     // type 11
  uint32_t glyphBatchId;
  RLObjectView glyphBatch;
  uint32_t continuationId;    // the continuation block in use, 0 none
  bool followed;              // a continuation was followed in this band
  const SliceLine* line;
  SliceLine lineRecord;
};

struct RLRENDERER {
  CSMemBlock* own;
  RLRENDERER** owner;
  DeviceContext* context;
  RLDEVICE* store;
  uint32_t renderType;
  const uint8_t* palette;
  uint32_t flags;              // kDirectPainting
  uint8_t matchMode;
  uint16_t originColumn, originRow;
  uint8_t cellMultX, cellMultY;
  uint8_t styleScaleX, styleScaleY;
  uint8_t matrixWidth, matrixHeight;
  const uint8_t* matrix[3];    // red (mono), green, blue
  int16_t lineError[4];
  CSMemBlock* cacheHandle;
  RLBRUSHSLOT* cache;
  uint16_t cacheCount, cacheHead, cacheFill;
  uint16_t cellWidth, cellHeight;
  uint16_t moduleCellSize;
  uint16_t maskSize;
  uint16_t cellSize;           // bytes of one realised cell
  RLPLAYSTATE play;
  REFINAREHANDLE* synthesis;  // made by the first synthesised piece drawn
  const SynthesisOps* synthesisOps;
  RLSLOTS slots;
  win::Module* module;
  RPCAPS caps;
};

enum : uint32_t { kDirectPainting = 0x1 };

// The 8 x 8 matrix of the renderers when the page description gives none,
// and its green (rows rotated one column left) and blue (rows rotated one
// row up) variants.
extern const uint8_t DefaultThresholdMatrix[64];
extern const uint8_t DefaultThresholdMatrixGreen[64];
extern const uint8_t DefaultThresholdMatrixBlue[64];

// Opens the renderer of a render type into *owner. 0, -1612, -1622, -1623.
int16_t RLOpenRenderer(RLDEVICE* store, RLRENDERER** owner, uint32_t render_type, const void* palette,
                       DeviceContext* context, const PAGESTUFFtag* page);
// Releases the module and every memory of the record and clears its owner
// slot; 0.
int16_t RLCloseRenderer(RLRENDERER* renderer);

// Brush selection of the internal sets: the cache entry of (brush, colours),
// realised on a miss.
void RLFindBrush(RLRENDERER* r);
// Brush selection of a module renderer: realised by the module every time.
void RLRealizeBrushExternal(RLRENDERER* r);

// The four brush realisers: 0, or -1622 for a style or pattern they do not
// take.
int16_t RLRealizeBrushMono(RLRENDERER* r);
int16_t RLRealizeBrushPlane3(RLRENDERER* r);
int16_t RLRealizeBrushIndex8(RLRENDERER* r);
int16_t RLRealizeBrushRGB24(RLRENDERER* r);
// Bit (r, c) of hatch cell `index` (64 x 64).
bool HatchBit(uint16_t index, uint32_t row, uint32_t column);

// Plays one band list (its kind-4 block of size bytes) into the band
// bitmap. 0, or the band's failure (the renderer is then closed).
int16_t RLPlayBand(RLRENDERER* renderer, DEVBITMAP* bitmap, const RLBANDRECT* rows, const uint8_t* list,
                   uint32_t size);
// The level of a colour: its grey level (mono), its palette index
// (indexed), else 0.
uint8_t RLLevelOf(const RLRENDERER& renderer, uint32_t colour);
// The band-start state: position 0, end column 100, ROP 0xCC, solid pen,
// transparent black on white, no brush or glyph batch.
void RLResetPlayState(RLRENDERER* renderer);
// Draws the selected bitmap object (type 3, or 11 when stretched) at the
// position by the raster operation: nothing for 0xAA, its rectangle filled
// for one that ignores the source, else blitted (scaled by factor). The
// selection is left to the caller.
int16_t RLDrawSelectedBitmap(RLRENDERER* renderer, bool stretched, uint16_t factor);
// The opcode interpreter: 0, the ORed statuses of the drawing slots, or
// -1622 for a malformed list.
int16_t RLExecute(RLRENDERER* renderer, const uint8_t* list, uint32_t size);
