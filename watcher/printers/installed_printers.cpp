/*
 * Finds installed printers by comparing the spooler's list with driver models from the registry,
 * and keeps the last shown printer and the dialog windows in stores shared between processes.
 * ChooseInstalledPrinter joins these: SystemModels gives the models, GetPrintersOfModel fills a
 * name list and a port list for each, and the stored pair decides which entry wins. The two lists
 * belong together by position, counted from 1, so whatever adds to one must add to the other.
 */
#include "watcher/printers/installed_printers.h"

#include <algorithm>

#include "comsvc/cs_memory.h"
#include "engine/common/printer_info.h"
#include "engine/common/util_status.h"
#include "platform/spooler/enum_calls.h"
#include "platform/win/text.h"
#include "watcher/printers/comma_list.h"

namespace {

constexpr uint32_t kMaxPrinters = 255;
constexpr uint32_t kModelChars = 32;    // 31 characters and the terminator
constexpr uint32_t kPortChars = 256;
constexpr uint32_t kDriverChars = 129;  // "Driver" values of up to 128 characters
constexpr uint32_t kCurPrinterChars = 261;

constexpr const char16_t* kDriversKey[] = {u"SYSTEM",       u"CurrentControlSet", u"Control", u"Print",
                                           u"Environments", u"Windows NT x86",    u"Drivers", u"Version-2"};

// Folds every store error into kUtilFailed, so callers cannot tell one cause from another.
int32_t ErrorOf(CISErr err) { return err == 0 ? 0 : kUtilFailed; }

bool IsSystemDriver(std::u16string_view driver, SystemDriver match) {
  constexpr std::u16string_view kModule = u"KGRAPH.DLL", kStem = u"KGRAPH";
  // "KGRAPH2.DLL" passes kPrefix but not kExact.
  if (match == SystemDriver::kExact) return win::EqualsNoCase(driver, kModule);
  return driver.size() >= kStem.size() && win::EqualsNoCase(driver.substr(0, kStem.size()), kStem);
}

}  // namespace

int32_t GetPrintersOfModel(const char16_t* model, CISStringList* names, CISStringList* ports) {
  // EnumPrintersOfModel appends, so starting from empty lists ensures that the pairs belong to
  // this model alone.
  if (!model || !names || !ports || names->Count() || ports->Count()) return kUtilFailed;
  return EnumPrintersOfModel(model, names, ports);
}

int32_t EnumPrintersOfModel(const char16_t* model, CISStringList* names, CISStringList* ports) {
  if (!model || !names || !ports) return kUtilFailed;
  constexpr uint32_t kFlags = spl::PRINTER_ENUM_LOCAL | spl::PRINTER_ENUM_CONNECTIONS;
  uint32_t needed = 0, count = 0;
  CSMemBlock block;
  const spl::PRINTER_INFO_4W* printers = nullptr;
  // The call without a buffer is expected to fail and report the size needed. If it succeeds,
  // there was nothing to write, and the loop below must not touch the null printers.
  if (!spl::EnumPrintersW(kFlags, nullptr, 4, nullptr, 0, &needed, &count)) {
    if (needed == 0 || block.Allocate(needed, 0, nullptr, 0) != 0) return kUtilFailed;
    // The names in the entries point into this block, so it has to live until the loop is done.
    auto* bytes = static_cast<uint8_t*>(block.Lock());
    if (!bytes || !spl::EnumPrintersW(kFlags, nullptr, 4, bytes, needed, &needed, &count)) return kUtilFailed;
    printers = reinterpret_cast<const spl::PRINTER_INFO_4W*>(bytes);
  } else {
    count = 0;  // nothing to list
  }
  int32_t result = 0;
  const std::u16string_view wanted(model);
  // The limit counts printers looked at, not matches: of 300 listed, the last 45 are not examined.
  for (uint32_t i = 0; i < count && i < kMaxPrinters; ++i) {
    const char16_t* name = printers[i].pPrinterName;
    if (!name) continue;
    char16_t found[kModelChars];
    GetPrinterModelName(name, nullptr, found, kModelChars);
    // The comparison is exact, and found holds at most 31 characters, so a longer model text
    // matches nothing.
    if (wanted != found) continue;
    char16_t port[kPortChars];
    result = GetPrinterPortName(name, nullptr, port, kPortChars);
    // A port cut to fit is still the port; any other failure leaves none.
    if (result != 0 && result != kUtilTooLong) port[0] = 0;
    // A refused entry ends the walk but does not show in result, which stays that of the port
    // read.
    if (names->Add(name) != 0 || ports->Add(port) != 0) break;
  }
  return result;
}

