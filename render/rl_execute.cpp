// The render-list executor: plays one band list into the band bitmap
// through the renderer's slots. Every operand, object and continuation is
// checked against the block that holds it; a malformed list ends the band
// with -1622 and never reads outside a block.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/dev_cont.h"
#include "render/line_geometry.h"
#include "render/raster_frame.h"
#include "render/rasterisers.h"
#include "render/rbpastub.h"
#include "render/rl_bytes.h"
#include "render/rl_renderer.h"
#include "render/rop_kernels.h"

namespace {

// Both codes are negative as 16-bit values, so OR-ing either into a result makes it negative and
// ends the loop in Run.
constexpr int16_t kMalformed = static_cast<int16_t>(kRPErrRenderList);
constexpr int16_t kNoMemory = static_cast<int16_t>(kRPErrNoMemory);
// The band ends where it stands, as a fault would end it: what was drawn
// stays, the result so far is answered.
constexpr int16_t kStop = 1;

// Ids from kSolidBrushId up carry a colour in themselves and hold no lock, so they must not be
// passed to the unlock call.
bool RealObject(uint32_t id) { return id != 0 && id < kSolidBrushId; }
// Black, white, inversion and no-op fill without a brush.
bool BrushlessRop(uint8_t rop) { return rop == 0x00 || rop == 0x55 || rop == 0xAA || rop == 0xFF; }

// A bitmap object (types 3, 11) whose rows lie inside its record.
bool BitmapFits(const RLObjectView& v) {
  // Stretched objects keep their bitmap description at offset 64, the others at offset 12; the
  // field order is the same in both.
  if (!v.record || !v.bits) return false;
  const bool stretched = static_cast<int16_t>(rl::Get16(v.record + 4)) == kBlockStretched;
  const uint8_t* d = v.record + (stretched ? 64 : 12);
  const uint64_t rows = rl::Get16(d + 2), planes = d[6], row_bytes = rl::Get16(d + 8);
  const uint16_t bits = d[7];
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  if (planes != 1 && planes != 3) return false;
  // The product of two 16-bit fields and 3 planes can exceed 32 bits, hence the 64-bit operands.
  return uint64_t(v.bits - v.record) + rows * planes * row_bytes <= v.size;
}

// A glyph batch whose offset table lies inside its record; each glyph is
// checked when it is drawn (a bad one draws nothing).
bool GlyphBatchFits(const RLObjectView& v) {
  if (!v.record || v.size < sizeof(RPLGLYPHOBJ)) return false;
  // The table takes 2 bytes for each glyph.
  const uint32_t n = rl::Get16(v.record + 12);
  return sizeof(RPLGLYPHOBJ) + 2u * n <= v.size;
}


// Interprets the list one opcode at a time. Run fetches the opcode, Perform reads its operands
// from the same cursor, and the helpers update the play state or call a slot. Cursor and end live
// in the play state, which lets a continuation redirect playback just by replacing both.
class Player {
 public:
  explicit Player(RLRENDERER& r) : r_(r), s_(r.play) {}

  int16_t Run(const uint8_t* list, uint32_t size) {
    if (!list || size < sizeof(RPLBANDHDR)) return kMalformed;
    s_.op = list + sizeof(RPLBANDHDR);
    s_.end = list + size;
    int16_t result = 0;
    // The fault guard: a slot that throws ends the band where it stands and
    // what the band holds is let go. A slot whose memory cannot be had has
    // failed as one that answers -1612 has; any other fault answers the
    // result so far.
    try {
      while (true) {
        uint8_t op;
        // Running out of bytes before opcode 20 is an error, not a normal end.
        if (!Read(&op, 1)) {
          result = kMalformed;
          break;
        }
        if (op == 20) break;
        const int16_t st = Perform(op);
        // Tested before the OR below, so the stop marker never shows up in the returned result.
        if (st == kStop) break;
        // Positive statuses accumulate and playback goes on; a negative one sets the sign bit and
        // ends it.
        result = static_cast<int16_t>(result | st);
        if (result < 0) break;
      }
    } catch (const std::bad_alloc&) {
      result = static_cast<int16_t>(result | kNoMemory);
    } catch (...) {
    }
    // A line slot that throws skips the reset in Line, which would leave this pointer set.
    s_.line = nullptr;
    ReleaseAll();
    return result;
  }

