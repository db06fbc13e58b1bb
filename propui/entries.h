#pragma once
// PROPUI's exported entries: the printer-driver user interface that the
// spooler and the graphics interface reach through DRVSHIM (ordinals 2 to
// 10) and by name. Each answers its failure value for null records.
#include <cstdint>
#include <string>

#include "engine/common/devmode.h"
#include "platform/spooler/driver_ui.h"
#include "platform/ui/common_sheet.h"

extern "C" {

// 1
spl::BOOL DevQueryPrint(spl::HANDLE printer, DEVMODEW* devmode, uint32_t* error_string_id);
// 2: TRUE for no record or a record whose device mode is this driver's.
spl::BOOL DevQueryPrintEx(spl::DEVQUERYPRINT_INFO* info);
// 3
int32_t DrvAdvancedDocumentProperties(ui::HWND owner, spl::HANDLE printer, char16_t* device, DEVMODEW* out,
                                      DEVMODEW* in);
// 4
spl::BOOL DrvConvertDevMode(const char16_t* printer, DEVMODEW* in, DEVMODEW* out, int32_t* size, uint32_t mode);
// 5
uint32_t DrvDeviceCapabilities(spl::HANDLE printer, const char16_t* device, uint16_t index, void* output,
                               DEVMODEW* devmode);
// 6
int32_t DrvDevicePropertySheets(ui::PROPSHEETUI_INFO* info, ui::LPARAM param);
// 7
int32_t DrvDocumentEvent(spl::HANDLE printer, ui::HDC dc, int32_t event, uint32_t in_size, void* in,
                         uint32_t out_size, void* out);
// 8
int32_t DrvDocumentProperties(ui::HWND owner, spl::HANDLE printer, char16_t* device, DEVMODEW* out, DEVMODEW* in,
                              uint32_t mode);
// 9
int32_t DrvDocumentPropertySheets(ui::PROPSHEETUI_INFO* info, ui::LPARAM param);
// 10
spl::BOOL DrvPrinterEvent(const char16_t* printer, int32_t event, uint32_t flags, ui::LPARAM param);
// 11
spl::BOOL DrvUpgradePrinter(uint32_t level, uint8_t* info);
// 12
spl::BOOL PrinterProperties(ui::HWND owner, spl::HANDLE printer);
// 14: keeps the module at process attach (reason 1).
spl::BOOL DllInitialize(ui::HINSTANCE module, uint32_t reason, void* reserved);

}  // extern "C"

// PROPUI's own module: the instance of its pages, icons and bitmaps.
ui::HINSTANCE PropuiModule();

// The calls behind the entries.
int32_t DocumentPropertiesNoUI(spl::DOCUMENTPROPERTYHEADER* header);
int32_t RunDocumentProperties(ui::HWND owner, spl::HANDLE printer, char16_t* device, DEVMODEW* out, DEVMODEW* in,
                              uint32_t mode);
int32_t CallCommonPropertySheetUI(ui::HWND owner, spl::DOCUMENTPROPERTYHEADER* header);
// Adds one page of the document sheet under the common property-sheet
// library; the library's page handle, or 0.
ui::LONG_PTR AddPageCallback(const ui::PROPSHEETPAGEW* page, ui::PROPSHEETUI_INFO* info);
ui::INT_PTR DeviceInfoPageProc(ui::HWND page, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
// Starts the status monitor and waits (ten tries, 500 ms apart) for its
// window; null when it did not start or show.
ui::HWND StartMonitorProgram();
// The steps of the printer's installation event.
bool WriteInstallTime(spl::HANDLE printer);
bool WriteModelName(spl::HANDLE admin, const char16_t* printer_name, std::u16string* model);
bool CopyCapFileName(spl::HANDLE admin, const std::u16string& model);
bool RepairPrinterDevMode(const char16_t* printer_name);
