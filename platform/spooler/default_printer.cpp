#include "platform/spooler/default_printer.h"

#include <optional>
#include <string>

#include "platform/win/ini_file.h"

namespace spl {

void TakeDefaultIfNone(const PrinterRecord& added) {
  const win::fs::path win_ini = win::ProfilePath(u"WIN.INI");
  if (win_ini.empty()) return;
  const std::optional<std::u16string> device = win::ProfileGet(win_ini, u"windows", u"device");
  if (device && !device->empty()) {
    PrinterRecord named;
    if (FindPrinter(device->substr(0, device->find(u',')), &named) == 0) return;
  }
  // Not being made the default does not fail the add.
  win::ProfileSet(win_ini, u"windows", u"device", added.name + u"," + added.driver + u"," + added.port);
}

}  // namespace spl
