#pragma once
// The preview library's entry: it draws one item of the preview panel from
// the settings record alone.
#include <cstdint>

#include "platform/ui/types.h"

struct SHEETSETTINGS;
struct DEVMODEW;

// What the panel hands the entry: the background colour and the drawing
// record of the one item being drawn, in the slot of that item (5901, 5903,
// 5904, 5906); the other slots are null.
struct PreviewDrawRecord {
  ui::COLORREF background;
  const ui::DRAWITEMSTRUCT* items[4];
};
static_assert(sizeof(PreviewDrawRecord) == (sizeof(void*) == 8 ? 40 : 20));

// The drawing kinds: the page, the arrow, the output sheet, the text lines.
enum : uint16_t { kPreviewPage = 3, kPreviewArrow = 4, kPreviewSheet = 24, kPreviewText = 32 };

// "DrawGPreviewDM": panel window, the panel's group item, the kind, the
// record and the settings. Answers 1 when it drew, 0 otherwise.
using DrawGPreviewDMProc = int (*)(ui::HWND panel, uint16_t group, uint16_t kind, const PreviewDrawRecord* record,
                                   const SHEETSETTINGS* settings);

// "DrawGPreviewDC": the same pictures for a job being printed (the job
// summary): dialog, the pictures' group item, the kind, the record and the
// caller's dialog block, which the library does not read. Answers 1 when it
// drew, 0 otherwise.
using DrawGPreviewDCProc = int (*)(ui::HWND dialog, uint16_t group, uint16_t kind, const PreviewDrawRecord* record,
                                   const void* block);

// "DrawGPreviewNT": the status monitor's pictures of the job being printed
// (kinds 24 and 32) from the job's device mode: status dialog, the
// preview's item, the kind, the record, the device mode and the printer's
// name. Answers 1 when it drew, 0 otherwise.
using DrawGPreviewNTProc = int (*)(ui::HWND dialog, uint16_t group, uint16_t kind, const PreviewDrawRecord* record,
                                   const DEVMODEW* devmode, const char16_t* printer);
