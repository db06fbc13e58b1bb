/*
 * Opens and closes the renderer of a band and keeps its realised brushes. Opening picks the
 * drawing functions for the render type, loads an external module if the type names one, takes
 * scaling and threshold matrices from the page, and lays out the brush cache in one block. During
 * playback the selected brush function puts a cell into the play state, where the module drawing
 * functions find it. Internal types look brushes up in a least-recently-used list, while a module
 * has one cell that is realised anew at each selection. Closing gives the module its brush back
 * before unloading it, and frees the record last.
 */
#include "render/rl_renderer.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "comsvc/cs_handles.h"
#include "comsvc/cs_module.h"
#include "engine/dev_cont.h"
#include "platform/win/global_memory.h"
#include "render/bitmap_writer.h"
#include "render/raster_frame.h"
#include "render/rasterisers.h"
#include "render/rbpastub.h"
#include "render/rl_bitmap_object.h"
#include "render/rl_bytes.h"
#include "render/synthesis.h"

// Used for all three entries of a mono page, and for the first plane of a three-plane page, unless
// the page brings its own matrices.
const uint8_t DefaultThresholdMatrix[64] = {
    5,   231, 40,  209, 7,   214, 32,  193,  //
    104, 46,  167, 96,  108, 49,  153, 84,   //
    23,  177, 14,  255, 26,  182, 16,  237,  //
    139, 73,  121, 59,  143, 77,  125, 63,   //
    9,   220, 34,  198, 3,   226, 37,  203,  //
    112, 53,  157, 88,  100, 43,  162, 92,   //
    29,  188, 18,  243, 21,  172, 11,  249,  //
    148, 80,  129, 66,  134, 69,  116, 56,
};


// Each row is the same row of DefaultThresholdMatrix rotated left by one, so the planes do not
// share a threshold pattern position for position. A change to one table has to be carried into
// the others.
const uint8_t DefaultThresholdMatrixGreen[64] = {
    231, 40,  209, 7,   214, 32,  193, 5,    //
    46,  167, 96,  108, 49,  153, 84,  104,  //
    177, 14,  255, 26,  182, 16,  237, 23,   //
    73,  121, 59,  143, 77,  125, 63,  139,  //
    220, 34,  198, 3,   226, 37,  203, 9,    //
    53,  157, 88,  100, 43,  162, 92,  112,  //
    188, 18,  243, 21,  172, 11,  249, 29,   //
    80,  129, 66,  134, 69,  116, 56,  148,
};
// The rows of DefaultThresholdMatrix moved up by one, with its first row now last.
const uint8_t DefaultThresholdMatrixBlue[64] = {
    104, 46,  167, 96,  108, 49,  153, 84,   //
    23,  177, 14,  255, 26,  182, 16,  237,  //
    139, 73,  121, 59,  143, 77,  125, 63,   //
    9,   220, 34,  198, 3,   226, 37,  203,  //
    112, 53,  157, 88,  100, 43,  162, 92,   //
    29,  188, 18,  243, 21,  172, 11,  249,  //
    148, 80,  129, 66,  134, 69,  116, 56,   //
    5,   231, 40,  209, 7,   214, 32,  193,
};

