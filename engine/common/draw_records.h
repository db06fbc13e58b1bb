#pragma once
// Drawing records that the playback driver, the page recorder and renderer,
// and the external 24-bit renderer pass to each other. They stay in memory,
// so their references are native pointers.
#include <cstdint>
#include <type_traits>

// The Win16 drawing mode passed with every drawing call. Colours are
// 0x00BBGGRR; the playback driver sets each physical colour and its logical
// twin to the same value.
struct DRAWMODE {
  int16_t Rop2;            // two-operand raster operation, 1 to 16
  int16_t bkMode;          // 1 transparent, 2 opaque
  uint32_t bkColor;        // physical background colour
  uint32_t TextColor;      // physical text colour
  int16_t TBreakExtra;     // break and extra-spacing fields of text output
  int16_t BreakExtra;
  int16_t BreakErr;
  int16_t BreakRem;
  int16_t BreakCount;
  int16_t CharacterExtra;
  uint32_t LbkColor;       // logical background colour
  uint32_t LTextColor;     // logical text colour
};
static_assert(std::is_standard_layout_v<DRAWMODE>);

// Background modes.
enum : int16_t { kTransparent = 1, kOpaque = 2 };

// Page coordinates of 16 bits; right and bottom are exclusive.
struct CVPOINT {
  int16_t x, y;
};
struct CVRECT {
  int16_t left, top, right, bottom;
};

// A one-pixel line in run-slice form: runs of pixels along the major axis,
// each followed by a step across it. After every pixel the position moves
// by the run step; the step that ends a run adds the slice-end adjustment.
// A full slice is the whole run long, one pixel more when the error term is
// not negative; the error grows by the matching add after each slice.
struct SliceLine {
  int16_t x0, y0;          // start column and row
  int16_t x1, y1;          // end column and row
  int16_t runStepX, runStepY;  // -1, 0 or 1 each
  int16_t adjustX, adjustY;    // slice-end adjustment
  int16_t errorStart;
  int16_t errorAddNonNegative;  // after a slice while the error is not negative
  int16_t errorAddNegative;     // after a slice while the error is negative
  int16_t firstRun;        // pixels of the first run
  int16_t lastRun;         // pixels of the last run
  int16_t slices;          // number of full slices between them
  int16_t wholeRun;        // pixels of a full slice
  uint8_t stepCode;        // bits 6-7 run column step + 1, 4-5 run row step + 1,
                           // 2-3 adjustment column + 1, 0-1 adjustment row + 1
};
static_assert(std::is_standard_layout_v<SliceLine>);

// Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 null,
// 6 solid (inside frame), 7 a custom dash list.
enum : uint8_t {
  kPenSolid = 0,
  kPenDash = 1,
  kPenDot = 2,
  kPenDashDot = 3,
  kPenDashDotDot = 4,
  kPenNull = 5,
  kPenInsideFrame = 6,
  kPenCustom = 7,
};

// The dash lengths of each built-in pen style in pixels, on and off in
// turn, and their period. Style 7 has none: it goes with a custom list.
struct PenDashes {
  uint16_t period;
  uint8_t count;
  uint16_t lengths[6];
};
inline constexpr PenDashes PenStyleTable[8] = {
    {65535, 2, {65535, 0}},
    {28, 2, {20, 8}},
    {8, 2, {4, 4}},
    {34, 4, {14, 8, 4, 8}},
    {42, 6, {14, 8, 4, 4, 4, 8}},
    {65535, 2, {0, 65535}},
    {65535, 2, {65535, 0}},
    {0, 0, {}},
};

// A custom dash list: its period, its count of dash lengths and the
// lengths, on and off in turn.
struct CVPENSTYLE {
  uint16_t period;
  uint16_t count;
  const uint32_t* lengths;
};

// The ternary raster operation of each two-operand one (Rop2 1 to 16, at
// index Rop2 - 1); a call without a drawing mode draws with 0x88.
inline constexpr uint8_t kRop2ToRop3[16] = {0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A, 0x5F,
                                            0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA, 0xFF};
inline constexpr uint8_t kRop3WithoutDrawMode = 0x88;
