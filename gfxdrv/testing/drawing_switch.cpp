// The definition of CurrentDrawingEntries that test programs and fuzz
// targets link in place of the driver's: it can be switched.
#include "gfxdrv/testing/drawing_switch.h"

#include <atomic>

namespace {

constexpr DrawingEntries kDriverEntries{&Output, &StretchDIBitsWin16, &RBNTTextOut};
std::atomic<const DrawingEntries*> g_entries{&kDriverEntries};

}  // namespace

const DrawingEntries* SetDrawingEntries(const DrawingEntries* entries) {
  return g_entries.exchange(entries ? entries : &kDriverEntries);
}

const DrawingEntries& CurrentDrawingEntries() { return *g_entries.load(); }