 private:
  bool Read(void* out, uint32_t n) {
    // A failed read leaves the cursor where it was. Operands read earlier by the same opcode stay
    // consumed and may already be stored.
    if (uint32_t(s_.end - s_.op) < n) return false;
    std::memcpy(out, s_.op, n);
    s_.op += n;
    return true;
  }
  template <typename T>
  bool Get(T* v) {
    return Read(v, sizeof(T));
  }

  void Release(uint32_t& id) {
    if (RealObject(id)) RLUnlockObject(r_.store, id);
    id = 0;
  }
  // Reached by every way out of the loop in Run. The continuation can be let go only here, after
  // playback, because the cursor points into it until then.
  void ReleaseAll() {
    Release(s_.glyphBatchId);
    s_.glyphBatch = RLObjectView{};
    if (RealObject(s_.brushId)) RLUnlockObject(r_.store, s_.brushId);
    s_.brushId = 0;
    s_.brush = nullptr;
    Release(s_.continuationId);
    if (s_.dashHandle) RBPAFree(r_.context, &s_.dashHandle, kMemGeneral);
    s_.dashes = nullptr;
  }

  // Builds the brush record inside the play state, so a solid colour needs no stored object. The
  // clearing leaves the field at offset 12 zero, which the blit takes to mean a solid brush.
  void SelectSolid(uint32_t id) {
    if (RealObject(s_.brushId) && s_.brushId != id) RLUnlockObject(r_.store, s_.brushId);
    std::memset(s_.solidBrush, 0, sizeof s_.solidBrush);
    rl::Put32(s_.solidBrush, id);
    rl::Put16(s_.solidBrush + 4, static_cast<uint16_t>(kBlockBrush));
    rl::Put32(s_.solidBrush + 8, sizeof(RPLBRUSHOBJ));
    // The low 24 bits of the id are the colour.
    rl::Put32(s_.solidBrush + 14, id & 0xFFFFFF);
    s_.brushId = id;
    s_.brush = s_.solidBrush;
    if (r_.slots.brushSelect) r_.slots.brushSelect(&r_);
  }

  // Makes a locked object the current brush (the old one is let go).
  int16_t SelectBrush(uint32_t id, const RLObjectView& v) {
    // The caller hands over its lock: it is given back here on failure and otherwise held until
    // another brush is selected or the band ends.
    if (v.size < sizeof(RPLBRUSHOBJ)) {
      RLUnlockObject(r_.store, id);
      return kMalformed;
    }
    if (RealObject(s_.brushId) && s_.brushId != id) RLUnlockObject(r_.store, s_.brushId);
    s_.brushId = id;
    s_.brush = v.record;
    if (r_.slots.brushSelect) r_.slots.brushSelect(&r_);
    return 0;
  }

  // The type field at offset 4 decides what a stored object becomes. Accepted cases return with
  // the lock still held; every break falls through to the unlock and the malformed answer at the
  // end.
  int16_t Select(uint32_t id) {
    if (id >= kSolidBrushId) {
      SelectSolid(id);
      return 0;
    }
    const RLObjectView v = RLLockObject(r_.store, id);
    if (!v.record) return kMalformed;
    switch (static_cast<int16_t>(rl::Get16(v.record + 4))) {
      case kBlockGlyphBatch:
        if (!GlyphBatchFits(v)) break;
        if (s_.glyphBatchId != id) Release(s_.glyphBatchId);
        s_.glyphBatchId = id;
        s_.glyphBatch = v;
        return 0;
      case kBlockBrush:
        return SelectBrush(id, v);
      case kBlockBitmap:
        if (!BitmapFits(v)) break;
        // This lock is held until DrawObject has drawn the bitmap.
        s_.bitmapId = id;
        s_.bitmap = v;
        return 0;
      case kBlockStretched:
        if (!BitmapFits(v)) break;
        s_.stretchedId = id;
        s_.stretched = v;
        return 0;
      // The length field at offset 20 plus the header must equal the object's size exactly, and
      // the band number at offset 6 must be the band being played.
      case kBlockContinuation: {
        // The rest of this band's list: checked like a band list.
        if (v.size < sizeof(RPLBANDHDR) || rl::Get16(v.record + 20) + sizeof(RPLBANDHDR) != v.size ||
            rl::Get16(v.record + 6) != r_.store->currentBand)
          break;
        // The first continuation replaces the band's own list, so that is released; later ones
        // release the continuation before them. The new block is already locked by then, and the
        // id operand has been copied out of the old one.
        if (!s_.followed) {
          s_.followed = true;
          RLReleaseBand(r_.store);
        } else if (s_.continuationId != id) {
          Release(s_.continuationId);
        }
        s_.continuationId = id;
        // Whatever followed this opcode in the old block is abandoned: the next read in Run starts
        // in the new block.
        s_.op = v.record + sizeof(RPLBANDHDR);
        s_.end = v.record + v.size;
        return 0;
      }
      default:
        break;
    }
    RLUnlockObject(r_.store, id);
    return kMalformed;
  }