namespace {

// Starts with the functions common to the render types, and the switch then sets those that depend
// on the pixel format. The initialiser goes by position, so it must follow the field order of
// RLSLOTS.
RLSLOTS SlotsOf(uint32_t render_type) {
  RLSLOTS s{RLDrawBitmapObject, nullptr, nullptr,      RLDrawGlyphRun, RLDrawLine,
            RLFindBrush,  nullptr, RLBlitScaled, RLDrawLine};
  switch (render_type) {
    case kRenderMono:
      s.fill = RLFillMono;
      s.blit = RLBlitMono;
      s.brushRealize = RLRealizeBrushMono;
      break;
    case kRenderPlanes3:
      s.fill = RLFillPlane3;
      s.blit = RLBlitPlane3;
      s.brushRealize = RLRealizeBrushPlane3;
      break;
    case kRenderIndex8:
      s.fill = RLFillIndex8;
      s.blit = RLBlitIndex8;
      s.brushRealize = RLRealizeBrushIndex8;
      break;
    case kRenderRGB24:
      s.fill = RLFillRGB24;
      s.blit = RLBlitRGB24;
      s.brushRealize = RLRealizeBrushRGB24;
      break;
    default:  // a module renderer draws and realises brushes itself
      s.blit = RLModuleBlit;
      s.fill = RLModuleFill;
      s.glyphRun = RLModuleGlyphRun;
      s.line = RLModuleLine;
      // Selection goes straight to the module and bypasses RLFindBrush, which is why brushRealize
      // can stay null here.
      s.brushSelect = RLRealizeBrushExternal;
      break;
  }
  return s;
}

// A multiplier of 0 would give a brush cell without width or height, so it counts as 1.
uint8_t AtLeastOne(uint8_t v) { return v ? v : 1; }

// A null result makes the caller keep the default matrices.
const uint8_t* MatrixOf(uint32_t handle) {
  return static_cast<const uint8_t*>(CSHandleGet(handle, kRPHandleMatrix));
}

// Carves the cache block into n entries followed by each entry's cell and
// mask, chained in entry order.
void InitCache(RLRENDERER& r, uint8_t* block, uint16_t n, uint32_t cell, uint32_t mask) {
  // The block must hold n entries, n cells and n masks. With n = 2 the order is entry 0, entry 1,
  // cell 0, mask 0, cell 1, mask 1.
  r.cache = reinterpret_cast<RLBRUSHSLOT*>(block);
  uint8_t* area = block + sizeof(RLBRUSHSLOT) * n;
  for (uint16_t i = 0; i < n; ++i) {
    RLBRUSHSLOT& e = r.cache[i];
    e = RLBRUSHSLOT{};
    e.cell = area;
    // A mask size of 0, as for modules, leaves the mask pointer null so that it does not point
    // into the next cell.
    e.mask = mask ? area + cell : nullptr;
    e.next = static_cast<uint16_t>(i + 1 < n ? i + 1 : kNoSlot);
    area += cell + mask;
  }
  r.cacheCount = n;
  r.cacheHead = 0;
  // cacheFill names the first entry never used; from there on the chain holds only unused entries,
  // in their original order.
  r.cacheFill = 0;
}

// May be called when no module is loaded, so the error paths of internal types can share it.
void ReleaseModule(RLRENDERER& r) {
  if (r.module) CSFreeLibrary(r.module);
  r.module = nullptr;
}

// Loads the module a render type names (its file name, looked up in the
// printer-driver directory only) and asks it for its entries.
int16_t OpenModule(RLRENDERER& r, uint32_t render_type) {
  // The render type of a module is the handle that RLModuleRenderType gave out for its name.
  const auto* name = static_cast<const std::u16string*>(CSHandleGet(render_type, kRPHandleModuleName));
  if (!name || CSLoadLibrary(name->c_str(), &r.module) != 0 || !r.module) {
    r.module = nullptr;
    return static_cast<int16_t>(kRPErrModule);
  }
  void* entry = nullptr;
  if (CSGetProcAddress(r.module, kRPGetCapabilitiesEntry, &entry) != 0 || !entry) {
    ReleaseModule(r);
    return static_cast<int16_t>(kRPErrRenderList);
  }
  reinterpret_cast<RPGetCapabilitiesFn>(entry)(&r.caps);
  // Brush realisation is the one entry a module must have. The pixel, line and blit entries may be
  // missing and are tested where they are used.
  if (!r.caps.realizeBrush) {
    ReleaseModule(r);
    return static_cast<int16_t>(kRPErrRenderList);
  }
  return 0;
}

}  // namespace

