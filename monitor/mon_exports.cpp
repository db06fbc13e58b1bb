// The plain C forms of the Monitor services. No exception leaves them: a
// failure answers as a missing resource does.
#include <new>

#include "monitor/mon_lookup.h"
#include "monitor/monitor.h"

namespace {

// Runs fn and turns any exception into the given failure value, since an exception must not cross
// into a C caller. R is normally deduced from failure; callers passing nullptr name R themselves,
// as it would otherwise be deduced as nullptr_t, which cannot hold a handle.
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

// The client is unnamed and plays no part in the lookup, so null does as well as a real one.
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

// client is read here for its window, so it must be null or still point to a valid record. Null
// gives the box no owner. caption and text may be string ids, as in the method called.
int MonDoMessage(MonitorClient client, const char16_t* caption, const char16_t* text, uint32_t type) {
  return Guarded(0, [&] { return Monitor::MonDoMessage(client ? client->window : nullptr, caption, text, type); });
}

MonitorClient MonUseMonitor(const char16_t* name) {
  return Guarded<MonitorClient>(nullptr, [&] { return Monitor::MonUseMonitor(name); });
}

int MonFreeMonitor(MonitorClient client) {
  return Guarded(0, [&] { return Monitor::MonFreeMonitor(client); });
}

// An exception answers 0, the same as an error that could not be shown. The last argument is
// passed on, but Monitor::MonDoError leaves it unnamed and does not read it.
int32_t MonDoError(MonitorClient client, uint32_t code, uint16_t line, int16_t printer_index, ui::HWND window,
                   const char16_t* source_file, uint16_t unused) {
  return Guarded(0, [&] {
    return Monitor::MonDoError(client, code, line, printer_index, window, source_file, unused);
  });
}

}  // extern "C"
