// A stand-in PROPUI for DRVSHIM's tests: its entries by name and as "#2" to
// "#10", each recording the call and answering a value of its own, defined
// with the types DRVSHIM calls them through.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/win/module_exports.h"
#include "shim/ui_entries.h"

// Each entry turns the arguments it records into text, hands that to one shared log and returns a
// fixed number without touching the structures passed to it. A test can thus tell from the answer
// and the log which entry a forwarded call reached and with what values. The log only grows, so a
// reader sees the calls of the whole process so far, in order.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::string g_log;

void Log(const std::string& call) {
  std::lock_guard<std::mutex> g(g_lock);
  // The semicolon ends each record: two calls could read "DevQueryPrintEx;DrvDocumentEvent 1;".
  g_log += call + ";";
}

std::string Utf8(const char16_t* s) {
  std::string out;
  // A null string gives an empty one, and each UTF-16 unit from 0x80 up becomes one '?', so a
  // surrogate pair gives two.
  for (; s && *s; ++s) out += char(*s < 0x80 ? *s : '?');
  return out;
}

}  // namespace

STUB_EXPORT spl::BOOL DevQueryPrintEx(spl::DEVQUERYPRINT_INFO*) {
  Log("DevQueryPrintEx");
  return 1;
}
STUB_EXPORT int32_t DrvAdvancedDocumentProperties(ui::HWND, spl::HANDLE, char16_t* device, DEVMODEW*, DEVMODEW*) {
  Log("DrvAdvancedDocumentProperties " + Utf8(device));
  // The int32_t and uint32_t entries answer their own ordinal, 3 here; the BOOL ones answer 1, so
  // only the log tells those apart.
  return 3;
}
STUB_EXPORT spl::BOOL DrvConvertDevMode(const char16_t*, DEVMODEW*, DEVMODEW*, int32_t* size, uint32_t mode) {
  // A null size is logged as -1; *size is read but never written.
  Log("DrvConvertDevMode " + std::to_string(size ? *size : -1) + " " + std::to_string(mode));
  return 1;
}
STUB_EXPORT uint32_t DrvDeviceCapabilities(spl::HANDLE, const char16_t*, uint16_t capability, void*, DEVMODEW*) {
  Log("DrvDeviceCapabilities " + std::to_string(capability));
  return 5;
}
STUB_EXPORT int32_t DrvDevicePropertySheets(ui::PROPSHEETUI_INFO*, ui::LPARAM param) {
  Log("DrvDevicePropertySheets " + std::to_string(param));
  return 6;
}
STUB_EXPORT int32_t DrvDocumentEvent(spl::HANDLE, ui::HDC, int32_t event, uint32_t, void*, uint32_t, void*) {
  Log("DrvDocumentEvent " + std::to_string(event));
  return 7;
}
STUB_EXPORT int32_t DrvDocumentProperties(ui::HWND, spl::HANDLE, char16_t*, DEVMODEW*, DEVMODEW*, uint32_t mode) {
  Log("DrvDocumentProperties " + std::to_string(mode));
  return 8;
}
STUB_EXPORT int32_t DrvDocumentPropertySheets(ui::PROPSHEETUI_INFO*, ui::LPARAM param) {
  Log("DrvDocumentPropertySheets " + std::to_string(param));
  return 9;
}
STUB_EXPORT spl::BOOL DrvPrinterEvent(const char16_t* printer, int32_t event, uint32_t flags, ui::LPARAM) {
  Log("DrvPrinterEvent " + Utf8(printer) + " " + std::to_string(event) + " " + std::to_string(flags));
  return 1;
}

STUB_EXPORT const char* StubPropuiLog() {
  std::lock_guard<std::mutex> g(g_lock);
  static std::string copy;
  // The copy keeps the returned text unchanged while later calls grow g_log; the next
  // StubPropuiLog call overwrites it.
  copy = g_log;
  return copy.c_str();
}

// The casts drop the signatures, so the compiler cannot catch a row whose number differs from the
// kOrdinal constants in shim/ui_entries.h.
BREVANT_EXPORT_TABLE({"#2", reinterpret_cast<void*>(&DevQueryPrintEx)},
                     {"#3", reinterpret_cast<void*>(&DrvAdvancedDocumentProperties)},
                     {"#4", reinterpret_cast<void*>(&DrvConvertDevMode)},
                     {"#5", reinterpret_cast<void*>(&DrvDeviceCapabilities)},
                     {"#6", reinterpret_cast<void*>(&DrvDevicePropertySheets)},
                     {"#7", reinterpret_cast<void*>(&DrvDocumentEvent)},
                     {"#8", reinterpret_cast<void*>(&DrvDocumentProperties)},
                     {"#9", reinterpret_cast<void*>(&DrvDocumentPropertySheets)},
                     {"#10", reinterpret_cast<void*>(&DrvPrinterEvent)})
