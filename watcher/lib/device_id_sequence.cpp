// The printer's device ID: read from the port (or the network printer's
// state), kept in "WATCHER.INI", and shown with its maker, model, firmware
// and service number.
#include <cstdio>
#include <cstring>
#include <string>

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "watcher/lib/device_id_text.h"
#include "watcher/lib/maintenance.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/respack_text.h"
#include "watcher/lib/vp_link.h"

namespace {

constexpr uint32_t kCaption = 1316, kServiceNumber = 3766, kNothingKnown = 3767, kNoIdOnThisPort = 3769;
constexpr uint32_t kDeviceIdQuery = 18;
constexpr uint32_t kIdBuffer = 256;

using GetDeviceIdProc = int32_t (*)(const char16_t* port, void* buffer, uint32_t length, uint32_t* returned);

// The ID text from the printer on the port through PORTLINK, without its
// two length bytes; false when it cannot be read or is empty or too long.
bool ReadPortDeviceId(const char16_t* port, std::string* id) {
  CSModule portlink = nullptr;
  if (CSLoadLibrary(u"PORTLINK.DLL", &portlink) != 0 || !portlink) return false;
  void* entry = nullptr;
  uint8_t buffer[kIdBuffer] = {};
  uint32_t length = 0;
  const bool read = CSGetProcAddress(portlink, "VCOMM_GetDeviceIdW", &entry) == 0 && entry &&
                    reinterpret_cast<GetDeviceIdProc>(entry)(port, buffer, kIdBuffer - 1, &length) &&
                    length > 0 && length <= kIdBuffer - 1;
  CSFreeLibrary(portlink);
  if (!read) return false;
  const std::string text(reinterpret_cast<const char*>(buffer), length);
  *id = text.size() > 2 ? text.substr(2) : std::string();
  return true;
}

// The context's section of "WATCHER.INI": "printer,port".
std::u16string Section(const PrinterContext& c) { return std::u16string(c.printerName) + u"," + c.portName; }

void SaveDeviceId(const PrinterContext& c, std::string_view id) {
  CISErr err = kCISOk;
  CrossInstanceStore store(&err, Section(c).c_str(), kCISPrivate, u"WATCHER.INI");
  std::u16string wide;
  for (char ch : id.substr(0, id.find('\0'))) wide += static_cast<char16_t>(static_cast<unsigned char>(ch));
  if (err == kCISOk) store.StoreStr(u"DeviceID", wide.c_str());
}

// The stored ID (its characters back to 8 bits) or the "BOD" number.
bool StoredDeviceId(const PrinterContext& c, std::string* id, uint32_t* bod) {
  CISErr err = kCISOk;
  CrossInstanceStore store(&err, Section(c).c_str(), kCISPrivate, u"WATCHER.INI");
  if (err != kCISOk) return false;
  char16_t wide[kIdBuffer] = {};
  *bod = store.RetrieveDWord(u"BOD");
  if (store.RetrieveStr(u"DeviceID", wide, kIdBuffer) != kCISOk || !wide[0]) return false;
  for (const char16_t* p = wide; *p; ++p) *id += static_cast<char>(*p & 0xFF);
  return true;
}

}  // namespace

void MaintenanceSequences::DeviceId() {
  std::u16string text;
  std::string id;
  const auto strings = [](uint32_t n) { return RespackText(n); };
  if (context_.portType == kPortParallel) {
    TakeLock();
    uint32_t bod = 0;
    if (ReadPortDeviceId(context_.portName, &id)) {
      SaveDeviceId(context_, id);
      text = DescribeDeviceId(id, false, strings);
    } else if (StoredDeviceId(context_, &id, &bod)) {
      text = DescribeDeviceId(id, true, strings);
    } else if (bod) {
      char number[16];
      std::snprintf(number, sizeof number, "%ld\n", static_cast<long>(static_cast<int32_t>(bod)));
      text = RespackText(kServiceNumber) + u"E" + std::u16string(number, number + std::char_traits<char>::length(number));
    } else {
      text = RespackText(kNothingKnown);
    }
  } else if (context_.portType == kPortNetwork) {
    _devstate state{};
    if (context_.link && context_.link->Valid()) context_.link->FindState(&state, 0, kDeviceIdQuery);
    id.assign(state.deviceId, strnlen(state.deviceId, sizeof state.deviceId));
    SaveDeviceId(context_, id);
    text = DescribeDeviceId(id, false, strings);
  } else {
    text = RespackText(kNoIdOnThisPort);
  }
  const std::u16string caption = RespackText(kCaption);
  SequenceRun run;
  run.context = &context_;
  run.caption = caption.c_str();
  run.text = text.c_str();
  hooks_.dialog(SequenceKind::Message, run);
}
