// PROPUI's export table: every entry by name and by its ordinal ("#1" to
// "#14"), as DRVSHIM binds them (13 is the shared list's assignment, which
// compiling the list in exports); and the module's entry routine.
#include <type_traits>

#include "engine/common/list.h"
#include "platform/win/module_exports.h"
#include "propui/entries.h"
#include "shim/ui_entries.h"

// DRVSHIM calls these entries through the types of shim/ui_entries.h: they
// must be the definitions' types, or every forwarded call goes through a
// wrong one.
static_assert(std::is_same_v<DevQueryPrintExFn, decltype(&DevQueryPrintEx)>);
static_assert(std::is_same_v<DrvAdvancedDocumentPropertiesFn, decltype(&DrvAdvancedDocumentProperties)>);
static_assert(std::is_same_v<DrvConvertDevModeFn, decltype(&DrvConvertDevMode)>);
static_assert(std::is_same_v<DrvDeviceCapabilitiesFn, decltype(&DrvDeviceCapabilities)>);
static_assert(std::is_same_v<DrvDevicePropertySheetsFn, decltype(&DrvDevicePropertySheets)>);
static_assert(std::is_same_v<DrvDocumentEventFn, decltype(&DrvDocumentEvent)>);
static_assert(std::is_same_v<DrvDocumentPropertiesFn, decltype(&DrvDocumentProperties)>);
static_assert(std::is_same_v<DrvDocumentPropertySheetsFn, decltype(&DrvDocumentPropertySheets)>);
static_assert(std::is_same_v<DrvPrinterEventFn, decltype(&DrvPrinterEvent)>);
// The spooler's calls, likewise.
static_assert(std::is_same_v<spl::DrvDocumentPropertiesFn, decltype(&DrvDocumentProperties)>);
static_assert(std::is_same_v<spl::DrvDocumentPropertySheetsFn, decltype(&DrvDocumentPropertySheets)>);

// The loader's attach and detach reach DllInitialize as the platform's
// process attach (1) and detach (0).
extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void* module, int reason) {
  return DllInitialize(static_cast<ui::HINSTANCE>(module), reason == kBrevantModuleAttach ? 1 : 0, nullptr);
}

#define PROPUI_ENTRY(ordinal, name)                             \
  {#name, reinterpret_cast<void*>(&name)}, {                    \
    "#" #ordinal, reinterpret_cast<void*>(&name)                \
  }

BREVANT_EXPORT_TABLE(PROPUI_ENTRY(1, DevQueryPrint), PROPUI_ENTRY(2, DevQueryPrintEx),
                     PROPUI_ENTRY(3, DrvAdvancedDocumentProperties), PROPUI_ENTRY(4, DrvConvertDevMode),
                     PROPUI_ENTRY(5, DrvDeviceCapabilities), PROPUI_ENTRY(6, DrvDevicePropertySheets),
                     PROPUI_ENTRY(7, DrvDocumentEvent), PROPUI_ENTRY(8, DrvDocumentProperties),
                     PROPUI_ENTRY(9, DrvDocumentPropertySheets), PROPUI_ENTRY(10, DrvPrinterEvent),
                     PROPUI_ENTRY(11, DrvUpgradePrinter), PROPUI_ENTRY(12, PrinterProperties),
                     {"#13", reinterpret_cast<void*>(&ListAssignEntry)},
                     {kListAssignExportName, reinterpret_cast<void*>(&ListAssignEntry)},
                     PROPUI_ENTRY(14, DllInitialize))
