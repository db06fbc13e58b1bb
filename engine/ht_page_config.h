#pragma once
// What the band renderer asks of the halftoning library for a page: whether
// its bands need halftoning at all, and the configuration they are
// halftoned with. Kept apart from the renderer so that whatever checks the
// capability files asks the library exactly what a job would.
#include <cstdint>

#include "engine/dev_cont.h"
#include "engine/print_mode_view.h"
#include "engine/prncore_api.h"
#include "halftone/dotscrn.h"

enum : int32_t {
  kRendErrFormat = -1500,  // a colour format or depth the renderer does not handle
};

// The resolutions of a band's colour and black bitmaps, and whether there
// is a colour bitmap.
struct HalftoneBands {
  bool colour = false;
  uint16_t cx = 0, cy = 0;  // colour
  uint16_t bx = 0, by = 0;  // black
};

// The bands' resolutions: those given, else the print mode's; a missing
// black pair takes the colour one and the other way round. False when
// neither is known.
PRNCORE_API bool ResolveBands(const PrintModeView& mode, uint16_t cx, uint16_t cy, uint16_t bx, uint16_t by,
                              HalftoneBands* bands);

// Whether the bands go through the halftoning library: there is a colour
// bitmap and the print mode's colour planes differ from it in depth or
// resolution. Otherwise they already hold device rows.
PRNCORE_API bool NeedsHalftoning(const PrintModeView& mode, const HalftoneBands& bands);

// The page's configuration and its dyes (room for six): everything but the
// maximum input width, which is the input bitmap's. The black and first
// colour dye indexes are -1 when absent. 0, or -1500 for a colour format or
// a plane set the renderer does not halftone.
PRNCORE_API int32_t FillHalftoneConfiguration(const PrintModeView& mode, const PUBLICPAGEDATA& page, uint32_t product,
                                              const HalftoneBands& bands, THTConfiguration* config, THTDye* dyes,
                                              int32_t* black_dye, int32_t* first_colour_dye);

// Whether one dye's input is the black band: one dye, and no grey printing
// of a colour band.
inline bool BlackInput(const THTConfiguration& config, const PUBLICPAGEDATA& page, bool colour) {
  return config.dyeCount == 1 && !(page.pageFlags && colour);
}
