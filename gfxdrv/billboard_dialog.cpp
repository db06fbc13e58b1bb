// The poster tile picker's procedure and its module-level state.
#include "gfxdrv/billboard_dialog.h"

#include "monitor/info_dlgs.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"

using namespace ui;

// Stored row by row: with a grid of 3, index 5 is row 1, column 2.
int32_t TileSelected[kBBMaxTiles];
// Tiles along each side, from 1 to 5; to be set before the dialog opens.
int32_t GridSize;
int32_t Cancelled;
char16_t Title[kBBTitleChars];
// Only the ratio to PaperHeight is used, so any unit shared by both will do.
uint16_t PaperWidth;
uint16_t PaperHeight;

namespace {

// At most 25 tiles are in use, with ids 4000 to 4024, so 4064 cannot be taken for one.
constexpr int kFirstTile = 4000, kSelectAll = 241, kSelectNone = 4064;

// The layout made at the dialog's start.
struct TileLayout {
  int16_t width = 0, height = 0, left = 0, top = 0;
} g_layout;

// The tiles in use: n x n, or none while the state cannot be laid out.
int TilesInUse() {
  // Besides limiting the grid, this keeps LayOutTiles from dividing by zero.
  if (GridSize < 1 || GridSize > 5 || PaperWidth == 0 || PaperHeight == 0) return 0;
  return GridSize * GridSize;
}

void DrawTile(HWND tile, int index) {
  if (!tile) return;
  DrawPosterCell(tile, TileSelected[index] != 0, index + 1);
  ShowWindow(tile, SW_SHOW);
}

// Tile 4000 is one cell of a 5 x 5 area that starts at its corner; the n x n
// tiles share that area in the paper's proportions, centred across it.
void LayOutTiles(HWND dlg) {
  const int n = GridSize, tiles = TilesInUse();
  RECT cell{};
  // Measured before the loop moves this same control. A second run in one dialog would take the
  // resized tile for the original cell.
  if (HWND first = GetDlgItem(dlg, kFirstTile)) {
    GetWindowRect(first, &cell);
    POINT corner{cell.left, cell.top};
    ScreenToClient(dlg, &corner);
    OffsetRect(&cell, corner.x - cell.left, corner.y - cell.top);
  }
  g_layout = {};
  if (tiles) {
    const int area_w = 5 * (cell.right - cell.left), area_h = 5 * (cell.bottom - cell.top);
    // With 40 x 40 cells, n = 2 and paper of 5000 x 7000, the area is 200 x 200 and w and h start
    // at 100. The height allows a width of only 71, so tiles are 71 x 100 and the left margin is
    // (200 - 142) / 2 = 29.
    int w = area_w / n, h = area_h / n;
    const int w_for_h = static_cast<int>(int64_t(h) * PaperWidth / PaperHeight);
    if (w > w_for_h)
      w = w_for_h;
    else
      h = static_cast<int>(int64_t(w) * PaperHeight / PaperWidth);
    g_layout = {static_cast<int16_t>(w), static_cast<int16_t>(h),
                static_cast<int16_t>(cell.left + (area_w - n * w) / 2), static_cast<int16_t>(cell.top)};
  }
  for (int i = 0; i < kBBMaxTiles; ++i) {
    HWND tile = GetDlgItem(dlg, kFirstTile + i);
    // Each tile in use starts selected, and the rest are cleared, even where the control is
    // missing.
    TileSelected[i] = i < tiles ? 1 : 0;
    if (!tile) continue;
    if (i < tiles) {
      MoveWindow(tile, g_layout.left + (i % n) * g_layout.width, g_layout.top + (i / n) * g_layout.height,
                 g_layout.width, g_layout.height, FALSE);
      ShowWindow(tile, SW_SHOW);
    } else {
      ShowWindow(tile, SW_HIDE);
    }
  }
}

}  // namespace

INT_PTR BBDlgProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowPos(dlg, HWND_TOPMOST(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      // Ends the text even if the caller filled the whole array.
      Title[kBBTitleChars - 1] = 0;
      SetWindowTextW(dlg, Title);
      LayOutTiles(dlg);
      return 0;
    case WM_COMMAND: {
      const int id = LOWORD(wparam), tiles = TilesInUse();
      if (id == IDOK || id == IDCANCEL) {
        // Tile selections are kept on cancel, so the caller must look at this or the dialog's
        // result first.
        Cancelled = id == IDCANCEL ? 1 : 0;
        EndDialog(dlg, id == IDOK ? 1 : 0);
      } else if (id == kSelectAll || id == kSelectNone) {
        // Limited to the tiles in use, which keeps hidden ones at 0.
        for (int i = 0; i < tiles; ++i) {
          TileSelected[i] = id == kSelectAll ? 1 : 0;
          DrawTile(GetDlgItem(dlg, kFirstTile + i), i);
        }
      } else if (id >= kFirstTile && id < kFirstTile + tiles) {
        int32_t& selected = TileSelected[id - kFirstTile];
        selected = selected ? 0 : 1;
        DrawTile(GetDlgItem(dlg, id), id - kFirstTile);
      } else {
        return 0;
      }
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      const int id = item ? static_cast<int>(item->CtlID) : 0;
      // Returning 0 leaves other controls to the default handling.
      if (id < kFirstTile || id >= kFirstTile + TilesInUse()) return 0;
      DrawTile(item->hwndItem, id - kFirstTile);
      return 1;
    }
    default:
      return 0;
  }
}