  // A missing brush ends the band quietly instead of counting as an error, unless the raster
  // operation needs none.
  int16_t Fill(uint16_t width, uint16_t rows) {
    if (!s_.brush && !BrushlessRop(s_.rop)) return kStop;
    return r_.slots.fill ? r_.slots.fill(&r_, width, rows) : 0;
  }

  // Slots receive only the renderer, so the line is passed through the play state, and the pointer
  // is valid only during the call.
  void Line(const SliceLine& line) {
    s_.lineRecord = line;
    s_.line = &s_.lineRecord;
    RLLineSlot slot = s_.penStyle == 0 ? r_.slots.line : r_.slots.styledLine;
    if (slot) slot(&r_);
    s_.line = nullptr;
  }

  // Draws from the current position and then moves it to the end point, so successive calls form a
  // connected polyline. The setup call takes columns before rows.
  void LineTo(int16_t row, int16_t column) {
    SliceLine l;
    SetupSliceLine(static_cast<int16_t>(s_.column), static_cast<int16_t>(s_.row), column, row, s_.penStyle != 0, &l);
    Line(l);
    s_.row = static_cast<uint16_t>(row);
    s_.column = static_cast<uint16_t>(column);
  }

  // A selected bitmap serves one draw: it is unlocked and cleared afterwards, whatever the status.
  // A second draw without a new selection finds no record and stops the band.
  int16_t DrawObject(bool stretched, uint16_t factor) {
    RLObjectView& v = stretched ? s_.stretched : s_.bitmap;
    uint32_t& id = stretched ? s_.stretchedId : s_.bitmapId;
    if (!v.record) return kStop;
    const int16_t st = RLDrawSelectedBitmap(&r_, stretched, factor);
    RLUnlockObject(r_.store, id);
    id = 0;
    v = RLObjectView{};
    return st;
  }

  int16_t Glyphs(uint8_t op) {
    // A run's count is a single byte, so 255 steps are the most it can ask for.
    RLGLYPHSTEP steps[255];
    uint16_t count = 1;
    uint8_t n8 = 0;
    // Goes through a byte because reading straight into the 16-bit index would consume two bytes
    // of the list.
    auto index8 = [&](uint16_t* v) {
      uint8_t b;
      if (!Get(&b)) return false;
      *v = b;
      return true;
    };
    auto index16 = [&](uint16_t* v) { return Get(v); };
    auto delta = [&](RLGLYPHSTEP* g) {
      int8_t dr, dc;
      if (!Get(&dr) || !Get(&dc)) return false;
      // Deltas add up in the play state: from column 100, steps of 10 and -3 place glyphs at 110
      // and 107, and the next opcode continues from 107.
      s_.row = static_cast<uint16_t>(s_.row + dr);
      s_.column = static_cast<uint16_t>(s_.column + dc);
      g->row = static_cast<int16_t>(s_.row), g->column = static_cast<int16_t>(s_.column);
      return true;
    };
    RLGLYPHSTEP& g = steps[0];
    // The forms without a delta draw at the current position and leave it unchanged.
    g.row = static_cast<int16_t>(s_.row), g.column = static_cast<int16_t>(s_.column);
    bool ok;
    switch (op) {
      case 96:
        ok = index8(&g.index);
        break;
      case 97:
      // These four share an operand layout; the opcode is handed to the slot, which can tell them
      // apart.
      case 101:
      case 102:
      case 103:
        ok = index16(&g.index);
        break;
      case 98:
        ok = delta(&g) && index8(&g.index);
        break;
      case 99:
        ok = delta(&g) && index16(&g.index);
        break;
      default:  // 100: a run
        ok = Get(&n8);
        count = n8;
        for (uint16_t i = 0; ok && i < count; ++i) ok = delta(&steps[i]) && index8(&steps[i].index);
        break;
    }
    // All steps are decoded before anything is drawn, so a truncated run draws none of its glyphs.
    if (!ok) return kMalformed;
    if (!s_.glyphBatch.record) return kStop;
    // A run of zero glyphs is valid and draws nothing.
    if (count && r_.slots.glyphRun) r_.slots.glyphRun(&r_, op, steps, count);
    return 0;
  }

