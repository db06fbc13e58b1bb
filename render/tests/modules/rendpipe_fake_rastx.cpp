// A renderer module for the tests that draws nothing and notes every call
// of its pixel, line and blit entries with what it was given.
#include <cstring>

#include "engine/common/rp_entries.h"
#include "render/tests/modules/fake_rastx_log.h"

namespace {

// One log serves the three drawing entries, and RPFakeLog hands out its address, so a test reads
// the records and resets count straight in the module's memory.
FakeLog g_log;

// Takes the next free record and advances count. After 4096 calls it returns null and the entries
// drop the call, still answering 0.
FakeCall* Next() { return g_log.count < 4096 ? &g_log.calls[g_log.count++] : nullptr; }

// Answers 16 bytes whether asked for the size or for a brush; given somewhere to write, it fills
// those 16 bytes with 0x11.
int32_t RealizeBrush(DeviceContext*, void* brush, RPBRUSH* realised, uint32_t, uint8_t, uint8_t, uint32_t, uint32_t) {
  if (!brush && !realised) return 16;
  if (realised) std::memset(realised, 0x11, 16);
  return 16;
}

// kind is left at 0 by the clearing, which is the value for a pixel.
int16_t Pixel(DeviceContext*, DEVBITMAP*, uint16_t x, int32_t y, uint32_t colour, uint8_t rop) {
  if (FakeCall* c = Next()) {
    *c = FakeCall{};
    c->x = x, c->y = y, c->rop = rop, c->colour = colour;
  }
  return 0;
}

int16_t DrawLine(DeviceContext*, DEVBITMAP*, const SliceLine* line, uint32_t, uint16_t, uint8_t rop, uint32_t colour) {
  if (FakeCall* c = Next()) {
    *c = FakeCall{};
    c->kind = 1;
    c->rop = rop;
    c->colour = colour;
    std::memcpy(c->line, line, sizeof c->line);
  }
  return 0;
}

int16_t BitBlt(DeviceContext*, DEVBITMAP*, uint16_t x, uint16_t y, uint16_t width, uint16_t rows, DEVBITMAP* source,
               uint8_t rop, RPBRUSH* brush, const DRAWMODE* mode, uint16_t palette_count, const uint8_t* palette,
               uint8_t phase) {
  if (FakeCall* c = Next()) {
    *c = FakeCall{};
    c->kind = 2;
    c->x = x, c->y = y, c->width = width, c->rows = rows, c->rop = rop;
    if (source) {
      c->source = true;
      c->sourceWidth = source->width, c->sourceHeight = source->height, c->sourceRowBytes = source->widthBytes;
      // One byte is enough to tell which source row a cut blit starts at, when the rows are filled
      // with their own numbers.
      c->sourceFirstByte = source->bits ? source->bits[0] : 0;
    }
    c->brush = brush;
    c->bkMode = mode->bkMode, c->bkColor = mode->bkColor, c->textColor = mode->TextColor;
    c->paletteCount = palette_count, c->phase = phase;
    // Six bytes are two entries of three, so a shorter palette is not read and the record keeps
    // zeros.
    if (palette && palette_count >= 2) std::memcpy(c->palette, palette, sizeof c->palette);
  }
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) RPCAPS* RPGetCapabilities(RPCAPS* caps) {
  *caps = RPCAPS{};
  caps->realizeBrush = &RealizeBrush;
  caps->pixel = &Pixel;
  caps->line = &DrawLine;
  caps->blit = &BitBlt;
  return caps;
}

extern "C" __attribute__((visibility("default"))) void* RPFakeLog() { return &g_log; }