// Builds the renderer in a local record and copies it to memory of its own only when everything
// has succeeded. Until then *owner is null, and each failure releases what was opened before it.
int16_t RLOpenRenderer(RLDEVICE* store, RLRENDERER** owner, uint32_t render_type, const void* palette,
                       DeviceContext* context, const PAGESTUFFtag* page) {
  if (!owner || !page) return static_cast<int16_t>(kRPErrArgument);
  *owner = nullptr;
  // Values above the last internal type are taken as handles of module names.
  const bool module = render_type > kRenderLastInternal;
  if (!module && BandFormatOf(render_type).planes == 0) return static_cast<int16_t>(kRPErrRenderList);

  RLRENDERER r{};
  r.owner = owner;
  r.context = context;
  r.store = store;
  r.renderType = render_type;
  r.palette = static_cast<const uint8_t*>(palette);
  const bool rotated = page->rotated != 0;
  if (!rotated) {
    r.originColumn = static_cast<uint16_t>(page->originColumn);
    r.originRow = static_cast<uint16_t>(page->originRow);
    r.cellMultX = AtLeastOne(page->cellMultX), r.cellMultY = AtLeastOne(page->cellMultY);
    r.styleScaleX = AtLeastOne(page->styleScaleX), r.styleScaleY = AtLeastOne(page->styleScaleY);
  } else {
    // On a rotated page the axes change places: with a printable length of 3300, origin row 100
    // and origin column 50, the column becomes 3200 and the row 50. The multipliers and style
    // scales are swapped to match.
    r.originColumn = static_cast<uint16_t>(page->printableLength - page->originRow);
    r.originRow = static_cast<uint16_t>(page->originColumn);
    r.cellMultX = AtLeastOne(page->cellMultY), r.cellMultY = AtLeastOne(page->cellMultX);
    r.styleScaleX = AtLeastOne(page->styleScaleY), r.styleScaleY = AtLeastOne(page->styleScaleX);
  }
  // Multipliers 2 and 3 give a cell of 16 by 24 pixels; its mask, at one bit per pixel, takes 48
  // bytes.
  r.cellWidth = static_cast<uint16_t>(8 * r.cellMultX);
  r.cellHeight = static_cast<uint16_t>(8 * r.cellMultY);
  r.maskSize = static_cast<uint16_t>(r.cellWidth * r.cellHeight / 8);
  r.slots = SlotsOf(render_type);
  r.synthesisOps = &DefaultSynthesis();

  uint32_t cell = 0, mask = r.maskSize;
  uint16_t entries = 0;
  if (!module) {
    r.matrixWidth = r.matrixHeight = 8;
    r.matrix[0] = DefaultThresholdMatrix;
    r.matrix[1] = DefaultThresholdMatrixGreen;
    r.matrix[2] = DefaultThresholdMatrixBlue;
    uint32_t handles[3];
    // The three handles are copied as bytes, so nothing is assumed about the type or alignment of
    // the field.
    std::memcpy(handles, reinterpret_cast<const uint8_t*>(page) + offsetof(PAGESTUFFtag, matrix), sizeof handles);
    switch (render_type) {
      case kRenderMono:
        r.matrix[1] = r.matrix[2] = DefaultThresholdMatrix;
        // A mono page uses only the middle handle, and that matrix then serves all three entries.
        if (page->matrixWidth && page->matrixHeight && MatrixOf(handles[1])) {
          r.matrixWidth = page->matrixWidth, r.matrixHeight = page->matrixHeight;
          r.matrix[0] = r.matrix[1] = r.matrix[2] = MatrixOf(handles[1]);
        }
        cell = r.maskSize;
        break;
      case kRenderPlanes3:
        // The page's matrices are taken only when all three are there; otherwise all three
        // defaults stay, so sets are never mixed.
        if (page->matrixWidth && page->matrixHeight && MatrixOf(handles[0]) && MatrixOf(handles[1]) &&
            MatrixOf(handles[2])) {
          r.matrixWidth = page->matrixWidth, r.matrixHeight = page->matrixHeight;
          for (int i = 0; i < 3; ++i) r.matrix[i] = MatrixOf(handles[i]);
        }
        cell = 3u * r.maskSize;
        break;
      case kRenderIndex8:
        r.matchMode = page->paletteMatch;
        cell = 8u * r.maskSize;
        break;
      default:
        // The cell sizes follow the bits per pixel: an 8 by 8 cell takes 8 bytes for mono, 24 for
        // three planes, 64 for index and 192 for RGB.
        cell = 24u * r.maskSize;
        break;
    }
    r.cellSize = static_cast<uint16_t>(cell);
    // An 8 by 8 RGB cell gives 65535 / (192 + 8 + 24) = 292, cut to 255 entries; at 32 by 32 it
    // gives 65535 / (3072 + 128 + 24) = 20. A cell too large for even one entry gives 0, which is
    // refused below.
    const uint32_t n = 65535u / (cell + mask + 24);
    entries = static_cast<uint16_t>(n < 255 ? n : 255);
  } else {
    if (int16_t st = OpenModule(r, render_type)) return st;
    // Called without a brush or a cell, the module answers with the size its cell needs. An answer
    // outside 1 to 65534 becomes 0 and ends the opening below.
    const int32_t size = r.caps.realizeBrush(context, nullptr, nullptr, 0, 0, 0, 0, 0);
    r.moduleCellSize = static_cast<uint16_t>(size > 0 && size < 0xFFFF ? size : 0);
    cell = r.moduleCellSize;
    r.cellSize = r.moduleCellSize;
    mask = 0;
    r.maskSize = 0;
    // One entry is enough, because RLRealizeBrushExternal reuses the first cell for each brush.
    entries = 1;
  }

  // The cache: entries first, then each entry's cell and mask.
  void* block = nullptr;
  if (entries == 0 || cell == 0 ||
      RBPAAlloc(context, &r.cacheHandle, &block, kMemGeneral,
                static_cast<uint32_t>(sizeof(RLBRUSHSLOT) * entries + (cell + mask) * entries)) < 0) {
    ReleaseModule(r);
    return static_cast<int16_t>(kRPErrNoMemory);
  }
  InitCache(r, static_cast<uint8_t*>(block), entries, cell, mask);

  void* p = nullptr;
  CSMemBlock* own = nullptr;
  if (RBPAAlloc(context, &own, &p, kMemGeneral, sizeof(RLRENDERER)) < 0) {
    // Nothing opened is left behind.
    RBPAFree(context, &r.cacheHandle, kMemGeneral);
    ReleaseModule(r);
    return static_cast<int16_t>(kRPErrNoMemory);
  }
  // The record must know its own memory block before it is copied, since RLCloseRenderer frees it
  // by this handle. The cache pointers survive the copy because the cache is a separate block.
  r.own = own;
  auto* record = new (p) RLRENDERER(r);
  *owner = record;
  return 0;
}

