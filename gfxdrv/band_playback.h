#pragma once
// Pages driven by the kernel module's band packets: the first band of a
// page starts it (and, on the first page, the document) with its page-scan
// pass, the next band switches to the recording pass, the one after ends
// the page. Several pages may share a sheet (layout mode 16) and a page may
// be printed tile by tile (poster and two-up layouts).
#include <cstdint>

#include "engine/common/rect16.h"

struct DeviceContext;

// Pages on a sheet of layout mode 16 by its pages-per-sheet code, and the
// grid on an upright and on a turned sheet.
struct SheetGrid {
  uint16_t pages;
  uint16_t columns, rows;
  uint16_t turnedColumns, turnedRows;
};
SheetGrid GetSheetGrid(uint16_t code);

// Takes the 4-byte StartPage packet: 1; 0 (reported) when the group does
// not hold it. The page starts at the next band packet.
int32_t PlayStartPagePacket(DeviceContext* dc);

// A band packet: 1 when the band is played (or a cancelled job asks for
// success), else 0, with the spooler's last error set to ERROR_CANCELLED
// for a cancelled job on OS version 2. *band gets the band the Win16 escape
// would give: empty once the page (or its last tile) is done.
uint16_t PlayBandPacket(DeviceContext* dc, RECT16* band);

// Where the page being started lies on its sheet: the band of the current
// tile (poster and two-up layouts; empty when none is left) or the page's
// origin on a sheet of several pages, and whether the page is the first
// and the last of its sheet (both true outside layout mode 16). 0.
int32_t PlacePageOnSheet(DeviceContext* dc, RECT16* band, bool* first, bool* last, uint16_t* per_sheet);

// Ends the recorded page: its recorders closed, and the page registered
// with the job's document or saved in the spool file; a new page becomes
// current. 0, -16 for a page without layers, or the failing step's status.
int32_t FinishPage(DeviceContext* dc);

// A page with nothing on it, through both passes. 0.
int32_t PlayBlankPage(DeviceContext* dc);

// Completes the last sheet with blank pages in the layouts that put pages
// together, and sets the two-sided output mark; at the end of the job
// (at_end) layout mode 16 counts sheets instead of pages.
void FinishSheet(DeviceContext* dc, bool at_end);
