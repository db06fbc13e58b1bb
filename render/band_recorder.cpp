/*
 * Encodes band operations as opcodes with little-endian operands and writes them to the page as a
 * chain of blocks. An operation first calls Reserve, which makes room or starts a new block, then
 * Put for exactly the bytes reserved. The last position, brush, colours and pen are remembered so
 * that mainly changes are recorded, with short moves as one-byte differences. Neighbouring spans
 * or glyphs share one opcode whose count is patched in place while the run is open. The destructor
 * ends the list and writes the last block.
 */
#include <cstring>

#include "engine/dev_cont.h"
#include "render/band_sink.h"
#include "render/page_recorder.h"
#include "render/rl_bytes.h"

namespace {

constexpr uint16_t kHeaderBytes = sizeof(RPLBANDHDR);
constexpr uint8_t kNewGlyphRun = 0x1, kContinuation = 0x2;

bool Short(int32_t d) { return d >= -128 && d <= 127; }

}  // namespace

BandRecorder::BandRecorder(PageRecorder* page, uint16_t band)
    : firstRow_(page->FirstRowOf(band)),
      lastRow_(page->LastRowOf(band)),
      page_(page),
      blockId_(page->NextId()),
      limit_(static_cast<uint16_t>(page->bandBudget - 5)) {
  buffer_.Init(page->context, 1, 2048);
}

BandRecorder::~BandRecorder() {
  // After an error the end mark and the last block are dropped and the buffer is just released.
  // EndList goes first because its byte belongs in the block that FlushBlock writes.
  if (page_ && !Failed()) {
    EndList();
    FlushBlock();
  }
  buffer_.Free();
}

bool BandRecorder::Failed() const { return page_->HasError(); }

// Returns 1 when the bytes go into the current block and 0 when a continuation was started. limit_
// lies 5 bytes under the budget to leave room for the link: with a budget of 1000 it is 995, so
// 990 reserved bytes accept 4 more, while 5 more open a new block. After an error it returns 1
// without reserving, and Put then stores nothing.
int BandRecorder::Reserve(uint16_t n) {
  if (Failed()) return 1;
  const uint32_t wanted = uint32_t{reserved_} + n;
  if (wanted < limit_) {
    reserved_ = static_cast<uint16_t>(wanted);
    buffer_.Resize(uint32_t{buffer_.count} + n);
    return 1;
  }
  // The block is full: it ends by naming its continuation, which takes the
  // bytes asked for whatever their number.
  const int32_t next = page_->NextId();
  buffer_.Resize(uint32_t{buffer_.count} + 5);
  Put(16, 1);
  Put(static_cast<uint32_t>(next), 4);
  FlushBlock();
  // runCountAt_ refers to the block just written, so an open run must not be extended. Row,
  // column, brush and colours are not reset: the continuation goes on from the state the previous
  // block left.
  runGeneration_ = 0;
  flags_ |= kContinuation;
  blockId_ = next;
  // reserved_ includes the block header, while buffer_ holds only what follows it.
  reserved_ = static_cast<uint16_t>(n + kHeaderBytes);
  buffer_.Resize(n);
  return 0;
}

void BandRecorder::Put(uint64_t value, int bytes) {
  // Nothing is recorded once the buffer could not grow (the context then
  // holds -1612 and recording ends).
  if (Failed() || !buffer_.data()) return;
  // The lowest byte goes first: 0x1234 in two bytes is stored as 34 12.
  for (int i = 0; i < bytes; ++i) buffer_.data()[buffer_.count++] = static_cast<uint8_t>(value >> (8 * i));
}

