/*
 * Collects the facts the indicators depend on from three places: a function in a module loaded at
 * run time, the driver settings, and the printer's section of an INI file. Only the settings
 * stores can end the read early; the other sources fall back to values that mean "not direct" or
 * "no device ID".
 */
#include "tools/jobmate/lib/printer_status.h"

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"

namespace {

// 256 characters and the terminating zero.
constexpr uint32_t kDeviceIdChars = 257;

bool IsDirectPortByName(const std::u16string& printer, const std::u16string& port) {
  CSModule prncore = nullptr;
  if (CSLoadLibrary(u"PRNCORE.DLL", &prncore) != 0) return false;
  void* entry = nullptr;
  bool direct = false;
  if (CSGetProcAddress(prncore, "IsDirectPort", &entry) == 0) {
    using IsDirectPortFn = int32_t (*)(const char16_t*, const char16_t*);
    direct = reinterpret_cast<IsDirectPortFn>(entry)(printer.c_str(), port.c_str()) != 0;
  }
  // The function pointer is valid only while the module is loaded, so the call comes before this.
  CSFreeLibrary(prncore);
  return direct;
}

}  // namespace

StatusRead ReadIndicatorFacts(const std::u16string& printer, const std::u16string& port, IndicatorFacts* facts) {
  *facts = IndicatorFacts{};
  // Set before the stores are opened, so it is filled in even when an error is returned.
  facts->directPort = IsDirectPortByName(printer, port);
  int32_t status = 0;
  DriverSettings common(&status, u"Common");
  if (status != 0) return StatusRead::kNoCommonStore;
  PerPrinter per_printer(&status, port.c_str(), printer.c_str());
  DriverSettings printer_settings(&status, per_printer);
  if (status != 0) return StatusRead::kNoPrinterStore;
  uint16_t bidi = 1;
  facts->bidi = common.RetrieveOrStoreWord(u"Bidi", bidi);

  // "LPT1:" becomes "LPT1"; without a colon find gives npos and substr keeps the whole port.
  const std::u16string bare_port = port.substr(0, port.find(u':'));
  ReadWatcherIniWord(bare_port.c_str(), printer.c_str(), u"CableTest", &facts->cableTest);
  CISErr err = 0;
  CrossInstanceStore section(&err, (printer + u',' + bare_port).c_str(), 3, u"WATCHER.INI");
  char16_t device_id[kDeviceIdChars] = {};
  // If the section did not open, the zeroed buffer gives an empty device ID and the result is
  // still kOk.
  if (err == 0) section.RetrieveStr(u"DeviceID", device_id, kDeviceIdChars);
  facts->deviceId = device_id;
  return StatusRead::kOk;
}
