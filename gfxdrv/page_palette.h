#pragma once
// The page palette of palette-indexed layers: slot i and slot 255 - i hold
// a colour and its complement, so that inverting an index inverts the
// colour. Physical colours of such a layer are slot | 0x11000000.
#include <cstdint>

struct DeviceContext;

inline constexpr uint32_t kPaletteIndexMark = 0x11000000;

// The flags an RGB colour sets: equal components of 0 black, other equal
// components but 255 grey, unequal components colour. Flags only get set.
void ClassifyColour(uint32_t colour, uint32_t* black, uint32_t* grey, uint32_t* colour_flag);

// The colour's slot, entering the colour and its complement when new:
// 0 and 0xFFFFFF as they are; 0xFFFFFFFF once 128 pairs are taken (palette
// tracking then stops).
uint32_t AddPaletteColour(DeviceContext* dc, uint32_t colour);
// The colour's slot when the palette holds it, else 0.
uint32_t FindPaletteColour(DeviceContext* dc, uint32_t colour);
