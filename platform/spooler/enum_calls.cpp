/*
 * Lists ports and printers into a caller's buffer in two passes. The first adds up the bytes of
 * the records and their texts, Fits holds that total against the buffer, and only then does the
 * second pass write. Records stand at the front and Packer lays the texts behind them, so the sum
 * and the Put calls must cover exactly the same texts. Both calls ask TakeFault before they look
 * at an argument, and both turn a failed allocation into an error value.
 */
#include "platform/spooler/enum_calls.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/spooler/call_result.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/port_table.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"

namespace spl {

namespace {

// Places texts in the caller's buffer behind the records.
class Packer {
 public:
  // The offset must be the same record count times record size that began the total, so that the
  // first text starts where the last record ends.
  Packer(uint8_t* buffer, size_t records_bytes) : at_(buffer + records_bytes) {}
  // Copies the text with its terminator and returns its address inside the caller's buffer, ready
  // to be stored in a record. It keeps no count of the room left: Fits must have accepted a total
  // that includes this text. A five-character name such as "LPT1:" moves the position on by 12
  // bytes.
  char16_t* Put(const std::u16string& s) {
    std::memcpy(at_, s.c_str(), TextBytes(s));
    char16_t* p = reinterpret_cast<char16_t*>(at_);
    at_ += TextBytes(s);
    return p;
  }