// The length at offset 8 includes the header, while the count at offset 20 covers the buffer
// alone. The buffer is written only if the header was, and is freed either way, so the next block
// starts by resizing it.
void BandRecorder::FlushBlock() {
  uint8_t h[kHeaderBytes] = {};
  rl::Put32(h, static_cast<uint32_t>(blockId_));
  rl::Put16(h + 4, static_cast<uint16_t>((flags_ & kContinuation) ? kBlockContinuation : kBlockBandList));
  rl::Put16(h + 6, static_cast<uint16_t>(firstRow_ / page_->page.bandHeight));
  rl::Put32(h + 8, uint32_t{buffer_.count} + kHeaderBytes);
  rl::Put16(h + 12, firstRow_);
  rl::Put16(h + 14, lastRow_);
  rl::Put16(h + 20, buffer_.count);
  if (page_->WriteRecord(true, h, kHeaderBytes) && buffer_.count)
    page_->WriteRecord(false, buffer_.data(), buffer_.count);
  buffer_.Free();
}

// A brush of 0 means no change of brush. When both values change and the id fits 16 bits, the
// joint form takes 4 bytes instead of the 2 + 5 of separate commands.
void BandRecorder::SetRopBrush(uint8_t rop, uint32_t brush) {
  bool emitted = false;
  if (brush != 0 && brush != brush_) {
    if (rop != rop_ && brush < 0x10000) {
      Reserve(4);
      Put(25, 1), Put(rop, 1), Put(brush, 2);
    } else {
      if (rop != rop_) {
        Reserve(2);
        Put(21, 1), Put(rop, 1);
      }
      Reserve(5);
      Put(16, 1), Put(brush, 4);
    }
    brush_ = brush;
    emitted = true;
  } else if (rop != rop_) {
    Reserve(2);
    Put(21, 1), Put(rop, 1);
    emitted = true;
  }
  rop_ = rop;
  if (emitted) BreakRun();
}

void BandRecorder::SetColors(uint8_t mode, uint32_t foreground, uint32_t background) {
  if (mode == mode_ && foreground == foreground_ && background == background_) return;
  Reserve(11);
  Put(27, 1), Put(mode, 2), Put(foreground, 4), Put(background, 4);
  mode_ = mode, foreground_ = foreground, background_ = background;
  brush_ = 0;  // the next selection names the brush again
  BreakRun();
}

void BandRecorder::SetPenStyle(uint8_t style, const CVPENSTYLE* record) {
  if (style != penStyle_) {
    Reserve(2);
    Put(22, 1), Put(style, 1);
    penStyle_ = style;
    BreakRun();
  }
  // A dash list that would not fit a block is left out.
  const uint32_t list_bytes = record ? 5u + 4u * record->count : 0;
  if (record && (record->count == 0 || record->lengths) && list_bytes + kHeaderBytes + 5 < page_->bandBudget) {
    Reserve(static_cast<uint16_t>(list_bytes));
    Put(28, 1), Put(record->period, 2), Put(record->count, 2);
    for (uint16_t i = 0; i < record->count; ++i) Put(record->lengths[i], 4);
    dashes_ = 1;
    BreakRun();
  } else if (dashes_) {
    // The command without a list is recorded just once after a list, as dashes_ is then cleared.
    Reserve(1);
    Put(29, 1);
    dashes_ = 0;
    BreakRun();
  }
}

// A move within -128 to 127 is stored as a difference: row 100 to 90 gives 1, F6. Row 100 to 300
// is too far and gives 0, 2C 01, the absolute row.
void BandRecorder::MoveTo(int16_t row, int16_t column) {
  bool emitted = false;
  if (row != row_) {
    const int32_t d = row - row_;
    if (Short(d)) {
      Reserve(2);
      Put(1, 1), Put(static_cast<uint8_t>(d), 1);
    } else {
      Reserve(3);
      Put(0, 1), Put(static_cast<uint16_t>(row), 2);
    }
    row_ = row;
    emitted = true;
  }
  if (column != column_) {
    const int32_t d = column - column_;
    if (Short(d)) {
      Reserve(2);
      Put(3, 1), Put(static_cast<uint8_t>(d), 1);
    } else {
      Reserve(3);
      Put(2, 1), Put(static_cast<uint16_t>(column), 2);
    }
    column_ = column;
    emitted = true;
  }
  if (emitted) BreakRun();
}

