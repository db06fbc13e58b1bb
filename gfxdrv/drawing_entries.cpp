// Where the shipped driver's mapped drawing goes. The tests link their own
// definition instead (gfxdrv/testing/drawing_switch.cpp), so the driver
// carries no switch that a test could leave thrown.
#include "gfxdrv/mapddi.h"

const DrawingEntries& CurrentDrawingEntries() {
  static constexpr DrawingEntries kDriverEntries{&Output, &StretchDIBitsWin16, &RBNTTextOut};
  return kDriverEntries;
}
