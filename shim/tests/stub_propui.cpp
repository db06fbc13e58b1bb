// A stand-in PROPUI for DRVSHIM's tests: its entries by name and as "#2" to
// "#10", each recording the call and answering a value of its own.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/win/module_exports.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lock;
std::string g_log;

void Log(const std::string& call) {
  std::lock_guard<std::mutex> g(g_lock);
  g_log += call + ";";
}

std::string Utf8(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s < 0x80 ? *s : '?');
  return out;
}

}  // namespace

STUB_EXPORT int32_t DevQueryPrintEx(void*) {
  Log("DevQueryPrintEx");
  return 1;
}
STUB_EXPORT int32_t DrvAdvancedDocumentProperties(void*, void*, const char16_t* device, void*, void*) {
  Log("DrvAdvancedDocumentProperties " + Utf8(device));
  return 3;
}
STUB_EXPORT int32_t DrvConvertDevMode(const char16_t*, void*, void*, int32_t* size, uint32_t mode) {
  Log("DrvConvertDevMode " + std::to_string(size ? *size : -1) + " " + std::to_string(mode));
  return 1;
}
STUB_EXPORT uint32_t DrvDeviceCapabilities(void*, const char16_t*, uint16_t capability, void*, void*) {
  Log("DrvDeviceCapabilities " + std::to_string(capability));
  return 5;
}
STUB_EXPORT int32_t DrvDevicePropertySheets(void*, intptr_t param) {
  Log("DrvDevicePropertySheets " + std::to_string(param));
  return 6;
}
STUB_EXPORT int32_t DrvDocumentEvent(void*, void*, int32_t event, uint32_t, void*, uint32_t, void*) {
  Log("DrvDocumentEvent " + std::to_string(event));
  return 7;
}
STUB_EXPORT int32_t DrvDocumentProperties(void*, void*, const char16_t*, void*, void*, uint32_t mode) {
  Log("DrvDocumentProperties " + std::to_string(mode));
  return 8;
}
STUB_EXPORT int32_t DrvDocumentPropertySheets(void*, intptr_t param) {
  Log("DrvDocumentPropertySheets " + std::to_string(param));
  return 9;
}
STUB_EXPORT int32_t DrvPrinterEvent(const char16_t* printer, int32_t event, uint32_t flags, intptr_t) {
  Log("DrvPrinterEvent " + Utf8(printer) + " " + std::to_string(event) + " " + std::to_string(flags));
  return 1;
}

STUB_EXPORT const char* StubPropuiLog() {
  std::lock_guard<std::mutex> g(g_lock);
  static std::string copy;
  copy = g_log;
  return copy.c_str();
}

BREVANT_EXPORT_TABLE({"#2", reinterpret_cast<void*>(&DevQueryPrintEx)},
                     {"#3", reinterpret_cast<void*>(&DrvAdvancedDocumentProperties)},
                     {"#4", reinterpret_cast<void*>(&DrvConvertDevMode)},
                     {"#5", reinterpret_cast<void*>(&DrvDeviceCapabilities)},
                     {"#6", reinterpret_cast<void*>(&DrvDevicePropertySheets)},
                     {"#7", reinterpret_cast<void*>(&DrvDocumentEvent)},
                     {"#8", reinterpret_cast<void*>(&DrvDocumentProperties)},
                     {"#9", reinterpret_cast<void*>(&DrvDocumentPropertySheets)},
                     {"#10", reinterpret_cast<void*>(&DrvPrinterEvent)})
