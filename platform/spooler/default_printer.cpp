#include "platform/spooler/default_printer.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/win/ini_file.h"

namespace spl {

namespace {

std::u16string DeviceText(const PrinterRecord& p) { return p.name + u"," + p.driver + u"," + p.port; }

// Whether WIN.INI names a default printer that is installed.
bool DefaultStands(const win::fs::path& win_ini) {
  const std::optional<std::u16string> device = win::ProfileGet(win_ini, u"windows", u"device");
  if (!device || device->empty()) return false;
  PrinterRecord named;
  return FindPrinter(device->substr(0, device->find(u',')), &named) == 0;
}

}  // namespace

void TakeDefaultIfNone(const PrinterRecord& added) {
  const win::fs::path win_ini = win::ProfilePath(u"WIN.INI");
  if (win_ini.empty() || DefaultStands(win_ini)) return;
  // Not being made the default does not fail the add.
  win::ProfileSet(win_ini, u"windows", u"device", DeviceText(added));
}

void PassDefaultOnIfGone() {
  const win::fs::path win_ini = win::ProfilePath(u"WIN.INI");
  if (win_ini.empty() || !win::ProfileGet(win_ini, u"windows", u"device") || DefaultStands(win_ini)) return;
  std::vector<PrinterRecord> left;
  // A table that cannot be read is left as it is, and so is the default.
  if (ListPrinters(&left) != 0) return;
  if (left.empty())
    win::ProfileDeleteKey(win_ini, u"windows", u"device");
  else
    win::ProfileSet(win_ini, u"windows", u"device", DeviceText(left.front()));
}

}  // namespace spl
