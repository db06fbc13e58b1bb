// The module handle and the small entries.
#include <atomic>

#include "engine/common/devmode.h"
#include "platform/spooler/printer_calls.h"
#include "propui/entries.h"

namespace {

// Set once, at process attach, before any other entry runs.
std::atomic<ui::HINSTANCE> g_module{nullptr};

constexpr uint32_t kProcessAttach = 1;

}  // namespace

ui::HINSTANCE PropuiModule() { return g_module.load(); }

extern "C" spl::BOOL DllInitialize(ui::HINSTANCE module, uint32_t reason, void*) {
  if (reason > 3) return 1;
  if (reason == kProcessAttach) g_module.store(module);
  return 1;  // the run-time library has nothing of its own to start here
}

extern "C" spl::BOOL DevQueryPrint(spl::HANDLE, DEVMODEW*, uint32_t* error_string_id) {
  if (error_string_id) *error_string_id = 0;
  return 1;
}

extern "C" spl::BOOL DevQueryPrintEx(spl::DEVQUERYPRINT_INFO* info) {
  return !info || IsDevModeValid(reinterpret_cast<const DRIVERDEVMODE*>(info->pDevMode));
}

extern "C" spl::BOOL DrvUpgradePrinter(uint32_t level, uint8_t* info) {
  if (level != 1 || !info) return 0;
  auto* upgrade = reinterpret_cast<spl::DRIVER_UPGRADE_INFO_1*>(info);
  spl::HANDLE printer = nullptr;
  if (!upgrade->pPrinterName || !spl::OpenPrinterW(upgrade->pPrinterName, &printer, nullptr)) return 0;
  spl::ClosePrinter(printer);
  return 1;
}

extern "C" spl::BOOL PrinterProperties(ui::HWND, spl::HANDLE) { return 1; }
