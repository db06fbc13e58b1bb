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
