#include "engine/port_type.h"

#include <string_view>

#include "comsvc/cis_store.h"
#include "engine/c_guard.h"
#include "engine/engine_status.h"
#include "engine/spooler_listing.h"
#include "platform/spooler/enum_calls.h"
#include "platform/win/text.h"

namespace {

bool StartsNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && win::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

std::u16string_view WithoutColon(std::u16string_view s) {
  return !s.empty() && s.back() == u':' ? s.substr(0, s.size() - 1) : s;
}

// The spooler's type bits of a local port; false when it lists no such port.
bool LocalPortBits(std::u16string_view port, uint32_t* bits) {
  SpoolerListing<spl::PORT_INFO_2W> ports([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
    return spl::EnumPortsW(nullptr, 2, b, n, need, ret);
  });
  const bool keep_colon = !port.empty() && port.back() == u':';
  for (const auto& p : ports) {
    if (!p.pPortName) continue;
    std::u16string_view name(p.pPortName);
    if (win::EqualsNoCase(keep_colon ? name : WithoutColon(name), port)) {
      *bits = p.fPortType;
      return true;
    }
  }
  return false;
}

int32_t TypeByName(std::u16string_view port) {
  if (StartsNoCase(port, u"LPT")) return kPortParallel;
  if (StartsNoCase(port, u"COM")) return kPortSerial;
  if (StartsNoCase(port, u"FILE") || (port.size() >= 2 && IsLetter(port[0]) && port[1] == u':')) return kPortFile;
  // A path of this platform's own form is a file as a drive path is, never
  // a network port (whose monitor would wait on the network for ever).
  if (!port.empty() && port[0] == u'/') return kPortFile;
  // A device of this computer ("\\.\NAME", a pipe among them) is never a
  // network port either: the job is written whole where it goes, as to a
  // file, and no print server will ever speak of it.
  if (StartsNoCase(port, u"\\\\.\\")) return kPortFile;
  return kPortNetwork;
}

}  // namespace

int32_t GetPortType(const char16_t* port) {
  const std::u16string_view name = port ? port : u"";
  return CGuard(TypeByName(name), [&] {
    uint32_t bits = 0;
    if (LocalPortBits(name, &bits) && (bits & (spl::PORT_TYPE_REDIRECTED | spl::PORT_TYPE_NET_ATTACHED)))
      return int32_t{kPortNetwork};
    return TypeByName(name);
  });
}

int32_t GetPrinterPortType(const char16_t* printer, const char16_t* port) {
  const bool connection = printer && CGuard(false, [&] {
    SpoolerListing<spl::PRINTER_INFO_4W> connections([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
      return spl::EnumPrintersW(spl::PRINTER_ENUM_CONNECTIONS, nullptr, 4, b, n, need, ret);
    });
    for (const auto& c : connections)
      if (c.pPrinterName && win::EqualsNoCase(c.pPrinterName, printer) && c.Attributes != spl::PRINTER_ATTRIBUTE_LOCAL)
        return true;
    return false;
  });
  return connection ? kPortNetwork : GetPortType(port);
}

int32_t GetPrinterPathAttributes(const char16_t* printer, const char16_t* port, uint32_t* reserved,
                                 uint32_t* network, uint32_t* file) {
  if (reserved) *reserved = 0;
  uint32_t is_network = network ? *network : 0, is_file = file ? *file : 0;
  switch (GetPrinterPortType(printer, port)) {
    case kPortNetwork: is_network = 1, is_file = 0; break;
    case kPortParallel: case kPortSerial: case kPortDirect: is_network = 0, is_file = 0; break;
    case kPortNone: case kPortFile: is_network = 0, is_file = 1; break;
    default: break;
  }
  if (network) *network = is_network;
  if (file) *file = is_file;
  return kEngOk;
}

int32_t IsDirectPort(const char16_t* printer, const char16_t* port) {
  uint32_t reserved = 0, network = 0, file = 0;
  GetPrinterPathAttributes(printer, port, &reserved, &network, &file);
  return !network && !file;
}

int32_t IsQrtUSBPort(const char16_t* port) { return port && StartsNoCase(port, u"LPTUSB"); }

int32_t GetPortOfPrinter(const char16_t* printer, char16_t* buffer, uint32_t size) {
  if (!printer || !buffer || size == 0) return kEngBadArg;
  return CGuard(int32_t{kEngNoSettings}, [&]() -> int32_t {
    CISErr err = 0;
    CrossInstanceStore devices(&err, u"devices", kCISProfile);
    if (err) return kEngNoSettings;
    // An entry that does not fit is refused by the store as cut.
    char16_t entry[1024];
    if (devices.RetrieveStr(printer, entry, 1024)) return kEngNoSettings;
    const std::u16string_view text(entry);
    const size_t comma = text.find(u',');
    if (comma == std::u16string_view::npos) return kEngNoSettings;
    const std::u16string_view port = WithoutColon(text.substr(comma + 1));
    if (port.size() >= size) return kEngBadArg;
    port.copy(buffer, port.size());
    buffer[port.size()] = 0;
    return kEngOk;
  });
}
