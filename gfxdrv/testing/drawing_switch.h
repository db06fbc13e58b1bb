#pragma once
// Test builds only: the mapped drawing goes where the test puts it.
#include "gfxdrv/mapddi.h"

// Puts `entries` in place of the driver's own Output, StretchDIBitsWin16 and
// text path; answers the ones that were in place; null restores the
// driver's own.
const DrawingEntries* SetDrawingEntries(const DrawingEntries* entries);
