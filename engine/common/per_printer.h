#pragma once
#include <cstdint>
#include <string>

#include "comsvc/cs_memory.h"
#include "platform/spooler/spooler_types.h"

// One printer as the system knows it: its spooler name, its port, its model
// name and its settings key (the name its settings are filed under). The
// port and the settings key are looked up once, when first asked for.
class PerPrinter {
 public:
  // Kinds of GetInfo and SetInfo.
  enum : int32_t { kPrinterName = 0, kPort = 1, kModelName = 2, kDevMode = 3, kSettingsKey = 4 };
  static constexpr uint32_t kMaxPrinterName = 259;
  static constexpr uint32_t kMaxPort = 127;
  static constexpr uint32_t kMaxSettingsKey = 255;

  // status (may be null): -741 for a null printer name, else Init's result.
  // A null port is an empty one: it is then taken from the spooler.
  PerPrinter(int32_t* status, const char16_t* port, const char16_t* printer_name);
  // Names the printer an open spooler handle stands for; its name and port
  // come from the spooler. status (may be null): -741 for a null handle,
  // else Init's result.
  PerPrinter(int32_t* status, spl::HANDLE printer);
  ~PerPrinter();
  // A copy names the same printer and port and keeps the source's settings
  // key; a source that is not valid gives an invalid copy.
  PerPrinter(const PerPrinter& other);
  PerPrinter& operator=(const PerPrinter& other) {
    Assign(other);
    return *this;
  }
  // The assignment with its status: 0; -740 for a source that is not valid
  // (this object is then invalid too); else Init's result.
  int32_t Assign(const PerPrinter& other);

  // -740 for a name of 260 or more characters or a port of 128 or more, or
  // when the spooler cannot open the printer or give its information; an
  // empty name or port is filled from that information.
  int32_t Init(const char16_t* port, const char16_t* printer_name, spl::HANDLE printer);
  bool IsValid() const;

  // Copies at most size characters and a terminator (the buffer holds
  // size + 1); -744 when the text was cut. Kind 2 answers what
  // GetPrinterModelName answers. -741 for a null buffer or an invalid
  // object, -743 for another kind.
  int32_t GetInfo(int32_t kind, char16_t* buffer, uint32_t size);
  // Sets the port once, without one trailing ':'. -741 for a null text or an
  // invalid object; -740 for kind 0, a port already set, or an empty or too
  // long port; -743 for other kinds.
  int32_t SetInfo(int32_t kind, const char16_t* text);

  // Item 3, the printer's stored DRIVERDEVMODE (the defaults for the printer
  // when none valid is stored) into a buffer of at least 1,374 bytes; size
  // (may be null) says 1,374. -741 for a null buffer or an invalid object; -743
  // for another item; then ReadPrinterDevMode's results.
  int32_t GetData(int32_t item, void* buffer, uint32_t buffer_size, uint16_t* size);
  // 1 when every item of the printer can be read (name, port, model, a
  // settings key and the device mode), else 0.
  int32_t IsComplete() const;
  // Item 3 records the printer's friendly name and port for the device mode
  // given (StoreConnectionNames); the device mode itself is not kept. -741
  // for null data or an invalid object, -743 for another item.
  int32_t SetData(int32_t item, const void* data, uint16_t size);

 private:
  static constexpr int32_t kValidMark = 74;

  struct Text {
    CSMemBlock block;
    char16_t* text = nullptr;  // null until known
    uint16_t length = 0;
  };
  static int32_t Store(Text& t, std::u16string_view value);
  static void Release(Text& t);
  static bool Readable(const Text& t);
  void Clear();

  std::u16string name_;
  Text port_;
  Text key_;
  spl::HANDLE printer_ = nullptr;  // never kept: each lookup opens the printer by name
  int32_t mark_ = 0;
};

// The printer's stored DRIVERDEVMODE (QueryPrinterInfo kind 3) into a buffer
// of at least 1,374 bytes, size 1,374: 0; the query's failure with the
// defaults for the printer filled in; -744 with size 0 when the buffer is
// smaller. The settings key is not needed to find the device mode.
int32_t ReadPrinterDevMode(const char16_t* settings_key, const char16_t* printer_name, spl::HANDLE printer,
                           void* buffer, uint32_t buffer_size, uint16_t* size);

// The device-settings key of a printer: BuildPrinterStoreKey's key with
// every '\\' turned into ','; its status.
int32_t BuildDeviceSettingsKey(char16_t* buffer, uint32_t size, const char16_t* printer_name, spl::HANDLE printer);

// Stores "FriendlyName" (the printer name) and "PortName" in the printer's
// device-settings section (store type 1) under BuildDeviceSettingsKey's key,
// and answers that key's status; nothing is stored when the key cannot be
// built whole.
int32_t StoreConnectionNames(const char16_t* port, const char16_t* printer_name, spl::HANDLE printer);