  // Operands must be consumed exactly, even when an opcode has no effect, because the next opcode
  // is read from wherever the cursor is left.
  int16_t Perform(uint8_t op) {
    switch (op) {
      case 0:
      case 2:
      case 4: {
        int16_t v;
        if (!Get(&v)) return kMalformed;
        (op == 0 ? s_.row : op == 2 ? s_.column : s_.endColumn) = static_cast<uint16_t>(v);
        return 0;
      }
      // Signed 8-bit steps on the fields that opcodes 0, 2 and 4 set outright; sums wrap at 16
      // bits.
      case 1:
      case 3:
      case 5: {
        int8_t d;
        if (!Get(&d)) return kMalformed;
        uint16_t& v = op == 1 ? s_.row : op == 3 ? s_.column : s_.endColumn;
        v = static_cast<uint16_t>(v + d);
        return 0;
      }
      case 16: {
        uint32_t id;
        return Get(&id) ? Select(id) : kMalformed;
      }
      case 17: {
        uint16_t id;
        return Get(&id) ? Select(id) : kMalformed;
      }
      case 18: {
        uint8_t id;
        return Get(&id) ? Select(id) : kMalformed;
      }
      case 19:
        return 0;
      case 21:
        return Get(&s_.rop) ? 0 : kMalformed;
      case 22:
        return Get(&s_.penStyle) ? 0 : kMalformed;
      // Raster operation and brush in one opcode. Unlike Select, it accepts no other object type
      // and does not look for solid colour ids. The raster operation is stored even when the brush
      // is then refused.
      case 25: {
        uint16_t id;
        if (!Get(&s_.rop) || !Get(&id)) return kMalformed;
        const RLObjectView v = RLLockObject(r_.store, id);
        if (!v.record) return kMalformed;
        if (static_cast<int16_t>(rl::Get16(v.record + 4)) != kBlockBrush) {
          RLUnlockObject(r_.store, id);
          return kMalformed;
        }
        return SelectBrush(id, v);
      }
      case 26: {
        int16_t v;
        if (!Get(&v)) return kMalformed;
        s_.stylePhase = static_cast<uint16_t>(v);
        return 0;
      }
      case 27: {
        uint16_t mode;
        if (!Get(&mode) || !Get(&s_.foreground) || !Get(&s_.background)) return kMalformed;
        s_.bkMode = mode;
        // The levels are derived from the two colours and must be refreshed whenever either
        // changes.
        s_.foregroundLevel = RLLevelOf(r_, s_.foreground);
        s_.backgroundLevel = RLLevelOf(r_, s_.background);
        std::memset(r_.lineError, 0, sizeof r_.lineError);
        return 0;
      }
      case 28: {
        // The entries take 4 bytes each and are checked before anything is allocated. Three
        // entries mean 12 bytes in the list and a 16-byte buffer, which starts with the period and
        // the count.
        uint16_t period, n;
        if (!Get(&period) || !Get(&n) || uint32_t(s_.end - s_.op) < 4u * n) return kMalformed;
        if (s_.dashHandle) RBPAFree(r_.context, &s_.dashHandle, kMemGeneral);
        s_.dashes = nullptr;
        void* p = nullptr;
        const int32_t saved = r_.context ? r_.context->lastError : 0;
        if (RBPAAlloc(r_.context, &s_.dashHandle, &p, kMemGeneral, 4u + 4u * n) >= 0) {
          s_.dashes = static_cast<uint8_t*>(p);
          rl::Put16(s_.dashes, period);
          rl::Put16(s_.dashes + 2, n);
          std::memcpy(s_.dashes + 4, s_.op, 4u * n);
        } else if (r_.context) {
          r_.context->lastError = saved;  // a dash list that cannot be had is no failure
        }
        // Skips the entries even when the allocation failed, so the next opcode is still found.
        s_.op += 4u * n;
        return 0;
      }
      case 29:
        if (s_.dashHandle) RBPAFree(r_.context, &s_.dashHandle, kMemGeneral);
        s_.dashes = nullptr;
        return 0;
      case 32: {
        int16_t row, column;
        if (!Get(&row) || !Get(&column)) return kMalformed;
        LineTo(row, column);
        return 0;
      }
      // Opcode 33 holds absolute points and 35 signed byte steps, each taken from the previous end
      // point. Points are drawn as they are read, so those before a truncated one stay drawn.
      case 33:
      case 35: {
        uint8_t n;
        if (!Get(&n)) return kMalformed;
        for (uint8_t i = 0; i < n; ++i) {
          int16_t row, column;
          if (op == 33) {
            if (!Get(&row) || !Get(&column)) return kMalformed;
          } else {
            int8_t dr, dc;
            if (!Get(&dr) || !Get(&dc)) return kMalformed;
            row = static_cast<int16_t>(s_.row + dr), column = static_cast<int16_t>(s_.column + dc);
          }
          LineTo(row, column);
        }
        return 0;
      }
      case 34: {
        int8_t dr, dc;
        if (!Get(&dr) || !Get(&dc)) return kMalformed;
        LineTo(static_cast<int16_t>(s_.row + dr), static_cast<int16_t>(s_.column + dc));
        return 0;
      }
      // A line whose slices are already computed. The code byte holds four 2-bit fields, each
      // stored plus 1: 0x96 is 10 01 01 10, giving run steps of 1 and 0 and adjustments of 0 and
      // 1. Unlike LineTo, it leaves the current position alone.
      case 36: {
        uint8_t code;
        int16_t v[9];
        if (!Get(&code) || !Read(v, sizeof v)) return kMalformed;
        SliceLine l{};
        l.x0 = static_cast<int16_t>(s_.column), l.y0 = static_cast<int16_t>(s_.row);
        l.runStepX = static_cast<int16_t>(((code >> 6) & 3) - 1), l.runStepY = static_cast<int16_t>(((code >> 4) & 3) - 1);
        l.adjustX = static_cast<int16_t>(((code >> 2) & 3) - 1), l.adjustY = static_cast<int16_t>((code & 3) - 1);
        l.slices = v[0], l.errorStart = v[1], l.errorAddNonNegative = v[2], l.errorAddNegative = v[3];
        l.firstRun = v[4], l.lastRun = v[5], l.wholeRun = v[6];
        // The end point is stored relative to the start.
        l.x1 = static_cast<int16_t>(l.x0 + v[7]), l.y1 = static_cast<int16_t>(l.y0 + v[8]);
        l.stepCode = code;
        Line(l);
        return 0;
      }
      // Fills one row from column up to but not including endColumn, then moves down a row.
      // Starting from 10 and 100, opcode 49 with -1 and 2 fills 93 pixels from column 9.
      case 48:
      case 49: {
        if (op == 49) {
          int8_t dc, de;
          if (!Get(&dc) || !Get(&de)) return kMalformed;
          s_.column = static_cast<uint16_t>(s_.column + dc);
          s_.endColumn = static_cast<uint16_t>(s_.endColumn + de);
        }
        const int16_t st = Fill(static_cast<uint16_t>(s_.endColumn - s_.column), 1);
        s_.row = static_cast<uint16_t>(s_.row + 1);
        return st;
      }
      case 50: {
        // The count is only peeked at, so the cursor still points to it when RLFillSpanList is
        // called. Each span takes 6 bytes.
        uint16_t n;
        if (uint32_t(s_.end - s_.op) < 2 || (std::memcpy(&n, s_.op, 2), uint32_t(s_.end - s_.op) < 2u + 6u * n))
          return kMalformed;
        if (!s_.brush && !BrushlessRop(s_.rop)) return kStop;
        return RLFillSpanList(&r_);
      }
      // Height comes before width in the list, while Fill takes the width first.
      case 64: {
        uint8_t h, w;
        if (!Get(&h) || !Get(&w)) return kMalformed;
        return Fill(w, h);
      }
      case 65: {
        int16_t h, w;
        if (!Get(&h) || !Get(&w)) return kMalformed;
        return Fill(static_cast<uint16_t>(w), static_cast<uint16_t>(h));
      }
      case 81: {
        uint16_t factor;
        if (!Get(&factor)) return kMalformed;
        return DrawObject(false, factor);
      }
      case 84:
        return DrawObject(true, 1);
      case 96:
      case 97:
      case 98:
      case 99:
      case 100:
      case 101:
      case 102:
      case 103:
        return Glyphs(op);
      // An unknown opcode has no known operand length, so playback cannot skip it.
      default:
        return kMalformed;
    }
  }

