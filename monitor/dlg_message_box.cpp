#include "monitor/dlg_message_box.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/win/text.h"

namespace {

int32_t ToStandardError(const char16_t* text, const char16_t* caption, uint32_t) {
  std::string line = win::ToUtf8(caption ? caption : u"") + ": " + win::ToUtf8(text ? text : u"") + "\n";
  std::fputs(line.c_str(), stderr);
  return kIdOk;
}

std::atomic<DlgMessageBoxHandler> g_handler{ToStandardError};

}  // namespace

int32_t DlgMessageBox(const char16_t* text, const char16_t* caption, uint32_t type) {
  return g_handler.load()(text, caption, type);
}

DlgMessageBoxHandler DlgSetMessageBoxHandler(DlgMessageBoxHandler handler) {
  return g_handler.exchange(handler ? handler : ToStandardError);
}
