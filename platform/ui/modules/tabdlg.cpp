// "TABDLG.DLL": the tab dialog of the older shell, which shows a property
// sheet and answers 0 once it has run, -1 when it could not be made.
#include "platform/ui/common_sheet.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT ui::INT_PTR TabDialog(const ui::PROPSHEETHEADERW* header) {
  return ui::PropertySheetW(header) < 0 ? -1 : 0;
}