void BandRecorder::SetEndColumn(int16_t column) {
  if (column == endColumn_) return;
  const int32_t d = column - endColumn_;
  if (Short(d)) {
    Reserve(2);
    Put(5, 1), Put(static_cast<uint8_t>(d), 1);
  } else {
    Reserve(3);
    Put(4, 1), Put(static_cast<uint16_t>(column), 2);
  }
  endColumn_ = column;
  BreakRun();
}

void BandRecorder::AddSpan(int16_t row, int16_t left, int16_t right) {
  const uint16_t generation = page_->scanGeneration;
  // The size test repeats the one in Reserve, so the call below cannot start a new block and leave
  // runCountAt_ pointing into the old one. The count is a 16-bit field, hence the bound on
  // runCount_.
  if (generation == runGeneration_ && runCount_ < 0xFFFF && uint32_t{reserved_} + 6 < limit_) {
    Reserve(6);
    rl::Put16(buffer_.data() + runCountAt_, ++runCount_);
  } else {
    const int fits = Reserve(9);
    Put(50, 1);
    runCountAt_ = buffer_.count;
    runCount_ = 1;
    Put(1, 2);
    // A run started in a fresh continuation block stays closed.
    runGeneration_ = fits ? generation : 0;
  }
  // Spans carry absolute coordinates and leave row_ and column_ alone, so later moves still count
  // from the position before the run.
  Put(static_cast<uint16_t>(row), 2), Put(static_cast<uint16_t>(left), 2), Put(static_cast<uint16_t>(right), 2);
}

void BandRecorder::FillRect(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  MoveTo(top, left);
  const uint16_t h = static_cast<uint16_t>(bottom - top), w = static_cast<uint16_t>(right - left);
  // The command holds only the size, so MoveTo must come first. A side of 256 no longer fits one
  // byte and switches both sides to two bytes.
  if (h < 256 && w < 256) {
    Reserve(3);
    Put(64, 1), Put(h, 1), Put(w, 1);
  } else {
    Reserve(5);
    Put(65, 1), Put(h, 2), Put(w, 2);
  }
  BreakRun();
}

void BandRecorder::LineTo(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  MoveTo(y0, x0);
  const int32_t dy = y1 - y0, dx = x1 - x0;
  if (Short(dy) && Short(dx)) {
    Reserve(3);
    Put(34, 1), Put(static_cast<uint8_t>(dy), 1), Put(static_cast<uint8_t>(dx), 1);
  } else {
    Reserve(5);
    Put(32, 1), Put(static_cast<uint16_t>(y1), 2), Put(static_cast<uint16_t>(x1), 2);
  }
  // The position follows to the line's end, so a joined line starting there needs no move command.
  row_ = y1, column_ = x1;
  BreakRun();
}

void BandRecorder::DrawBitmap(int16_t column, int16_t row, uint32_t object, uint16_t factor) {
  MoveTo(row, column);
  // Selection and draw are reserved together, so a block boundary cannot fall between them.
  Reserve(8);
  Put(16, 1), Put(object, 4), Put(81, 1), Put(factor, 2);
  BreakRun();
}

void BandRecorder::DrawBitmapObject(int16_t column, int16_t row, uint32_t object) {
  MoveTo(row, column);
  Reserve(6);
  Put(16, 1), Put(object, 4), Put(84, 1);
  BreakRun();
}

void BandRecorder::DrawSliceLine(const SliceLine& l) {
  MoveTo(l.y0, l.x0);
  // The 20 bytes are the opcode, the step code and nine 16-bit values. Unlike LineTo, this leaves
  // the remembered position at the line's start.
  Reserve(20);
  Put(36, 1), Put(l.stepCode, 1);
  for (int16_t v : {l.slices, l.errorStart, l.errorAddNonNegative, l.errorAddNegative, l.firstRun, l.lastRun,
                    l.wholeRun, static_cast<int16_t>(l.x1 - l.x0), static_cast<int16_t>(l.y1 - l.y0)})
    Put(static_cast<uint16_t>(v), 2);
  BreakRun();
}

