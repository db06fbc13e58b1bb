#pragma once
#include <cstdint>

#include "plugins/rastx/rastx.h"

namespace render24 {

// Bit (row, column) of a hatch cell of the style (0 to 5) and size: style 0
// sets row 0, 1 column 0, 2 the line from the top left corner to the
// bottom right (in row r the columns from r x width / height on, at least
// one), 3 that line mirrored, 4 styles 0 and 1, 5 styles 2 and 3. For the
// listed cells (8 x 8, 16 x 8, 16 x 16, 32 x 16, 32 x 32) these are the
// usual hatch patterns.
bool HatchBit(int style, int row, int column, int width, int height);

// Expands a monochrome copy into the brush's pattern: 1 bits `one`, 0 bits
// `zero`, each bit repeated to fill the pattern's size; the copy then
// records those colours.
void ExpandMono(RPBRUSH* brush, uint32_t one, uint32_t zero);

}  // namespace render24
