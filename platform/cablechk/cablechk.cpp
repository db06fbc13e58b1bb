/*
 * Looks up the port without one trailing colon, so "LPT1:" is read as "LPT1"; an empty or null
 * port fails without a lookup.
 */
#include "platform/cablechk/cablechk.h"

#include <string>

#include "platform/win/ini_file.h"

extern "C" __attribute__((visibility("default"))) int32_t CableTest(const char16_t* port, const char16_t*, uint32_t,
                                                                    uint32_t, uint32_t, uint32_t) {
  // The function is called through a C interface, so no exception may leave it.
  try {
    std::u16string key = port ? port : u"";
    if (!key.empty() && key.back() == u':') key.pop_back();
    if (key.empty()) return kCableFailed;
    const auto state = win::ProfileGet(win::ProfilePath(u"CABLECHK.INI"), u"Cable", key);
    return !state || *state == u"good" ? 0 : kCableFailed;
  } catch (...) {
    return kCableFailed;
  }
}
