#pragma once
// Row routines of the blit. Each ternary raster operation is a routine
// made ahead of time: the sixteen common codes as specialised functions,
// one per kind of source and kind of pattern they combine; every other
// code as a program of whole-row steps, one per token of its expression.
// Building a routine binds the call's counts, plane distances, colours and
// phases to it; nothing in the per-pixel loops depends on the code, the
// source kind or the brush.
//
// Per channel, AND is the minimum, OR the maximum, XOR the bitwise
// exclusive or and NOT 255 - value.
#include <cstdint>

namespace render24 {

// How a routine reads its source.
enum : uint8_t {
  kSourceMono = 1,    // 1-bit rows: a 1 bit is the one-colour, a 0 bit the zero-colour
  kSourceBytes = 24,  // three planes of one byte per pixel
};

struct BlitParams {
  uint16_t count = 0;         // pixels of each plane
  uint16_t dstPlane = 0;      // from one plane of a destination row to the next
  uint16_t srcPlane = 0;      // the same for a byte source
  uint16_t patternWidth = 0;  // a pattern row's planes are this far apart and wrap after it
  uint16_t xPhase = 0;        // the pattern column of the first pixel
  uint8_t bitPhase = 0;       // the bit of the first source pixel in its byte
  uint8_t solid[3] = {};      // P when there is no pattern
  uint8_t zero[3] = {};       // S of a 0 bit
  uint8_t one[3] = {};        // S of a 1 bit
};

struct BlitRoutine;
using BlitRowFn = void (*)(const BlitRoutine& routine, const uint8_t* source, uint8_t* destination,
                           const uint8_t* pattern);

// One step of a composed routine: a register takes an operand row, or is
// combined with the register above it.
struct BlitStep {
  enum Kind : uint8_t { kLoadD, kLoadS, kLoadP, kLoadZero, kAnd, kOr, kXor, kNot } kind;
  uint8_t reg;
};
inline constexpr int kMaxSteps = 12;

struct BlitRoutine {
  BlitRowFn entry = nullptr;  // null: no routine
  BlitParams params;
  bool prepared = false;
  uint8_t sourceKind = kSourceMono;
  bool pattern = false;  // P comes from a pattern row, not the solid colour
  uint8_t steps = 0;
  BlitStep program[kMaxSteps] = {};
  uint8_t result = 0;  // the register the program leaves its result in
};

// The routine of a code for this call. The pattern flag is non-zero for a
// brush with pattern memory; colours are 0x00BBGGRR. The status is set to 0.
BlitRoutine RPBuildBlitCode(uint8_t rop, int16_t patternFlag, uint32_t solidColour, uint16_t srcPlane,
                            uint16_t dstPlane, uint16_t patternWidth, uint16_t xPhase, uint16_t count,
                            uint8_t sourceKind, uint32_t zeroColour, uint32_t oneColour, uint8_t bitPhase,
                            int16_t* status);

// Runs a routine on one row: plane 0, then 1, then 2 of the destination
// from its first pixel; the source from its first pixel (a mono source's
// planes share its bits); the pattern row from its start (the x phase is
// the routine's).
void RunBlitRow(const BlitRoutine& routine, const uint8_t* source, uint8_t* destination, const uint8_t* pattern);

}  // namespace render24
