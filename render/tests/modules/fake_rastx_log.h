#pragma once
// What the fake renderer module notes of each call of its drawing entries.
#include <cstdint>

// Lines keep the first 32 bytes of their record, blits the fields of their
// source header and drawing mode.
struct FakeCall {
  int kind;  // 0 pixel, 1 line, 2 blit
  int32_t x, y;
  uint32_t width, rows;
  uint8_t rop;
  uint32_t colour;
  uint8_t line[32];
  bool source;
  uint16_t sourceWidth, sourceHeight, sourceRowBytes;
  uint8_t sourceFirstByte;  // the first byte of the source's bits
  const void* brush;
  int16_t bkMode;
  uint32_t bkColor, textColor;
  uint16_t paletteCount;
  uint8_t palette[6];  // the first two entries, when given
  uint8_t phase;
};

struct FakeLog {
  int count;
  FakeCall calls[4096];
};
