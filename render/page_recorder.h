#pragma once
// The recorder of one page layer: the band sinks, the ids, the glyph
// batch, and the page index of a layer saved in the front-end spool file.
#include <cstdint>
#include <functional>
#include <vector>

#include "render/rendpipe.h"
#include "render/rl_store.h"
#include "render/synthesis.h"

class BandSink;
class CSMemBlock;
class GlyphBatch;
class PageRecorder;

// The caller-allocated device of one layer (RBOpenPage).
struct RBDEVICE {
  PageRecorder* recorder;  // null when none could be made
  PageRecorder* direct;    // the direct page of a bitmap target
  const void* palette;
};

// Recorder flags.
enum : uint32_t { kRecorderDrew = 0x1, kRecorderDirect = 0x2 };

class PageRecorder {
 public:
  PageRecorder() = default;
  ~PageRecorder();
  PageRecorder(const PageRecorder&) = delete;
  PageRecorder& operator=(const PageRecorder&) = delete;

  // Opens the recorder on the caller's page description, which must stay
  // valid until Close (the page index offset is written into it). Failures
  // are left in the context's last error.
  void Open(PAGESTUFFtag* page, uint32_t render_type, DeviceContext* context, RBDEVICE* owner, bool direct);
  void Close();

  // Writes one piece of a block: first marks the piece that starts a block
  // (its header). 1 written, 0 failed.
  int WriteRecord(bool first, const void* bytes, uint16_t size);
  // The sink of band n (made on first use), or null.
  BandSink* GetBandSink(uint16_t band);
  // The sink of the band that holds page row `row`, or null.
  BandSink* SinkOfRow(int32_t row);
  // The id of a physical brush's record on this page (written once per
  // page); 0xFF000000 | colour for a solid brush.
  uint32_t RecordBrush(uint8_t* brush);
  void BreakRuns();
  // Starts a new scan: a new scan generation (never 0).
  void NextScanGeneration();
  int32_t NextId() { return ++idCounter; }
  bool HasError() const;

  // The band of page row `row` (the last band takes the rows past it).
  uint16_t BandOfRow(int32_t row) const;
  uint16_t FirstRowOf(uint16_t band) const { return static_cast<uint16_t>(band * page.bandHeight); }
  uint16_t LastRowOf(uint16_t band) const;

  // A direct page writes nothing: its sink draws records straight from
  // memory, found by id while their writers (or brushes) hold them.
  void AddDirectRecord(uint32_t id, const RLObjectView& record);
  void DropDirectRecord(uint32_t id);
  RLObjectView DirectRecord(uint32_t id) const;

  // Makes the sink of a band; tests put recording sinks in its place.
  std::function<BandSink*(PageRecorder&, uint16_t band)> makeSink;

  int32_t serial = 0;
  uint32_t flags = 0;
  DeviceContext* context = nullptr;
  CSMemBlock* sinksHandle = nullptr;
  BandSink** sinks = nullptr;
  int32_t idCounter = 0;
  CSMemBlock* indexHandle = nullptr;
  uint8_t* index = nullptr;        // the object index block being filled
  uint16_t indexCount = 0;
  uint32_t lastIndexOffset = 0;    // complemented offset of the last index block written
  CSMemBlock* bandIndexHandle = nullptr;
  uint8_t* bandIndex = nullptr;    // 6 bytes per band
  uint16_t indexBlocks = 0;
  void* ntText = nullptr;       // the NT text path's state (NTTextState), locked
  void* ntTextBlock = nullptr;  // its memory object (CSMemObject)
  uint32_t renderType = 0;
  PAGESTUFFtag page{};
  PAGESTUFFtag* callerPage = nullptr;  // receives the page index offset
  uint16_t bandBudget = 0;
  uint16_t scanGeneration = 1;
  uint16_t fontSize = 0;
  GlyphBatch* batch = nullptr;
  uint8_t recordFlag = 0;
  RBDEVICE* owner = nullptr;
  DEVBITMAP* target = nullptr;
  struct DirectEntry {
    uint32_t id;
    RLObjectView record;
  };
  std::vector<DirectEntry> directRecords;
  // Resolution synthesis; tests put a recording fake in its place.
  const SynthesisOps* synthesis = &DefaultSynthesis();
  // Times an RLE image had to be decoded again from its first code.
  uint32_t rleRestarts = 0;

 private:
  bool WriteIndexBlock();
  void FreeIndex();
};

// The glyphs of one batch object (type 1), written when it is full or the
// page closes. It owns the glyph bits (general memory).
class GlyphBatch {
 public:
  explicit GlyphBatch(PageRecorder* owner, uint16_t limit) : owner_(owner), limit_(limit) {}
  ~GlyphBatch() { FreeGlyphs(); }
  GlyphBatch(const GlyphBatch&) = delete;
  GlyphBatch& operator=(const GlyphBatch&) = delete;

  // Takes the glyph's bits (rows of ((width + 31) / 32) x 4 bytes); answers
  // its number in the batch, 1..255. A full batch is written first and a
  // new one started. 0 for a glyph too large for any batch (the bits stay
  // the caller's).
  uint8_t AddGlyph(CSMemBlock* handle, uint8_t* bits, uint16_t width, uint16_t height);
  void Flush();
  void Reset();
  void Write();

  int32_t id() const { return id_; }
  uint16_t count() const { return count_; }

 private:
  void FreeGlyphs();
  struct Entry {
    uint16_t height, width;
    CSMemBlock* handle;
    uint8_t* bits;
  };
  PageRecorder* owner_;
  uint16_t bytes_ = 14;
  int32_t id_ = 0;
  uint16_t count_ = 0;
  uint16_t offsets_[256] = {};
  Entry glyphs_[256] = {};
  uint16_t limit_;
};

// The recorder that a drawing call on the device targets: for a context,
// the page recorder re-targeted to it; for a bitmap (1 x 1 or 3 x 8 bits
// per pixel, else -1610), the device's direct page, made or re-targeted to
// the bitmap. 0 or a status.
int32_t OpenDirectPage(RBDEVICE* device, void* target, DeviceContext** context, PageRecorder** recorder);
