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
  enum : int32_t { kPrinterName = 0, kPort = 1, kModelName = 2, kSettingsKey = 4 };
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
  PerPrinter(const PerPrinter&) = delete;
  PerPrinter& operator=(const PerPrinter&) = delete;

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

  // Items of GetData and SetData.
  enum : int32_t { kDevModeItem = 3 };
  // Item 3: the printer's stored DRIVERDEVMODE, or the defaults with the
  // printer's name when the stored one is not valid, into a buffer of at
  // least 1,374 bytes; *size (may be null) becomes 1,374. -741 for a null
  // buffer or an invalid object, -743 for another item, -744 for a buffer
  // that is too small, else QueryPrinterInfo's status.
  int32_t GetData(int32_t item, void* buffer, uint32_t buffer_size, uint16_t* size);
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

// The device-settings key of a printer: BuildPrinterStoreKey's key with
// every '\\' turned into ','; its status.
int32_t BuildDeviceSettingsKey(char16_t* buffer, uint32_t size, const char16_t* printer_name, spl::HANDLE printer);

// Stores "FriendlyName" (the printer name) and "PortName" in the printer's
// device-settings section (store type 1) under BuildDeviceSettingsKey's key,
// and answers that key's status; nothing is stored when the key cannot be
// built whole.
int32_t StoreConnectionNames(const char16_t* port, const char16_t* printer_name, spl::HANDLE printer);
