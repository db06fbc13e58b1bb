#pragma once
#include <cstdint>
#include <span>

#include "engine/prncore_api.h"

// The dots one pass of a multi-pass mode may print: R rows of W bytes, in
// the bit order of the plane's data bytes; a set bit lets a dot through.
// Anchored to the page: mask row = paper row (in mask-row units) mod R,
// mask byte = data byte column mod W.
struct PassMask {
  uint16_t rows;
  uint16_t bytes_per_row;
  const uint8_t* bits;
};

// Ink coverage in percent, rounded up; 0 for a mask without bytes.
PRNCORE_API uint8_t MaskCoverage(const PassMask& mask);

// The mask sets of the print modes, one mask per pass.
namespace pass_masks {
PRNCORE_API extern const PassMask kFull[1];
PRNCORE_API extern const PassMask kTwoPassPair[2];       // black, two-pass normal mode
PRNCORE_API extern const PassMask kTwoPass2x24Pair[2];   // colour set 1, two-pass normal mode
PRNCORE_API extern const PassMask kThreePass[3];         // black, three-pass and fine modes
PRNCORE_API extern const PassMask kFourPass[4];          // black, four-pass mode
PRNCORE_API extern const PassMask kQuarter[4];           // 25 %, colour set 1 of three-pass mode
PRNCORE_API extern const PassMask kHalf[4];              // 50 %, colour set 2 of three-pass mode
PRNCORE_API extern const PassMask kThreeQuarter[4];      // 75 %, colour set 3 of three-pass mode
PRNCORE_API extern const PassMask kEighth[8];            // 12.5 %, colour set 1 of fine and four-pass modes
PRNCORE_API extern const PassMask kQuarterEightPass[8];  // colour set 2 of fine and four-pass modes
PRNCORE_API extern const PassMask kHalfEightPass[8];     // colour set 3 of fine and four-pass modes
PRNCORE_API extern const PassMask kNormalColourFull[2];  // colour sets 2 and 3, normal mode
}  // namespace pass_masks

// Pass tables: one 8-bit value per pass of the colour mask cycle.
namespace pass_tables {
PRNCORE_API extern const uint8_t kThreePass[4];  // 0 1 1 0
PRNCORE_API extern const uint8_t kEightPass[8];  // 0 0 1 1 0 0 1 1: fine and four-pass modes
PRNCORE_API extern const uint8_t kZero[8];       // quick and normal modes
}  // namespace pass_tables