 private:
  uint8_t* at_;
};

// Checks the buffer against the bytes the records need; sets *needed and
// *returned. True when the caller's buffer takes them.
template <class R>
bool Fits(size_t total, uint8_t* buffer, uint32_t size, uint32_t* needed, uint32_t* returned) {
  *returned = 0;
  // The total goes back through a 32-bit *needed; one that does not fit there leaves *needed at
  // the 0 the caller of Fits has set.
  if (total > UINT32_MAX) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  *needed = static_cast<uint32_t>(total);
  // A null buffer counts as too small whatever size says. *needed is already set, so a caller can
  // ask first and allocate afterwards.
  if (!buffer || size < total) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  // The caller reads the records in place from the start of the buffer, so its address has to suit
  // the record type.
  if (reinterpret_cast<uintptr_t>(buffer) % alignof(R)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// A printer that passed the flag filter, with its server worked out once for the sum, the
// attributes and the server text.
struct Listed {
  PrinterRecord rec;
  std::u16string server;  // empty for a local printer
};

// The name alone decides: "\\srv\Laser" has the server "\\srv" and is a network printer, plain
// "Laser" is local.
uint32_t AttributesOf(const Listed& p) {
  return p.server.empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK;
}

// Level 2 as GetPrinterW gives it, without the device mode; every printer
// prints through the standard print processor, in RAW data.
BOOL ListLevel2(const std::vector<Listed>& listed, uint8_t* buffer, uint32_t size, uint32_t* needed,
                uint32_t* returned) {
  static const std::u16string kProcessor = u"WinPrint", kDatatype = u"RAW";
  size_t total = listed.size() * sizeof(PRINTER_INFO_2W);
  // The server text is counted only when there is one, just as the loop below puts it only then.
  for (const auto& p : listed)
    total += TextBytes(p.rec.name) + TextBytes(p.rec.port) + TextBytes(p.rec.driver) + TextBytes(kProcessor) +
             TextBytes(kDatatype) + (p.server.empty() ? 0 : TextBytes(p.server));
  if (!Fits<PRINTER_INFO_2W>(total, buffer, size, needed, returned)) return 0;
  Packer pack(buffer, listed.size() * sizeof(PRINTER_INFO_2W));
  for (size_t i = 0; i < listed.size(); ++i) {
    // Zeroed first, so members not set below, such as a local printer's pServerName, reach the
    // caller as null or 0.
    PRINTER_INFO_2W info{};
    info.pPrinterName = pack.Put(listed[i].rec.name);
    info.pPortName = pack.Put(listed[i].rec.port);
    info.pDriverName = pack.Put(listed[i].rec.driver);
    info.pPrintProcessor = pack.Put(kProcessor);
    info.pDatatype = pack.Put(kDatatype);
    if (!listed[i].server.empty()) info.pServerName = pack.Put(listed[i].server);
    info.Attributes = AttributesOf(listed[i]);
    info.Priority = info.DefaultPriority = 1;
    std::memcpy(buffer + i * sizeof info, &info, sizeof info);
  }
  *returned = static_cast<uint32_t>(listed.size());
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace

BOOL EnumPortsW(const char16_t* server, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
                uint32_t* returned) {
  if (uint32_t e = TakeFault("EnumPortsW")) return Fail(e);
  // Both counts are written on every later path, so neither pointer may be null.
  if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
  *needed = *returned = 0;
  if (server && *server) return Fail(ERROR_INVALID_NAME);
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  try {
    std::vector<PortRecord> ports;
    if (uint32_t e = ListPorts(&ports)) return Fail(e);
    size_t total = ports.size() * sizeof(PORT_INFO_2W);
    for (const auto& p : ports) total += TextBytes(p.name) + TextBytes(p.monitor) + TextBytes(p.description);
    // Fits has set the error itself, so 0 is returned directly; Fail would replace that error.
    if (!Fits<PORT_INFO_2W>(total, buffer, size, needed, returned)) return 0;
    Packer pack(buffer, ports.size() * sizeof(PORT_INFO_2W));
    for (size_t i = 0; i < ports.size(); ++i) {
      PORT_INFO_2W info{};
      info.pPortName = pack.Put(ports[i].name);
      info.pMonitorName = pack.Put(ports[i].monitor);
      info.pDescription = pack.Put(ports[i].description);
      info.fPortType = ports[i].type;
      std::memcpy(buffer + i * sizeof info, &info, sizeof info);
    }
    *returned = static_cast<uint32_t>(ports.size());
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  SetLastError(ERROR_SUCCESS);
  return 1;
}

BOOL EnumPrintersW(uint32_t flags, const char16_t* name, uint32_t level, uint8_t* buffer, uint32_t size,
                   uint32_t* needed, uint32_t* returned) {
  if (uint32_t e = TakeFault("EnumPrintersW")) return Fail(e);
  if (!needed || !returned) return Fail(ERROR_INVALID_PARAMETER);
  *needed = *returned = 0;
  if (name && *name) return Fail(ERROR_INVALID_NAME);
  if (level != 4 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  const uint32_t served = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  // No flags at all is refused too, not answered with an empty list.
  if (!flags || (flags & ~served)) return Fail(ERROR_INVALID_FLAGS);
  try {
    std::vector<PrinterRecord> all;
    if (uint32_t e = ListPrinters(&all)) return Fail(e);
    std::vector<Listed> listed;
    for (auto& p : all) {
      // The server is taken from the name before the record is moved into the list below.
      std::u16string server = ServerOf(p.name);
      // Each printer is of exactly one kind, so a single bit decides whether it is listed; with
      // both flags the whole table is.
      const uint32_t wanted = server.empty() ? PRINTER_ENUM_LOCAL : PRINTER_ENUM_CONNECTIONS;
      if (flags & wanted) listed.push_back({std::move(p), std::move(server)});
    }
    // ListLevel2 sets the error and *returned itself; called inside the try, its failed
    // allocations are caught here as well.
    if (level == 2) return ListLevel2(listed, buffer, size, needed, returned);
    size_t total = listed.size() * sizeof(PRINTER_INFO_4W);
    for (const auto& p : listed) total += TextBytes(p.rec.name) + (p.server.empty() ? 0 : TextBytes(p.server));
    if (!Fits<PRINTER_INFO_4W>(total, buffer, size, needed, returned)) return 0;
    Packer pack(buffer, listed.size() * sizeof(PRINTER_INFO_4W));
    for (size_t i = 0; i < listed.size(); ++i) {
      PRINTER_INFO_4W info{};
      info.pPrinterName = pack.Put(listed[i].rec.name);
      if (!listed[i].server.empty()) info.pServerName = pack.Put(listed[i].server);
      info.Attributes = AttributesOf(listed[i]);
      std::memcpy(buffer + i * sizeof info, &info, sizeof info);
    }
    *returned = static_cast<uint32_t>(listed.size());
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace spl
