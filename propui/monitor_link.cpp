/*
 * Holds one client of the monitor services and passes the stored device and extra names along with
 * each help link. A link also stores its window, which EndHelp later uses to close the help. Close
 * ends the help first, then frees the client.
 */
#include "propui/monitor_link.h"

#include <algorithm>

#include "platform/ui/window.h"

namespace {

// A null name gives an empty string. A longer name is cut at 256 characters; the arrays have one
// element more, so the terminator fits.
void CopyName(char16_t* out, const char16_t* name) {
  size_t n = 0;
  for (; name && name[n] && n < MonitorLink::kNameChars; ++n) out[n] = name[n];
  out[n] = 0;
}

}  // namespace

MonitorLink::MonitorLink(const char16_t* client_name, const char16_t* device_name) {
  Open(client_name, device_name, u"");
}

// A client already held is not released here, so Close has to come before a second Open.
void MonitorLink::Open(const char16_t* client_name, const char16_t* device_name, const char16_t* extra_name) {
  client_ = Monitor::MonUseMonitor(client_name);
  help_window_ = nullptr;
  CopyName(device_, device_name);
  CopyName(extra_, extra_name);
}

void MonitorLink::Close() {
  if (!client_) return;
  EndHelp();
  Monitor::MonFreeMonitor(client_);
  // Clearing the handle makes a second Close, such as the destructor's, do nothing.
  client_ = nullptr;
}

void MonitorLink::DoLink(ui::HWND window, uint16_t code) {
  if (code == 0) return;
  Monitor::MonDoLink(window, code, device_, extra_);
  help_window_ = window;
}

void MonitorLink::DoContextLink(ui::HWND window, uint16_t ctrl_id, uint16_t topic, uint32_t command) {
  if (topic == 0) return;
  Monitor::MonDoContextLink(window, ctrl_id, topic, command, device_, extra_);
  help_window_ = window;
}

void MonitorLink::EndHelp() {
  // The window may have been destroyed since the link was made.
  if (help_window_ && ui::IsWindow(help_window_)) Monitor::MonDoLink(help_window_, kEndHelpCode, device_, extra_);
  help_window_ = nullptr;
}

CSResource MonitorLink::LoadTemplate(uint16_t id) const { return Monitor::MonLoadTemplate(ui::MAKEINTRESOURCEW(id)); }

const char16_t* MonitorLink::LoadString(uint32_t id, char16_t* buffer, int max_chars) const {
  // Shared by every link of the process, as the sheet and its dialogs run on
  // one thread.
  static char16_t shared[512];
  if (!buffer) buffer = shared, max_chars = 512;
  if (max_chars <= 0) return buffer;
  buffer[0] = 0;
  if (client_) ::MonLoadString(client_, id, buffer, max_chars);
  return buffer;
}

int32_t MonitorLink::ShowError(uint32_t code, int16_t value) const {
  return Monitor::MonDoError(client_, code, kErrorLine, value, nullptr, u"../basecls", 0xFFFF);
}