int16_t RLCloseRenderer(RLRENDERER* r) {
  if (!r) return 0;
  RLPLAYSTATE& s = r->play;
  // The cell is set only once a brush has been selected. It must go back to the module while the
  // library is still loaded and before the cache holding it is freed.
  if (r->module && s.cell && r->caps.realizeBrush) {
    s.brush = nullptr;
    r->caps.realizeBrush(r->context, s.cell, nullptr, 0, 0, 0, 0, 0);
  }
  ReleaseModule(*r);
  if (r->synthesis && r->synthesisOps && r->synthesisOps->RefinaDeInitRE) r->synthesisOps->RefinaDeInitRE(r->synthesis);
  r->synthesis = nullptr;
  if (s.dashHandle) RBPAFree(r->context, &s.dashHandle, kMemGeneral);
  RBPAFree(r->context, &r->cacheHandle, kMemGeneral);
  // Clears the opener's pointer, which would otherwise name freed memory.
  if (r->owner) *r->owner = nullptr;
  // The context and handle are copied out first, because the record that holds them is the memory
  // being freed.
  DeviceContext* context = r->context;
  CSMemBlock* own = r->own;
  RBPAFree(context, &own, kMemGeneral);
  return 0;
}

// Finds the brush by id and both colours and moves its entry to the front, so the tail is the one
// longest unused. With three entries, brushes A, B, C take entries 0, 1, 2 and the chain ends as
// 2, 1, 0; a fourth brush then replaces A in entry 0.
void RLFindBrush(RLRENDERER* r) {
  RLPLAYSTATE& s = r->play;
  const uint32_t id = s.brushId, fg = s.foreground, bg = s.background;
  uint16_t prev = kNoSlot, i = r->cacheHead;
  uint16_t taken = kNoSlot;
  while (i != kNoSlot) {
    RLBRUSHSLOT& e = r->cache[i];
    if (i == r->cacheFill) {
      // An entry never used yet: taken without comparing, and unlinked from
      // where it stands.
      taken = i;
      // Must be read before the relinking below overwrites e.next.
      r->cacheFill = e.next;
      break;
    }
    if (e.id == id && e.foreground == fg && e.background == bg) {
      if (i != r->cacheHead) {
        r->cache[prev].next = e.next;
        e.next = r->cacheHead;
        r->cacheHead = i;
      }
      s.cell = e.cell;
      s.mask = e.mask;
      return;
    }
    if (e.next == kNoSlot) {
      taken = i;  // the least recently used
      break;
    }
    prev = i;
    i = e.next;
  }
  if (taken == kNoSlot) return;
  RLBRUSHSLOT& e = r->cache[taken];
  if (taken != r->cacheHead) {
    r->cache[prev].next = e.next;
    e.next = r->cacheHead;
    r->cacheHead = taken;
  }
  e.id = id, e.foreground = fg, e.background = bg;
  // The realiser gets only the renderer, so the key, cell and mask have to be in place before it
  // is called.
  s.cell = e.cell;
  s.mask = e.mask;
  // A brush the realiser refuses is not kept under its key.
  if (!r->slots.brushRealize || r->slots.brushRealize(r) < 0) e.id = 0;
}

