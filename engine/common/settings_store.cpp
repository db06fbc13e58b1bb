/*
 * Puts status codes in front of a CrossInstanceStore. Open makes the store and marks the wrapper
 * open; the reads, writes and deletions pass through to it while IsOpen holds and otherwise answer
 * a failure status or a zero. The constructors of the two derived classes open by section name or
 * by printer, and the printer route shares PrinterSection with the deletion, so both arrive at the
 * same section name. The two watcher functions use no wrapper: they open a store of their own for
 * the length of one call.
 */
#include "engine/common/settings_store.h"

#include <memory>
#include <new>
#include <string>

#include "engine/common/per_printer.h"
#include "engine/common/util_status.h"

namespace {

// Counts characters without the terminator: the arrays below have 256 elements, while GetInfo is
// told 255.
constexpr uint32_t kNameChars = 255;

void Report(int32_t* status, int32_t value) {
  if (status) *status = value;
}

}  // namespace

SettingsStore::~SettingsStore() {
  // Open sets mark_ last, so a wrapper that failed to open has nothing to delete here.
  if (mark_ == kOpenMark) delete store_;
  store_ = nullptr;
  mark_ = 0;
}

int32_t SettingsStore::Open(const char16_t* section, int32_t type) {
  CISErr err = kCISOk;
  auto* store = new (std::nothrow) CrossInstanceStore(&err, section, type);
  // A null answer means that the constructor has not run, so err says nothing about it and the
  // pointer is tested first.
  if (!store) return kUtilFailed;
  if (err != kCISOk) {
    // A store that reports an error is still an object. The destructor knows store_ alone, which
    // is not yet set, so it is deleted here.
    delete store;
    return kUtilFailed;
  }
  store_ = store;
  mark_ = kOpenMark;
  return 0;
}

int32_t SettingsStore::StoreWord(const char16_t* key, uint16_t value) {
  // && binds tighter than ?:, so the whole test picks the status, and store_ is not touched when
  // the wrapper is closed.
  return IsOpen() && store_->StoreWord(key, value) == kCISOk ? 0 : kUtilFailed;
}

int32_t SettingsStore::StoreDWord(const char16_t* key, uint32_t value) {
  return IsOpen() && store_->StoreDWord(key, value) == kCISOk ? 0 : kUtilFailed;
}

int32_t SettingsStore::StoreStr(const char16_t* key, const char16_t* text) {
  return IsOpen() && store_->StoreStr(key, text) == kCISOk ? 0 : kUtilFailed;
}

uint16_t SettingsStore::RetrieveWord(const char16_t* key) { return IsOpen() ? store_->RetrieveWord(key) : 0; }

int32_t SettingsStore::RetrieveWord(const char16_t* key, uint16_t* value) {
  uint16_t v = RetrieveWord(key);
  if (value) *value = v;
  // The status tells of the wrapper, not of the key: a missing key and a stored 0 both give the
  // value 0 with status 0.
  return IsOpen() ? 0 : kUtilFailed;
}

uint32_t SettingsStore::RetrieveDWord(const char16_t* key) { return IsOpen() ? store_->RetrieveDWord(key) : 0; }

uint16_t SettingsStore::RetrieveOrStoreWord(const char16_t* key, uint16_t& def) {
  return IsOpen() ? store_->RetrieveOrStoreWord(key, def) : 0;
}

int32_t SettingsStore::RetrieveStr(const char16_t* key, char16_t* buffer, uint32_t size) {
  if (!IsOpen()) {
    // Leaves an empty text for a caller that ignores the status; with size 0 there is no room even
    // for the terminator.
    if (buffer && size) buffer[0] = 0;
    return kUtilFailed;
  }
  return store_->RetrieveStr(key, buffer, size) == kCISOk ? 0 : kUtilFailed;
}

int32_t SettingsStore::RetrieveOrStoreStr(const char16_t* key, char16_t* buffer, uint32_t size, const char16_t* def) {
  if (!IsOpen()) {
    if (buffer && size) buffer[0] = 0;
    return kUtilFailed;
  }
  return store_->RetrieveOrStoreStr(key, buffer, size, def) == kCISOk ? 0 : kUtilFailed;
}

