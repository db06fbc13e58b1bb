#pragma once
// The diffusion state kept between rows: one error row per ink (16-bit
// entries, one per output pixel, a guard entry before the first and after
// the last) and, for the dot-spacing kernels, one distance row per ink.
// These routines work on the rows the band has locked (its error and
// distance row bases) and touch only the inks the ink set has and the rows
// the configuration allocated. Spans are half-open [start, end) in input
// pixels; every one answers 0.
#include <cstdint>

#include "halftone/ht_world.h"

namespace dotscrn {

// What a distance row holds far from any dot: 9 for "Springs", 72 for the
// algorithms that diffuse with a noise threshold.
uint8_t DistanceFill(int32_t algorithm);

// Every error row cleared over the whole width, guards included.
int32_t ResetEdRows(THTWorld* w, void* p);
// The same, and every distance row set to the fill value.
int32_t ResetFedRows(THTWorld* w, void* p);

// Error entries between the previous span and this one cleared: left of
// `start` back to `prevStart`, right of `end` up to `prevEnd`. Black rows,
// or the colour rows (cyan, magenta, yellow and, with six inks, the light
// inks).
int32_t ClearKSpanEd(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void* p);
int32_t ClearColourSpanEd(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void* p);

// As above, and the distance entries outside the span set to the fill
// value; a plane wider than it is tall keeps one entry per pair of pixels.
int32_t ClearKSpanFed(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void* p);
int32_t ClearColourSpanFed(THTWorld* w, uint32_t start, uint32_t end, uint32_t prevStart, uint32_t prevEnd, void* p);

}  // namespace dotscrn
