// "COMCTL32.DLL": the property sheet and its pages, by name.
#include "platform/ui/common_sheet.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

MODULE_EXPORT ui::INT_PTR PropertySheet(const ui::PROPSHEETHEADERW* header) { return ui::PropertySheetW(header); }

MODULE_EXPORT ui::HPROPSHEETPAGE CreatePropertySheetPage(const ui::PROPSHEETPAGEW* page) {
  return ui::CreatePropertySheetPageW(page);
}
