#pragma once
// "PREVDRAW.DLL", the preview-drawing library that draws the small layout
// pictures of the job summary. Its one entry, looked up by name:
//   DrawGPreviewDC(dialog, control group, picture kind, record, caller block)
#include "platform/ui/types.h"

namespace prevdraw {

// Picture kinds: 3 front, 4 back, 24 sheet, 32 pages.
struct DrawRecord {
  ui::COLORREF background;
  // The owner-draw record of the picture's control in the slot of its
  // kind (3, 4, 24, 32 in this order); the others are null.
  const ui::DRAWITEMSTRUCT* slots[4];
};

using DrawGPreviewDCFn = ui::BOOL (*)(ui::HWND dialog, int group, int kind, const DrawRecord* record, void* block);

}  // namespace prevdraw
