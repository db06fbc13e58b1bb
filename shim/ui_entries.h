#pragma once
// The printer-driver user-interface entries that DRVSHIM forwards to PROPUI
// by ordinal, with the platform's argument lists.
#include <cstdint>

#include "engine/common/devmode.h"
#include "platform/spooler/driver_ui.h"
#include "platform/spooler/spooler_types.h"
#include "platform/ui/common_sheet.h"
#include "platform/ui/types.h"

// PROPUI's export ordinals.
enum : uint32_t {
  kOrdinalDevQueryPrintEx = 2,
  kOrdinalAdvancedDocumentProperties = 3,
  kOrdinalConvertDevMode = 4,
  kOrdinalDeviceCapabilities = 5,
  kOrdinalDevicePropertySheets = 6,
  kOrdinalDocumentEvent = 7,
  kOrdinalDocumentProperties = 8,
  kOrdinalDocumentPropertySheets = 9,
  kOrdinalPrinterEvent = 10,
};

// The printer event of a printer's installation.
inline constexpr int32_t kPrinterEventInitialize = spl::PRINTER_EVENT_INITIALIZE;

using spl::DRIVER_UPGRADE_INFO_1;

// The entries as PROPUI defines them (propui/entries.h checks that these
// stay its own types): calls through these match the definitions.
using DevQueryPrintExFn = spl::BOOL (*)(spl::DEVQUERYPRINT_INFO* info);
using DrvAdvancedDocumentPropertiesFn = int32_t (*)(ui::HWND window, spl::HANDLE printer, char16_t* device,
                                                    DEVMODEW* out, DEVMODEW* in);
using DrvConvertDevModeFn = spl::BOOL (*)(const char16_t* printer, DEVMODEW* in, DEVMODEW* out, int32_t* size,
                                          uint32_t mode);
using DrvDeviceCapabilitiesFn = uint32_t (*)(spl::HANDLE printer, const char16_t* device, uint16_t capability,
                                             void* output, DEVMODEW* devmode);
using DrvDevicePropertySheetsFn = int32_t (*)(ui::PROPSHEETUI_INFO* info, ui::LPARAM param);
using DrvDocumentEventFn = int32_t (*)(spl::HANDLE printer, ui::HDC dc, int32_t event, uint32_t in_size, void* in,
                                       uint32_t out_size, void* out);
using DrvDocumentPropertiesFn = int32_t (*)(ui::HWND window, spl::HANDLE printer, char16_t* device, DEVMODEW* out,
                                            DEVMODEW* in, uint32_t mode);
using DrvDocumentPropertySheetsFn = int32_t (*)(ui::PROPSHEETUI_INFO* info, ui::LPARAM param);
using DrvPrinterEventFn = spl::BOOL (*)(const char16_t* printer, int32_t event, uint32_t flags, ui::LPARAM param);
