#pragma once
// What the engine's tests learn from and set in their printer driver
// (libkgretestdrv.so): a page of kPageWidth x kPageHeight pixels printed in
// bands of kBandHeight rows from the top.
#include <cstdint>
#include <vector>

#include "platform/kgre/types.h"

namespace kgretest {

inline constexpr int32_t kPageWidth = 64, kPageHeight = 40, kBandHeight = 16;

struct DriverCall {
  const char* name;  // "BitBlt", "FillPath" or "Paint"
  kgre::Point band;  // the band origin the driver gave
  kgre::Rect target;  // BitBlt's target rectangle, band coordinates
  kgre::Rect clip;   // the clip's bounds
  std::vector<kgre::Rect> pieces;  // a complex clip's rectangles
};

struct DriverState {
  bool endlessBands = false;  // NextBand never ends the page
  std::vector<DriverCall> calls;
};

}  // namespace kgretest

// The driver's state, looked up by name in the loaded module.
using TestDriverStateFn = kgretest::DriverState* (*)();
