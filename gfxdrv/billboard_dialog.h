#pragma once
// The poster tile picker: a dialog procedure that a caller runs from its
// own template to let the user choose which of the n x n tiles of an
// enlarged page are printed. Input and output are module-level state: the
// caller sets the grid size, title and paper proportions before creating
// the dialog and reads the selection and the cancel mark afterwards.
#include <cstdint>

#include "gfxdrv/gfxdrv_api.h"
#include "platform/ui/types.h"

inline constexpr int kBBMaxTiles = 25;
inline constexpr int kBBTitleChars = 128;

// Zero when the library is loaded.
GFXDRV_API int32_t TileSelected[kBBMaxTiles];  // row order, 1 = print
GFXDRV_API int32_t GridSize;                    // n, 1 to 5
GFXDRV_API int32_t Cancelled;                   // 1 after cancel, 0 after OK
GFXDRV_API char16_t Title[kBBTitleChars];
GFXDRV_API uint16_t PaperWidth;  // proportions of one tile
GFXDRV_API uint16_t PaperHeight;

// The dialog procedure: the dialog ends with 1 for OK and 0 for cancel.
// A state the grid cannot be laid out from (n outside 1-5, a zero paper
// proportion) lays out and selects nothing.
GFXDRV_API ui::INT_PTR BBDlgProc(ui::HWND dlg, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
