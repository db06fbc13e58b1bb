/*
 * Decides whether the job preview may be seen and paints its two owner-drawn areas. RedrawPreview
 * invalidates the areas, and DrawPreviewItem then serves the draw requests, loading the preview
 * library for each one and freeing it afterwards. Both ask PreviewShown first.
 */
#include "watcher/lib/status_preview.h"

#include "comsvc/cs_module.h"
#include "monitor/vp_cap.h"
#include "platform/prevdraw/prevdraw.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "watcher/lib/printer_context.h"

namespace {
constexpr uint32_t kPreviewFlag = 0x2000;
constexpr uint16_t kPreviewGroup = 960;
constexpr ui::COLORREF kPreviewBackground = 0xC0C0C0;
}  // namespace

bool PreviewShown(const PrinterContext& c) {
  if (!c.devModeAvailable || c.sequence || c.controlTask || !c.statusDialog || !ui::IsWindowVisible(c.statusDialog))
    return false;
  VPCapabilities* caps = nullptr;
  uint32_t flags = 0;
  return VPCapabilities::VPCapGetPointer(caps, c.printerName, c.portName) == 0 && caps &&
         caps->GetUIFlags(&flags) == 0 && (flags & kPreviewFlag);
}

bool DrawPreviewItem(const PrinterContext& c, const ui::DRAWITEMSTRUCT* item) {
  if (!item || (item->CtlID != kPreviewSheetItem && item->CtlID != kPreviewPageItem)) return false;
  // The item is claimed even when nothing gets drawn, since false is kept for other controls.
  if (!PreviewShown(c)) return true;
  CSModule library = nullptr;
  if (CSLoadLibrary(u"PREVDRAW.DLL", &library) != 0) return true;
  void* entry = nullptr;
  if (CSGetProcAddress(library, "DrawGPreviewNT", &entry) == 0 && entry) {
    const bool sheet = item->CtlID == kPreviewSheetItem;
    // The item's place in the record depends on the area: first for the sheet, second for the
    // page.
    PreviewDrawRecord record{kPreviewBackground, {sheet ? item : nullptr, sheet ? nullptr : item, nullptr, nullptr}};
    reinterpret_cast<DrawGPreviewNTProc>(entry)(c.statusDialog, kPreviewGroup, sheet ? kPreviewSheet : kPreviewText,
                                                &record, &c.jobDevMode.dmPublic, c.printerName);
  }
  CSFreeLibrary(library);
  return true;
}

void RedrawPreview(PrinterContext& c) {
  if (!c.previewRedraw || !c.statusDialog) return;
  // The request stays pending while the main window is iconic, so a later call can still carry it
  // out.
  if (ui::IsIconic(ui::GetParent(c.statusDialog))) return;
  const bool shown = PreviewShown(c);
  // Set before the resize callback, which therefore finds the new value.
  c.previewShown = shown ? 1 : 0;
  if (c.resizeMainWindow) c.resizeMainWindow(c);
  if (shown)
    for (int id : {kPreviewSheetItem, kPreviewPageItem})
      ui::InvalidateRect(ui::GetDlgItem(c.statusDialog, id), nullptr, 1);
  c.previewRedraw = 0;
}
