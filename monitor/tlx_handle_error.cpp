// Showing a status to the user: its MonErrorCode by the status table, in
// the error dialog, with the last logged source file and line.
#include <string>

#include "engine/common/settings_store.h"
#include "monitor/monitor.h"
#include "monitor/tlx_error.h"

namespace {

constexpr size_t kShownFileChars = 12;

}  // namespace

int32_t TlxHandleError(int32_t status, const char16_t* caller, int16_t printer_index) {
  try {
    uint16_t line = 0;
    std::u16string file;
    int32_t err = 0;
    DriverSettings common(&err, u"Common");
    if (err == 0) {
      uint16_t zero = 0;
      line = common.RetrieveOrStoreWord(u"ErrorLineNumber", zero);
      char16_t buf[260] = {};
      if (common.RetrieveOrStoreStr(u"ErrorSourceFile", buf, 260, u"unknown") == 0) file = buf;
      if (file.size() > kShownFileChars) file.resize(kShownFileChars);
    }
    const uint32_t code = TlxErrorCodeOfStatus(status);
    if (code == 0) return 0;
    const std::u16string name = u"TLXERROR-" + std::u16string(caller ? caller : u"");
    if (MonitorClient client = Monitor::MonUseMonitor(name.c_str())) {
      Monitor::MonDoError(client, code, line, printer_index, nullptr, file.c_str(), 0);
      Monitor::MonFreeMonitor(client);
    }
  } catch (...) {
  }
  return 0;
}