// Realises the current brush on every call, without comparing it to the last one. The first call
// takes the cell from the cache; later ones have the module release the old brush and reuse the
// same cell.
void RLRealizeBrushExternal(RLRENDERER* r) {
  RLPLAYSTATE& s = r->play;
  if (!r->caps.realizeBrush) return;
  if (s.cell)
    r->caps.realizeBrush(r->context, s.cell, nullptr, 0, 0, 0, 0, 0);
  else
    s.cell = r->cache ? r->cache[0].cell : nullptr;
  if (!s.brush || !s.cell) return;
  // The module takes a Win16 logical brush: style, colour, hatch. A pattern
  // travels as a temporary DEVBITMAP in a global memory block named by the
  // hatch field; the stored brush record is left as it is.
  const uint16_t style = rl::Get16(s.brush + 12);
  uint8_t logical[8];
  // A copy, because the hatch field at byte 6 may be replaced below.
  std::memcpy(logical, s.brush + 12, 8);
  win::HGlobal pattern_block = 0;
  uint32_t pattern_id = 0;
  if (style == 3) {
    RLObjectView view{};
    if (r->flags & kDirectPainting) {
      // A direct page's brush is the physical brush, which names its
      // pattern object by a handle.
      if (PatternObject* p = PatternOf(rl::Get32(s.brush + 36))) view = RLObjectView{p->record.get(), p->size, p->bits()};
    } else {
      // A nonzero pattern_id also marks that an object was locked and must be unlocked at the end.
      pattern_id = rl::Get32(s.brush + 14);
      view = RLLockObject(r->store, pattern_id);
    }
    if (view.record && view.bits && view.size >= sizeof(RPLBITMAPOBJ)) {
      pattern_block = win::GlobalAlloc(win::kGhnd, sizeof(DEVBITMAP));
      if (auto* bm = static_cast<DEVBITMAP*>(win::GlobalLock(pattern_block))) {
        *bm = BitmapHeaderOf(view, r->context);
        win::GlobalUnlock(pattern_block);
      }
      rl::Put16(logical + 6, static_cast<uint16_t>(pattern_block));
    }
  }
  // The column goes in the low word and the row in the high word. Adding the band's top keeps the
  // pattern in step from band to band: column 16, row 8 and top 100 give 0x006C0010.
  const uint32_t origin = r->originColumn | uint32_t(uint16_t(r->originRow + s.rect.top)) << 16;
  r->caps.realizeBrush(r->context, logical, reinterpret_cast<RPBRUSH*>(s.cell), origin, r->cellMultX, r->cellMultY,
                       s.foreground, s.background);
  // The temporary header and the locked object are let go only after the module has returned,
  // since it reads the pattern through them during the call.
  if (pattern_block) win::GlobalFree(pattern_block);
  if (pattern_id) RLUnlockObject(r->store, pattern_id);
}
