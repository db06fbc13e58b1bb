// The C routines of a virtual printer's control and status operations, and
// the port and device-ID helpers the status monitor binds.
#include <string>
#include <string_view>

#include "comsvc/cis_store.h"
#include "engine/bidi.h"
#include "engine/c_guard.h"
#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/engine_status.h"
#include "engine/job_id.h"
#include "engine/port_type.h"
#include "engine/printer_caps.h"
#include "engine/virtual_printer.h"
#include "engine/vp_api.h"

namespace {

// Serves the routines that answer a status. Those that answer a count or a size do their own null
// test, as their answer must then be 0 and not -4.
template <class F>
int32_t OnPrinter(VirtualPrinter* vp, F f) {
  if (!vp) return kEngBadArg;
  return CGuard(int32_t{kEngNoMemory}, [&] { return f(*vp); });
}

// DataCommPathData bits of the path codes.
constexpr uint32_t kB01 = 0x01, kB04 = 0x04;
// The kA bits are tested in flags1 and the kB bits in flags2.
constexpr uint32_t kA0100 = 0x0100, kA0800 = 0x0800, kA1000 = 0x1000;

// Network is tested before file, and file before two-way, so with both network and file set the
// answer is 1 or 8.
uint16_t PathCode(const DataCommPathData& data, bool network, bool file, bool bidi) {
  const uint32_t a = data.flags1, b = data.flags2;
  if (network) return b & kB04 ? 8 : 1;
  if (file) return b & kB04 ? 9 : 2;
  // The first bit that matches wins, and the order differs from the one-way line below. With
  // flags1 0x1100 and flags2 0, a two-way port stops at 0x1000 and gives 6; a one-way port meets
  // 0x0100 first and gives 3.
  if (bidi) return b & kB01 ? 5 : a & kA1000 ? 6 : b & kB04 ? 11 : a & kA0100 ? 3 : 12;
  return b & kB04 ? 10 : a & kA0800 ? 4 : a & kA0100 ? 3 : a & kA1000 ? 13 : 12;
}

// The alignment mark of a device ID: the character after the fifth comma
// behind "VSTATUS" is 'A', the one after it 0 or 1. Its place, or npos.
size_t AlignMark(std::u16string_view id) {
  // In "VSTATUS,,,,,A1" the search starts at 0, the five commas move it to 12 where the 'A'
  // stands, and the answer is 13, the place of the '1'.
  size_t at = id.find(u"VSTATUS");
  if (at == std::u16string_view::npos) return at;
  for (int commas = 0; commas < 5; ++commas) {
    at = id.find(u',', at);
    if (at == std::u16string_view::npos) return at;
    ++at;
  }
  // The length is tested first, so both characters exist before they are read. Any other character
  // in either place means there is no mark.
  if (at + 1 >= id.size() || id[at] != u'A' || (id[at + 1] != u'0' && id[at + 1] != u'1'))
    return std::u16string_view::npos;
  return at + 1;
}

}  // namespace

int32_t VPSendBlockCommand(VirtualPrinter* vp, DeviceContext* context, uint32_t code, uint32_t value) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.SendBlockCommand(context, code, value); });
}

int32_t VPGetBlockMessage(VirtualPrinter* vp, char* text) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.GetBlockMessage(text); });
}

int32_t VPSetBlockMessage(VirtualPrinter* vp, const char* text) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.SetBlockMessage(text); });
}

int32_t VPSetEncapsulatorOptions(VirtualPrinter* vp, uint32_t value) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.SetEncapsulatorOptions(value); });
}

int32_t VPPickAndKick(VirtualPrinter* vp, DeviceContext* context) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.PickAndKick(context); });
}

int32_t VPUseIO(VirtualPrinter* vp) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.UseIO(); });
}

int32_t VPFreeIO(VirtualPrinter* vp) {
  return OnPrinter(vp, [&](VirtualPrinter& p) {
    // FreeIO has no result, so 0 is supplied once there is a printer.
    p.FreeIO();
    return kEngOk;
  });
}

uint16_t VPGetIOUseCount(VirtualPrinter* vp) {
  // The fallback is typed uint16_t to match the count that the lambda returns.
  return vp ? CGuard(uint16_t{0}, [&] { return vp->GetIOUseCount(); }) : 0;
}

int32_t VPFwVersion(VirtualPrinter* vp, char* text) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.GetFwVersion(text); });
}

uint32_t VPBufferSize(VirtualPrinter* vp, uint32_t* out) {
  return vp ? CGuard(uint32_t{0}, [&] { return vp->GetBufferSize(out); }) : 0;
}

int32_t VPSendData(VirtualPrinter* vp, const uint8_t* bytes, uint32_t count) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.SendData(bytes, count); });
}

