#pragma once
// Every drawing primitive ends as calls on the sink of each band it
// touches. Coordinates are page device pixels.
#include <cstdint>

#include "engine/common/draw_records.h"
#include "render/work_array.h"

class PageRecorder;

// The sink's operations, in the order of its table; the base does nothing.
class BandSink {
 public:
  virtual ~BandSink() = default;
  // brush: 0 leaves the brush as it is.
  virtual void SetRopBrush(uint8_t /*rop*/, uint32_t /*brush*/) {}
  virtual void SetColors(uint8_t /*mode*/, uint32_t /*foreground*/, uint32_t /*background*/) {}
  // record: a custom dash list, or null.
  virtual void SetPenStyle(uint8_t /*style*/, const CVPENSTYLE* /*record*/) {}
  virtual void MoveTo(int16_t /*row*/, int16_t /*column*/) {}
  virtual void SetEndColumn(int16_t /*column*/) {}
  // right is exclusive.
  virtual void AddSpan(int16_t /*row*/, int16_t /*left*/, int16_t /*right*/) {}
  // bottom and right are exclusive.
  virtual void FillRect(int16_t /*top*/, int16_t /*left*/, int16_t /*bottom*/, int16_t /*right*/) {}
  virtual void LineTo(int16_t /*x0*/, int16_t /*y0*/, int16_t /*x1*/, int16_t /*y1*/) {}
  virtual void DrawBitmap(int16_t /*column*/, int16_t /*row*/, uint32_t /*object*/, uint16_t /*factor*/) {}
  virtual void DrawBitmapObject(int16_t /*column*/, int16_t /*row*/, uint32_t /*object*/) {}
  virtual void DrawSliceLine(const SliceLine& /*line*/) {}
  virtual void SetStylePhase(int16_t /*phase*/) {}
  virtual void BreakRun() {}
  // glyph: 1..255 in the batch; position is page column and row.
  virtual void AddGlyph(uint8_t /*glyph*/, uint32_t /*batch*/, int16_t /*column*/, int16_t /*row*/) {}
  virtual void AddGlyphRun(uint8_t /*glyph*/, uint32_t /*batch*/, int16_t /*column*/, int16_t /*row*/) {}
};

// Encodes the operations as render-list opcodes of one band, written as a
// band list block and its continuations.
class BandRecorder : public BandSink {
 public:
  BandRecorder(PageRecorder* page, uint16_t band);
  // Ends the list and writes the last block (unless the context failed).
  ~BandRecorder() override;

  void SetRopBrush(uint8_t rop, uint32_t brush) override;
  void SetColors(uint8_t mode, uint32_t foreground, uint32_t background) override;
  void SetPenStyle(uint8_t style, const CVPENSTYLE* record) override;
  void MoveTo(int16_t row, int16_t column) override;
  void SetEndColumn(int16_t column) override;
  void AddSpan(int16_t row, int16_t left, int16_t right) override;
  void FillRect(int16_t top, int16_t left, int16_t bottom, int16_t right) override;
  void LineTo(int16_t x0, int16_t y0, int16_t x1, int16_t y1) override;
  void DrawBitmap(int16_t column, int16_t row, uint32_t object, uint16_t factor) override;
  void DrawBitmapObject(int16_t column, int16_t row, uint32_t object) override;
  void DrawSliceLine(const SliceLine& line) override;
  void SetStylePhase(int16_t phase) override;
  void BreakRun() override { runGeneration_ = 0; }

  void SelectObjectId(uint32_t id);
  void AddGlyph(uint8_t glyph, uint32_t batch, int16_t column, int16_t row) override;
  void AddGlyphRun(uint8_t glyph, uint32_t batch, int16_t column, int16_t row) override;
  void EndList();

 private:
  // Room for n more bytes: 1 in this block, 0 when a continuation block was
  // started for them.
  int Reserve(uint16_t n);
  void FlushBlock();
  // Appends bytes that Reserve made room for.
  void Put(uint64_t value, int bytes);
  bool Failed() const;

  uint16_t firstRow_, lastRow_;
  PageRecorder* page_;
  uint32_t glyphBatch_ = 0;
  uint32_t brush_ = 0;
  int32_t blockId_;
  uint16_t runGeneration_ = 0;
  uint8_t flags_ = 0;
  uint16_t runCountAt_ = 0;
  uint16_t runCount_ = 0;
  // Decoder state the opcodes are encoded against.
  int16_t column_ = 0, row_ = 0, endColumn_ = 100;
  uint8_t rop_ = 0xCC, penStyle_ = 0;
  uint32_t dashes_ = 0;
  uint32_t foreground_ = 0, background_ = 0xFFFFFF, mode_ = 1;
  WorkArray buffer_;
  uint16_t reserved_ = 22;
  uint16_t limit_;
};

struct RLRENDERER;
struct DEVBITMAP;

// The sink of a direct page: draws every operation at once into the page's
// bitmap through a renderer of its own. Objects are the page's in-memory
// records, found by id.
class BandPainter : public BandSink {
 public:
  // Opens the renderer; its status is left in the context's last error.
  explicit BandPainter(PageRecorder* page);
  ~BandPainter() override;
  BandPainter(const BandPainter&) = delete;
  BandPainter& operator=(const BandPainter&) = delete;

  // Draws into another bitmap of the same format from now on.
  void Retarget(DEVBITMAP* bitmap);

  void SetRopBrush(uint8_t rop, uint32_t brush) override;
  void SetColors(uint8_t mode, uint32_t foreground, uint32_t background) override;
  void SetPenStyle(uint8_t style, const CVPENSTYLE* record) override;
  void SetEndColumn(int16_t column) override;
  void AddSpan(int16_t row, int16_t left, int16_t right) override;
  void FillRect(int16_t top, int16_t left, int16_t bottom, int16_t right) override;
  void LineTo(int16_t x0, int16_t y0, int16_t x1, int16_t y1) override;
  void DrawBitmap(int16_t column, int16_t row, uint32_t object, uint16_t factor) override;
  void DrawBitmapObject(int16_t column, int16_t row, uint32_t object) override;
  void DrawSliceLine(const SliceLine& line) override;
  void SetStylePhase(int16_t phase) override;

  RLRENDERER* renderer() const { return renderer_; }

 private:
  void Fill(int16_t row, int16_t column, int32_t width, int32_t rows);
  void Line(const SliceLine& line);
  void Bitmap(int16_t column, int16_t row, uint32_t object, bool stretched, uint16_t factor);

  PageRecorder* page_;
  RLRENDERER* renderer_ = nullptr;
};

// The palette index of a colour (0x00BBGGRR): exact, the first equal entry
// (0 when none); nearest, the first entry of the smallest squared distance.
// palette: 256 entries of blue, green, red, reserved.
uint8_t NearestPaletteIndex(const uint8_t* palette, uint32_t colour, bool nearest);