void BandRecorder::SetStylePhase(int16_t phase) {
  Reserve(3);
  Put(26, 1), Put(static_cast<uint16_t>(phase), 2);
  BreakRun();
}

void BandRecorder::SelectObjectId(uint32_t id) {
  if (id != glyphBatch_) {
    Reserve(5);
    Put(16, 1), Put(id, 4);
    glyphBatch_ = id;
  }
  BreakRun();
}

void BandRecorder::AddGlyph(uint8_t glyph, uint32_t batch, int16_t column, int16_t row) {
  SelectObjectId(batch);
  MoveTo(row, column);
  Reserve(2);
  // Glyph numbers count from 1 and are stored from 0, so glyph 1 is recorded as 0.
  Put(96, 1), Put(glyph - 1, 1);
  BreakRun();
  // A single glyph forces the next AddGlyphRun to open a new run.
  flags_ |= kNewGlyphRun;
}

void BandRecorder::AddGlyphRun(uint8_t glyph, uint32_t batch, int16_t column, int16_t row) {
  const uint16_t generation = page_->scanGeneration;
  if (generation != runGeneration_ || batch != glyphBatch_) {
    runGeneration_ = generation;
    flags_ |= kNewGlyphRun;
  }
  const int32_t dy = row - row_, dx = column - column_;
  // A glyph joins the run only if its offsets from the previous glyph fit signed bytes and the
  // one-byte count has room.
  if (!(flags_ & kNewGlyphRun) && runCount_ < 255 && Short(dy) && Short(dx)) {
    if (uint32_t{reserved_} + 3 < limit_) {
      Reserve(3);
      buffer_.data()[runCountAt_] = static_cast<uint8_t>(++runCount_);
    } else {
      // Five bytes cannot fit where three did not, so this starts a continuation block and needs a
      // run header of its own. The offsets still count from the last glyph of the old block.
      Reserve(5);
      Put(100, 1);
      runCountAt_ = buffer_.count;
      runCount_ = 1;
      Put(1, 1);
    }
    Put(static_cast<uint8_t>(dy), 1), Put(static_cast<uint8_t>(dx), 1), Put(glyph - 1, 1);
    row_ = row, column_ = column;
    return;
  }
  SelectObjectId(batch);
  MoveTo(row, column);
  Reserve(5);
  Put(100, 1);
  runCountAt_ = buffer_.count;
  runCount_ = 1;
  Put(1, 1);
  // MoveTo has already reached the glyph, so the first entry of a run has zero offsets.
  Put(0, 1), Put(0, 1), Put(glyph - 1, 1);
  // The run is marked open only now because a Reserve above may have zeroed runGeneration_.
  runGeneration_ = generation;
  flags_ &= ~kNewGlyphRun;
}

void BandRecorder::EndList() {
  Reserve(1);
  Put(20, 1);
}

// Palette entries are four bytes with blue first, while colour has red in its low byte. An exact
// search without a match returns 0, the same as a match at index 0.
uint8_t NearestPaletteIndex(const uint8_t* palette, uint32_t colour, bool nearest) {
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (!nearest) {
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = palette + 4 * i;
      if (e[0] == b && e[1] == g && e[2] == r) return static_cast<uint8_t>(i);
    }
    return 0;
  }
  int best = 0;
  // This is one more than the largest possible distance, 195075, so the first entry is accepted
  // whatever its colour. The strict comparison below keeps the lowest index among equals.
  int32_t bound = 3 * 255 * 255 + 1;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = palette + 4 * i;
    const int32_t d = (e[2] - r) * (e[2] - r) + (e[1] - g) * (e[1] - g) + (e[0] - b) * (e[0] - b);
    if (d < bound) {
      bound = d;
      best = i;
      if (d == 0) break;
    }
  }
  return static_cast<uint8_t>(best);
}
