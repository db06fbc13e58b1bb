// The plain C forms of the Monitor services. No exception leaves them: a
// failure answers as a missing resource does.
#include <new>

#include "monitor/mon_lookup.h"
#include "monitor/monitor.h"

namespace {

template <class R, class Fn>
R Guarded(R failure, Fn fn) noexcept {
  try {
    return fn();
  } catch (...) {
    return failure;
  }
}

}  // namespace

extern "C" {

int MonLoadString(MonitorClient, uint32_t id, char16_t* buffer, int size) {
  return Guarded(0, [&] { return mon::LoadStringPreferringPrtRes(id, buffer, size); });
}

int MonResourceString(uint32_t id, char16_t* buffer, int size) {
  return Guarded(0, [&] { return Monitor::MonResourceString(id, buffer, size); });
}

int MonLoadErrorString(MonitorClient, uint32_t code, char16_t* buffer, int size) {
  return Guarded(0, [&] { return Monitor::MonLoadErrorString(code, buffer, size); });
}

int MonLoadErrorCaption(MonitorClient, uint32_t code, char16_t* buffer, int size) {
  return Guarded(0, [&] { return Monitor::MonLoadErrorCaption(code, buffer, size); });
}

ui::HBITMAP MonLoadErrorBitmap(MonitorClient, uint32_t code) {
  return Guarded<ui::HBITMAP>(nullptr, [&] { return Monitor::MonLoadErrorBitmap(code); });
}

ui::HBITMAP MonLoadPrtResBitmap(MonitorClient, uint32_t id) {
  return Guarded<ui::HBITMAP>(nullptr, [&] { return Monitor::MonLoadPrtResBitmap(id); });
}

ui::HMENU MonLoadMenu(MonitorClient, const char16_t* name) {
  return Guarded<ui::HMENU>(nullptr, [&] { return Monitor::MonLoadMenu(name); });
}

CSResource MonLoadTemplate(MonitorClient, const char16_t* name) {
  return Guarded<CSResource>(nullptr, [&] { return mon::TemplateResource(name); });
}

int MonUsePrtRes(const char16_t* file_name) {
  return Guarded(0, [&] { return Monitor::MonUsePrtRes(file_name); });
}

int MonDoMessage(MonitorClient client, const char16_t* caption, const char16_t* text, uint32_t type) {
  return Guarded(0, [&] { return Monitor::MonDoMessage(client ? client->window : nullptr, caption, text, type); });
}

}  // extern "C"
