// A renderer module for the tests that draws nothing and notes every call
// of its pixel, line and blit entries with what it was given.
#include <cstring>

#include "render/tests/modules/fake_rastx_log.h"

namespace {

FakeLog g_log;

FakeCall* Next() { return g_log.count < 4096 ? &g_log.calls[g_log.count++] : nullptr; }

int32_t RealizeBrush(void*, void* brush, void* realised, uint32_t, uint8_t, uint8_t, uint32_t, uint32_t) {
  if (!brush && !realised) return 16;
  if (realised) std::memset(realised, 0x11, 16);
  return 16;
}

int16_t Pixel(void*, void*, uint16_t x, int32_t y, uint32_t colour, uint8_t rop) {
  if (FakeCall* c = Next()) {
    *c = FakeCall{};
    c->x = x, c->y = y, c->rop = rop, c->colour = colour;
  }
  return 0;
}

int16_t DrawLine(void*, void*, const void* line, uint32_t, uint16_t, uint8_t rop, uint32_t colour) {
  if (FakeCall* c = Next()) {
    *c = FakeCall{};
    c->kind = 1;
    c->rop = rop;
    c->colour = colour;
    std::memcpy(c->line, line, sizeof c->line);
  }
  return 0;
}

// The band header's leading fields, as the module reads them.
struct Header {
  int16_t type;
  uint16_t width, height, widthBytes;
  uint8_t planes, bitsPixel;
  uint8_t* bits;
};
struct Mode {
  int16_t rop2, bkMode;
  uint32_t bkColor, textColor;
};

int16_t BitBlt(void*, void*, uint16_t x, int16_t y, uint16_t width, uint16_t rows, const void* source, uint8_t rop,
               const void* brush, const void* mode, uint16_t palette_count, const uint8_t* palette, uint8_t phase) {
  if (FakeCall* c = Next()) {
    *c = FakeCall{};
    c->kind = 2;
    c->x = x, c->y = y, c->width = width, c->rows = rows, c->rop = rop;
    if (source) {
      const auto* h = static_cast<const Header*>(source);
      c->source = true;
      c->sourceWidth = h->width, c->sourceHeight = h->height, c->sourceRowBytes = h->widthBytes;
      c->sourceFirstByte = h->bits ? h->bits[0] : 0;
    }
    c->brush = brush;
    const auto* m = static_cast<const Mode*>(mode);
    c->bkMode = m->bkMode, c->bkColor = m->bkColor, c->textColor = m->textColor;
    c->paletteCount = palette_count, c->phase = phase;
    if (palette && palette_count >= 2) std::memcpy(c->palette, palette, sizeof c->palette);
  }
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* RPGetCapabilities(void* caps) {
  // The record: a flags byte, then the realise-brush, pixel, line, scan-row,
  // blit and stretch entries.
  void* entries[6] = {reinterpret_cast<void*>(&RealizeBrush), reinterpret_cast<void*>(&Pixel),
                      reinterpret_cast<void*>(&DrawLine), nullptr, reinterpret_cast<void*>(&BitBlt), nullptr};
  std::memset(caps, 0, sizeof(void*));
  std::memcpy(static_cast<uint8_t*>(caps) + sizeof(void*), entries, sizeof entries);
  return caps;
}

extern "C" __attribute__((visibility("default"))) void* RPFakeLog() { return &g_log; }