std::vector<std::u16string> SystemModels(SystemDriver match) {
  std::vector<std::u16string> models;
  CISStringList path;
  for (const char16_t* part : kDriversKey) path.Add(part);
  CISRegErr err = 0;
  CISReg drivers(&err, u"HKEY_LOCAL_MACHINE", &path);
  CISStringList subkeys;
  if (err != 0 || drivers.Retrieve(&subkeys) != 0) return models;
  for (uint8_t k = 1; k <= subkeys.Count(); ++k) {
    // Each driver gets its own copy of the path; adding to path itself would nest each subkey
    // under the one before.
    CISStringList key_path = path;
    key_path.Add(subkeys.Find(k));
    CISReg key(&err, u"HKEY_LOCAL_MACHINE", &key_path);
    char16_t driver[kDriverChars] = {};
    // A driver key that cannot be opened or read is passed over, and the others still count.
    if (err != 0 || key.Retrieve(u"Driver", driver, kDriverChars) != 0) continue;
    if (IsSystemDriver(driver, match)) models.emplace_back(subkeys.Find(k));
  }
  return models;
}

bool ChooseInstalledPrinter(PrinterChoice* choice) {
  std::u16string cur_printer, cur_port;
  const bool named = ReadCurrentPrinter(&cur_printer, &cur_port);
  PrinterChoice first;
  for (const std::u16string& model : SystemModels(SystemDriver::kExact)) {
    CISStringList names, ports;
    GetPrintersOfModel(model.c_str(), &names, &ports);
    // If a port could not be added after its name, names is one longer; the smaller count keeps i
    // valid in both.
    const uint8_t n = std::min(names.Count(), ports.Count());
    for (uint8_t i = 1; i <= n; ++i) {
      // The printer name must match exactly, while the port may be any one of the printer's ports,
      // in either case.
      if (named && cur_printer == names.Find(i) && PortInList(cur_port, ports.Find(i))) {
        *choice = {model, cur_printer, cur_port};
        return true;
      }
      // Kept as the fallback while the search goes on, since the stored printer may belong to a
      // later model. With ports "LPT1:,LPT2:" the fallback takes "LPT1".
      if (first.printer.empty()) first = {model, names.Find(i), NthToken(ports.Find(i), 1)};
    }
  }
  if (first.printer.empty()) return false;
  *choice = std::move(first);
  return true;
}

bool ReadCurrentPrinter(std::u16string* printer, std::u16string* port) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", 0);
  char16_t text[kCurPrinterChars] = {};
  if (err != 0) return false;
  store.RetrieveStr(u"curprinter", text, kCurPrinterChars);  // what fits counts
  const std::u16string_view both(text);
  const size_t comma = both.find(u',');
  // "P,LPT1" splits into "P" and "LPT1", while ",LPT1", "P" and "P," are refused with both outputs
  // untouched. Only the first comma splits, so later ones stay in the port.
  if (comma == std::u16string_view::npos || comma == 0 || comma + 1 == both.size()) return false;
  printer->assign(both.substr(0, comma));
  port->assign(both.substr(comma + 1));
  return true;
}

int32_t WriteCurrentPrinter(const std::u16string& printer, const std::u16string& port) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", 0);
  if (err != 0) return kUtilFailed;
  return ErrorOf(store.StoreStr(u"curprinter", (printer + u',' + port).c_str()));
}

int32_t StoreStatusDialogHandle(const std::u16string& printer, const std::u16string& port, uint32_t window) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"VglWndHandles", 3, u"WATCHER.INI");
  if (err != 0) return kUtilFailed;
  return ErrorOf(store.StoreDWord((printer + u',' + port).c_str(), window));
}

uint32_t ReadStatusDialogHandle(const std::u16string& printer, const std::u16string& port) {
  CISErr err = 0;
  CrossInstanceStore store(&err, u"VglWndHandles", 3, u"WATCHER.INI");
  // A store that cannot be opened reads as 0, the same answer as for a dialog that is gone.
  return err == 0 ? store.RetrieveDWord((printer + u',' + port).c_str()) : 0;
}
