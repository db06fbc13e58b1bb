#pragma once
// The status dialog's preview of the job being printed: two owner-drawn
// areas that the preview library draws from the job's device mode.
#include "platform/ui/types.h"

struct PrinterContext;

inline constexpr int kPreviewSheetItem = 964, kPreviewPageItem = 966;

// Shown while the model offers the preview (capability UI flag 0x2000),
// the status dialog is visible, the job's device mode is known and no
// maintenance sequence or control task runs.
bool PreviewShown(const PrinterContext& context);

// Draws item 964 (the output sheet) or 966 (the page) through the preview
// library's "DrawGPreviewNT"; without the library, the entry or a device
// mode the area stays empty. False for other items.
bool DrawPreviewItem(const PrinterContext& context, const ui::DRAWITEMSTRUCT* item);

// A pending redraw: both areas are drawn again when the preview is shown
// and the main window is not iconic.
void RedrawPreview(PrinterContext& context);
