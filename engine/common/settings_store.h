#pragma once
#include <cstdint>

#include "comsvc/cis_store.h"

class PerPrinter;

// One open section of the common services' settings store. Every failed
// open, write or text read answers -740; every number read from a wrapper
// that is not open answers 0, so a wrapper whose constructor failed is
// still safe to use and to destroy. There is no reopening.
class SettingsStore {
 public:
  virtual ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Deletes the section of the printer's settings key.
  virtual int32_t DeletePrinterSection(PerPrinter& printer) = 0;

  // 0; -740 when the store cannot be made or reports an error.
  int32_t Open(const char16_t* section, int32_t type);
  bool IsOpen() const { return store_ != nullptr && mark_ == kOpenMark; }

  int32_t StoreWord(const char16_t* key, uint16_t value);
  int32_t StoreDWord(const char16_t* key, uint32_t value);
  int32_t StoreStr(const char16_t* key, const char16_t* text);
  // The stored value; 0 for a missing key or a closed wrapper.
  uint16_t RetrieveWord(const char16_t* key);
  // As above, with a status: 0, or -740 when the wrapper is not open.
  int32_t RetrieveWord(const char16_t* key, uint16_t* value);
  uint32_t RetrieveDWord(const char16_t* key);
  // The stored value; a missing key is stored with the default, which is
  // answered. 0 when not open.
  uint16_t RetrieveOrStoreWord(const char16_t* key, uint16_t& def);
  // size counts characters with the terminator. -740 for a missing key or a
  // text that did not fit, too.
  int32_t RetrieveStr(const char16_t* key, char16_t* buffer, uint32_t size);
  int32_t RetrieveOrStoreStr(const char16_t* key, char16_t* buffer, uint32_t size, const char16_t* def);
  int32_t DeleteSection(const char16_t* section);

 protected:
  SettingsStore() = default;
  // Opens the section named by the printer's settings key, '\' turned into
  // ','; the PerPrinter's error when its port or settings key cannot be read.
  int32_t OpenPrinterSection(PerPrinter& printer, int32_t type);
  int32_t DeleteSectionOf(PerPrinter& printer);

 private:
  static constexpr int32_t kOpenMark = 12;
  CrossInstanceStore* store_ = nullptr;
  int32_t mark_ = 0;
};

// Store type 0, the main settings file.
class DriverSettings : public SettingsStore {
 public:
  DriverSettings(int32_t* status, const char16_t* section);
  DriverSettings(int32_t* status, PerPrinter& printer);
  int32_t DeletePrinterSection(PerPrinter& printer) override;
};

// Store type 1, the per-device store.
class DeviceSettings : public SettingsStore {
 public:
  DeviceSettings(int32_t* status, const char16_t* section);
  DeviceSettings(int32_t* status, PerPrinter& printer);
  int32_t DeletePrinterSection(PerPrinter& printer) override;
};

// A 16-bit value in the section "printer,port" of "WATCHER.INI". 0, or
// -2526 when the section cannot be opened or the value cannot be stored.
int32_t WriteWatcherIniWord(const char16_t* port, const char16_t* printer, const char16_t* key, uint16_t value);
// 0 with the value (0 for a missing key); -2526, the value 0, when the
// section cannot be opened or the stored value is not a 16-bit word.
int32_t ReadWatcherIniWord(const char16_t* port, const char16_t* printer, const char16_t* key, uint16_t* value);