int32_t VPEchoData(VirtualPrinter* vp, const uint8_t* bytes, uint32_t count) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.EchoData(bytes, count); });
}

int32_t VPSetJobInfo(VirtualPrinter* vp, const char* text) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.SetJobInfo(text); });
}

int32_t VPClearJobInfo(VirtualPrinter* vp) {
  return OnPrinter(vp, [&](VirtualPrinter& p) { return p.ClearJobInfo(); });
}

// Passes straight on with no null test or CGuard of its own, as do the next two routines.
int32_t VPGetPrinterPathAttributes(const char16_t* printer, const char16_t* port, uint32_t* reserved,
                                   uint32_t* network, uint32_t* file) {
  return GetPrinterPathAttributes(printer, port, reserved, network, file);
}

int32_t VPGetPortGivenPrinter(const char16_t* printer, char16_t* buffer, uint32_t size) {
  return GetPortOfPrinter(printer, buffer, size);
}

int32_t VPGenerateJobID(char* out, const char16_t* data, uint32_t length, const char16_t* document,
                        const void* reserved) {
  return GenerateJobID(out, data, length, document, reserved);
}

int32_t GetPathIOCode(const char16_t* port, PrinterCaps* caps, uint16_t* code) {
  if (!caps || !code) return kEngBadArg;
  return CGuard(int32_t{kEngNoMemory}, [&] {
    char16_t printer[260] = {};
    char16_t model[128] = {};
    int32_t status = caps->GetFriendlyName(printer, 260);
    if (status >= 0) status = caps->GetRealName(model, 128);
    // Up to here *code has not been written; the failures further down set it to 0.
    if (status < 0) return status;
    DataCommPathData data{};
    status = caps->GetDataCommPathData(&data);
    uint32_t reserved = 0, network = 0, file = 0;
    // The reserved result is only there to be passed; nothing reads it afterwards.
    if (status >= 0) status = GetPrinterPathAttributes(printer, port, &reserved, &network, &file);
    if (status < 0) {
      *code = 0;
      return status;
    }
    // Two-way communication is asked about only for a local port, since the && below skips
    // BidiEnabled for network and file.
    const bool local = !network && !file;
    *code = PathCode(data, network, file, local && BidiEnabled(model, port));
    // The lambda has no declared return type, so this must have the same type as the returns of
    // status above.
    return int32_t{kEngOk};
  });
}

int32_t VPGetPathIO(const char16_t* port, VPCapabilities* caps, uint16_t* code) {
  return GetPathIOCode(port, PrinterCapsOf(caps), code);
}

int32_t VPUpdateCISAlignPens(const char16_t* printer, const char16_t* port, uint16_t value) {
  if (!printer || !port) return kEngOk;
  // The two places are updated independently: if the settings cannot be opened, the device ID is
  // still tried. The result of CGuard is dropped, so the caller gets 0 either way.
  CGuard(int32_t{0}, [&] {
    int32_t status = 0;
    PerPrinter who(&status, port, printer);
    if (status >= 0) {
      DriverSettings settings(&status, who);
      if (status >= 0 && settings.IsOpen()) settings.StoreWord(u"AlignPens", value);
    }
    // Printer "Office" on port "USB001:" gives "Office,USB001:". Case and colon stay as passed,
    // unlike in the registry's keys.
    const std::u16string section = std::u16string(printer) + u',' + port;
    CISErr err = kCISOk;
    CrossInstanceStore watcher(&err, section.c_str(), kCISPrivate, u"WATCHER.INI");
    if (err != kCISOk) return 0;
    // Only a whole device ID is written back: a cut one would lose its end.
    char16_t id[257] = {};
    // The buffer takes 256 characters and the terminator.
    if (watcher.RetrieveStr(u"DeviceID", id, 257) != kCISOk) return 0;
    const size_t mark = AlignMark(id);
    if (mark == std::u16string_view::npos) return 0;
    // Only 1 gives '1'. A value of 2 is stored as 2 in AlignPens but marked '0' here. One
    // character is replaced, so the ID keeps its length.
    id[mark] = value == 1 ? u'1' : u'0';
    watcher.StoreStr(u"DeviceID", id);
    return 0;
  });
  return kEngOk;
}

// Does not call the printer's DevInstall, so installed_ is left alone.
int32_t VPDevInstall(VirtualPrinter*, const char16_t*, const char16_t*, const char16_t*) { return kEngOk; }

int32_t VPSendBGMessage(const char16_t*, const char16_t*, uint32_t) { return kEngOk; }

// The context is not read, so null is accepted.
void VPFixOutputPort(DeviceContext*) {}