int32_t SettingsStore::DeleteSection(const char16_t* section) {
  return IsOpen() && section && store_->DeleteSection(section) == kCISOk ? 0 : kUtilFailed;
}

namespace {

// The printer's section: its settings key with every '\' turned into ','.
// The port is read too: a printer whose port cannot be had has no section.
int32_t PrinterSection(PerPrinter& printer, char16_t (&section)[kNameChars + 1]) {
  char16_t port[kNameChars + 1];
  // Any status but 0 goes back unchanged, not turned into kUtilFailed.
  if (int32_t st = printer.GetInfo(PerPrinter::kPort, port, kNameChars)) return st;
  if (int32_t st = printer.GetInfo(PerPrinter::kSettingsKey, section, kNameChars)) return st;
  for (char16_t& c : section) {
    // Elements behind the terminator may be unset, so the loop ends there. A key "A\B" becomes
    // "A,B".
    if (c == 0) break;
    if (c == u'\\') c = u',';
  }
  return 0;
}

}  // namespace

int32_t SettingsStore::OpenPrinterSection(PerPrinter& printer, int32_t type) {
  char16_t section[kNameChars + 1];
  if (int32_t st = PrinterSection(printer, section)) return st;
  return Open(section, type);
}

int32_t SettingsStore::DeleteSectionOf(PerPrinter& printer) {
  char16_t section[kNameChars + 1];
  if (int32_t st = PrinterSection(printer, section)) return st;
  return DeleteSection(section);
}

DriverSettings::DriverSettings(int32_t* status, const char16_t* section) { Report(status, Open(section, kCISMain)); }

DriverSettings::DriverSettings(int32_t* status, PerPrinter& printer) {
  Report(status, OpenPrinterSection(printer, kCISMain));
}

int32_t DriverSettings::DeletePrinterSection(PerPrinter& printer) { return DeleteSectionOf(printer); }

DeviceSettings::DeviceSettings(int32_t* status, const char16_t* section) { Report(status, Open(section, kCISDevice)); }

DeviceSettings::DeviceSettings(int32_t* status, PerPrinter& printer) {
  Report(status, OpenPrinterSection(printer, kCISDevice));
}

int32_t DeviceSettings::DeletePrinterSection(PerPrinter& printer) { return DeleteSectionOf(printer); }

namespace {

// The status monitor keeps one section per connection: "printer,port".
std::unique_ptr<CrossInstanceStore> OpenWatcherSection(const char16_t* port, const char16_t* printer) {
  if (!port || !printer) return nullptr;
  try {
    // Printer "P" on port "LPT1" gives "P,LPT1". Building the text can throw just as making the
    // store can, so both stand inside the try.
    const std::u16string section = std::u16string(printer) + u',' + port;
    CISErr err = kCISOk;
    auto store = std::make_unique<CrossInstanceStore>(&err, section.c_str(), kCISPrivate, u"WATCHER.INI");
    // A unique_ptr cannot be copied, hence the move. A store that reported an error is destroyed
    // on return.
    return err == kCISOk ? std::move(store) : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

int32_t WriteWatcherIniWord(const char16_t* port, const char16_t* printer, const char16_t* key, uint16_t value) {
  auto store = OpenWatcherSection(port, printer);
  return store && store->StoreWord(key, value) == kCISOk ? 0 : kWatcherIniFailed;
}

int32_t ReadWatcherIniWord(const char16_t* port, const char16_t* printer, const char16_t* key, uint16_t* value) {
  uint16_t v = 0;
  int32_t st = kWatcherIniFailed;
  if (auto store = OpenWatcherSection(port, printer)) {
    CISErr err = kCISOk;
    v = store->RetrieveWord(key, &err);
    // A missing key counts as success, so a caller cannot tell it from a stored 0.
    st = err == kCISOk || err == kCISErrNotFound ? 0 : kWatcherIniFailed;
  }
  if (value) *value = st == 0 ? v : 0;
  return st;
}