  RLRENDERER& r_;
  RLPLAYSTATE& s_;
};

}  // namespace

// A grey level for mono bands, a palette index for 8-bit bands, and 0 for the other types.
uint8_t RLLevelOf(const RLRENDERER& r, uint32_t colour) {
  if (r.renderType == kRenderMono) return GreyLevel(colour);
  if (r.renderType == kRenderIndex8) return PaletteIndexOf(r.palette, r.matchMode, colour);
  return 0;
}

// Raster operation 0xAA leaves the destination as it is, so nothing is called for it. Otherwise
// the choice is a plain fill, the stretched slot, the unscaled blit or the scaled one. A slot that
// is not set counts as success.
int16_t RLDrawSelectedBitmap(RLRENDERER* r, bool stretched, uint16_t factor) {
  const RLPLAYSTATE& s = r->play;
  const RLObjectView& v = stretched ? s.stretched : s.bitmap;
  if (!v.record || s.rop == 0xAA) return 0;
  if (!RopNeedsSource(s.rop)) {
    // The object's rectangle filled with the brush, whatever the factor.
    if (!s.brush && !BrushlessRop(s.rop)) return 0;
    const uint8_t* d = v.record + (stretched ? 64 : 12);
    return r->slots.fill ? r->slots.fill(r, rl::Get16(d + 4), rl::Get16(d + 2)) : 0;
  }
  if (stretched) return r->slots.drawBitmapObject ? r->slots.drawBitmapObject(r) : 0;
  if (factor == 1) return r->slots.blit ? r->slots.blit(r) : 0;
  return r->slots.scaledBlit ? r->slots.scaledBlit(r, factor) : 0;
}

