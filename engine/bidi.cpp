/*
 * Answers whether two-way communication may be used, going from the model's capability bit through
 * shared settings to the cable test. The first refusal ends the chain, so later settings are then
 * neither read nor stored.
 */
#include "engine/bidi.h"

#include "engine/c_guard.h"
#include "engine/common/settings_store.h"
#include "engine/engine_status.h"
#include "engine/printer_caps.h"

namespace {

constexpr uint32_t kDefaultBidiBit = 0x8;

// The value of key in "Common", stored with def when absent; def when the
// settings cannot be opened. ok reports whether they could.
uint16_t CommonWord(const char16_t* key, uint16_t def, bool* ok = nullptr) {
  if (ok) *ok = false;
  return CGuard(def, [&] {
    int32_t status = 0;
    DriverSettings common(&status, u"Common");
    if (status < 0 || !common.IsOpen()) return def;
    if (ok) *ok = true;
    return common.RetrieveOrStoreWord(key, def);
  });
}

}  // namespace

int32_t GetDefaultBidiValue(const char16_t* name, const char16_t*) {
  return CGuard(int32_t{0}, [&] {
    PrinterCaps* caps = nullptr;
    UISETTINGS ui{};
    if (GetPrinterCaps(name, u"", &caps) < 0 || caps->GetUISettings(&ui) < 0) return int32_t{0};
    return (ui.value3 & kDefaultBidiBit) ? int32_t{1} : int32_t{0};
  });
}

// Settings that cannot be opened yield the default 1, so the answer is then yes.
int32_t NetBidiEnabled(const char16_t*, const char16_t*) { return CommonWord(u"NetBidi", 1) == 1; }

int32_t BidiEnabled(const char16_t* name, const char16_t* port) {
  const uint16_t def = static_cast<uint16_t>(GetDefaultBidiValue(name, port));
  // Going on would store a missing "Bidi" as 0 in the section shared by all printers, refusing
  // capable models too.
  if (def == 0) return 0;
  const uint16_t bidi = CommonWord(u"Bidi", def);
  if (bidi == 0) return 0;
  // Starts at 0 because the read's result is ignored; an unfilled word means no.
  uint16_t cable = 0;
  CGuard(int32_t{0}, [&] { return ReadWatcherIniWord(port, name, u"CableTest", &cable); });
  return bidi == 1 && cable == 2;
}

int32_t PenQueriesEnabled(int32_t* enabled) {
  bool ok = false;
  const uint16_t value = CommonWord(u"PenQuery", 1, &ok);
  // A failed open also gives value 1, so ok must be tested.
  if (enabled) *enabled = ok && value == 1;
  return ok ? kEngOk : kEngNoSettings;
}