// Object ids are overwritten without unlocking, so locks from an earlier band must already be
// gone, as ReleaseAll leaves them. The band, its rectangle and the partial flag are not touched.
void RLResetPlayState(RLRENDERER* r) {
  RLPLAYSTATE& s = r->play;
  s.penStyle = 0;
  s.dashes = nullptr;
  s.stylePhase = 0;
  s.rop = 0xCC;
  s.row = s.column = 0;
  s.endColumn = 100;
  s.bkMode = 1;
  s.foreground = 0x000000;
  s.background = 0xFFFFFF;
  s.glyphBatchId = 0;
  s.glyphBatch = RLObjectView{};
  s.brushId = 0;
  s.brush = nullptr;
  s.continuationId = 0;
  s.followed = false;
  s.foregroundLevel = RLLevelOf(*r, 0x000000);
  s.backgroundLevel = RLLevelOf(*r, 0xFFFFFF);
}

int16_t RLExecute(RLRENDERER* r, const uint8_t* list, uint32_t size) {
  if (!r) return kMalformed;
  return Player(*r).Run(list, size);
}

// Sets the rectangle and band bitmap, resets the play state and only then executes the list, since
// the reset would wipe anything the list had set.
int16_t RLPlayBand(RLRENDERER* r, DEVBITMAP* bitmap, const RLBANDRECT* rows, const uint8_t* list, uint32_t size) {
  if (!r || !rows || !list || size < sizeof(RPLBANDHDR)) return kMalformed;
  RLPLAYSTATE& s = r->play;
  s.rect = *rows;
  // The header's bottom row is inclusive and the rectangle's is exclusive: a header of 0 to 99
  // matches a rectangle of 0 to 100, and any other range is partial.
  s.partial = !(rows->top == rl::Get16(list + 12) && rows->bottom == rl::Get16(list + 14) + 1);
  if (!s.band) {
    // The first band bitmap of an internal renderer is checked: big enough
    // for the rows, flat, and of the layer's format.
    if (!bitmap) return kMalformed;
    // Types past the last internal one are checked against the 24-bit format.
    const BandFormat f = BandFormatOf(r->renderType <= kRenderLastInternal ? r->renderType : uint32_t{kRenderRGB24});
    if (bitmap->width < 1 || bitmap->width < rows->right - rows->left || bitmap->height < 1 ||
        bitmap->height < rows->bottom - rows->top || (bitmap->widthBytes & 1) ||
        (bitmap->planes != 1 && bitmap->planes != 3) || bitmap->segmentIndex != 0 || !bitmap->bits ||
        bitmap->planes != f.planes || bitmap->bitsPixel != f.bitsPixel ||
        uint32_t{bitmap->widthBytes} * 8 < uint32_t{bitmap->width} * bitmap->bitsPixel)
      return kMalformed;
  }
  s.band = bitmap;
  RLResetPlayState(r);
  const int16_t st = RLExecute(r, list, size);
  // Any nonzero result closes the renderer, including a positive one that did not end playback.
  if (st != 0) RLCloseRenderer(r);
  return st;
}
