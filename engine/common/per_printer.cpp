/*
 * Keeps one printer's name, port and settings key and answers questions about them from the
 * spooler. Init checks the printer with the spooler, fills in a missing name or port and sets the
 * mark that IsValid tests; GetInfo, SetInfo, GetData and SetData refuse an object without it. The
 * port and settings key sit in locked memory blocks that Store fills once, while the model name
 * and device mode are fetched on each call. No handle is kept, so later lookups open the printer
 * by name. The free functions read the device mode and file the connection names under a key
 * derived from the printer.
 */
#include "engine/common/per_printer.h"

#include <cstring>
#include <new>
#include <string_view>

#include "comsvc/cs_string.h"
#include "engine/common/devmode.h"
#include "engine/common/printer_info.h"
#include "engine/common/settings_store.h"
#include "engine/common/printer_info2.h"
#include "engine/common/util_status.h"

namespace {

// Here size leaves out the terminator, so buffer must hold size + 1: "LPT1" with size 4 is copied
// whole and buffer[4] ends it, while size 3 gives "LPT" and kUtilTooLong.
int32_t CopyOut(std::u16string_view text, char16_t* buffer, uint32_t size) {
  const size_t n = text.size() < size ? text.size() : size;
  if (n) std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return n == text.size() ? 0 : kUtilTooLong;
}

}  // namespace

PerPrinter::PerPrinter(int32_t* status, const char16_t* port, const char16_t* printer_name) {
  const int32_t st = printer_name ? Init(port, printer_name, nullptr) : kUtilBadInput;
  if (status) *status = st;
}

PerPrinter::PerPrinter(int32_t* status, spl::HANDLE printer) {
  const int32_t st = printer ? Init(nullptr, nullptr, printer) : kUtilBadInput;
  if (status) *status = st;
}

PerPrinter::~PerPrinter() { Clear(); }

// The status is dropped here, so a failed copy shows in IsValid.
PerPrinter::PerPrinter(const PerPrinter& other) { Assign(other); }

int32_t PerPrinter::Assign(const PerPrinter& other) {
  if (&other == this) return IsValid() ? 0 : kUtilFailed;
  if (!other.IsValid()) {
    Clear();
    return kUtilFailed;
  }
  // Copied first: the source's texts stay readable while this object empties.
  const std::u16string name = other.name_;
  const std::u16string port = other.port_.text ? std::u16string(other.port_.text, other.port_.length) : u"";
  const std::u16string key = other.key_.text ? std::u16string(other.key_.text, other.key_.length) : u"";
  // Init asks the spooler again, so a copy fails when the printer can no longer be opened. The key
  // has to follow, since Init clears it.
  if (int32_t st = Init(port.c_str(), name.c_str(), nullptr)) return st;
  if (!key.empty()) {
    if (int32_t st = Store(key_, key)) {
      Clear();
      return st;
    }
  }
  return 0;
}

// A non-null text means the block is locked, so it is unlocked before it is freed. Nulling the
// text lets Store fill it again.
void PerPrinter::Release(Text& t) {
  if (t.text) t.block.Unlock();
  t.block.Free();
  t.text = nullptr;
  t.length = 0;
}

void PerPrinter::Clear() {
  name_.clear();
  Release(port_);
  Release(key_);
  printer_ = nullptr;
  mark_ = 0;
}

// On failure t.text stays null, so the text still counts as unknown. An empty value is refused
// because Readable demands a length above 0.
int32_t PerPrinter::Store(Text& t, std::u16string_view value) {
  // A text is looked up once; a second store means a second lookup.
  if (t.text || value.empty() || value.size() > kMaxSettingsKey) return kUtilFailed;
  if (t.block.Allocate(static_cast<uint32_t>((value.size() + 1) * sizeof(char16_t)), 0, __FILE__, __LINE__) != 0)
    return kUtilFailed;
  auto* p = static_cast<char16_t*>(t.block.Lock());
  if (!p) return kUtilFailed;
  std::memcpy(p, value.data(), value.size() * sizeof(char16_t));
  p[value.size()] = 0;
  t.text = p;
  t.length = static_cast<uint16_t>(value.size());
  return 0;
}

bool PerPrinter::Readable(const Text& t) { return !t.text || (t.length > 0 && CSiStrlen(t.text) == t.length); }

// Clear runs before the arguments are copied, so neither may point into this object's own texts.
// Overlong arguments fail, whereas texts from the spooler are cut to the limit.
int32_t PerPrinter::Init(const char16_t* port, const char16_t* printer_name, spl::HANDLE printer) {
  Clear();
  std::u16string name = printer_name ? printer_name : u"";
  std::u16string port_name = port ? port : u"";
  if (name.size() > kMaxPrinterName || port_name.size() > kMaxPort) return kUtilFailed;

  // The spooler must know the printer; it also fills what was not given.
  {
    InfoPrinter p(name.c_str(), printer);
    if (!p) return kUtilFailed;
    // info and its strings live in block, so they are copied out before this scope ends.
    CSMemBlock block;
    const spl::PRINTER_INFO_2W* info;
    if (ReadPrinterInfo2(p.get(), &block, &info) != 0) return kUtilFailed;
    if (port_name.empty() && info->pPortName) port_name = std::u16string(info->pPortName).substr(0, kMaxPort);
    if (name.empty() && info->pPrinterName) name = std::u16string(info->pPrinterName).substr(0, kMaxPrinterName);
  }
  if (name.empty()) return kUtilFailed;

  // SetInfo refuses an invalid object, so the mark and the name must be in place before the port
  // is set.
  mark_ = kValidMark;
  name_ = std::move(name);
  if (!port_name.empty()) {
    if (int32_t st = SetInfo(kPort, port_name.c_str())) {
      Clear();
      return st;
    }
  }
  return 0;
}

bool PerPrinter::IsValid() const {
  return mark_ == kValidMark && !name_.empty() && name_.size() <= kMaxPrinterName && Readable(port_) && Readable(key_);
}

int32_t PerPrinter::GetInfo(int32_t kind, char16_t* buffer, uint32_t size) {
  if (!buffer || !IsValid()) return kUtilBadInput;
  switch (kind) {
    case kPrinterName:
      return CopyOut(name_, buffer, size);
    case kPort:
      if (!port_.text) {
        char16_t port[kMaxPort + 1];
        // This size counts the terminator, so at most 127 characters come back, which Store
        // accepts. A cut port is kept; an empty one fails in Store.
        const int32_t st = GetPrinterPortName(name_.c_str(), printer_, port, kMaxPort + 1);
        if (st != 0 && st != kUtilTooLong) return st;
        if (int32_t e = Store(port_, port)) return e;
      }
      return CopyOut(std::u16string_view(port_.text, port_.length), buffer, size);
    case kModelName:
      // Here size counts the terminator: 10 allows a model name of at most 9 characters.
      return GetPrinterModelName(name_.c_str(), printer_, buffer, size);
    case kSettingsKey:
      if (!key_.text) {
        char16_t key[kMaxSettingsKey + 1];
        const int32_t st = BuildPrinterStoreKey(name_.c_str(), printer_, key, kMaxSettingsKey + 1);
        // BuildPrinterStoreKey also answers kUtilTooLong when the install time is missing, so the
        // key built up to there is accepted and kept.
        if (st != 0 && st != kUtilTooLong) return st;
        if (int32_t e = Store(key_, key)) return e;
      }
      return CopyOut(std::u16string_view(key_.text, key_.length), buffer, size);
    default:
      return kUtilBadKind;
  }
}

int32_t PerPrinter::SetInfo(int32_t kind, const char16_t* text) {
  if (!text || !IsValid()) return kUtilBadInput;
  if (kind == kPrinterName || (kind == kPort && port_.text)) return kUtilFailed;
  if (kind != kPort) return kUtilBadKind;
  std::u16string_view port(text);
  // "LPT1:" is stored as "LPT1"; a lone ":" becomes empty and Store refuses it.
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  if (port.size() > kMaxPort) return kUtilFailed;
  return Store(port_, port);
}

int32_t PerPrinter::GetData(int32_t item, void* buffer, uint32_t buffer_size, uint16_t* size) {
  if (!buffer || !size || !IsValid()) return kUtilBadInput;
  if (item != kDevMode) return kUtilBadKind;
  if (!port_.text) {
    char16_t port[kMaxPort + 1];
    // The port text is not passed on; the lookup fills port_, and a printer whose port cannot be
    // found fails here.
    if (int32_t st = GetInfo(kPort, port, kMaxPort); st < 0 && st != kUtilTooLong) return st;
  }
  const char16_t* key = key_.text ? key_.text : u"";
  return ReadPrinterDevMode(key, name_.c_str(), printer_, buffer, buffer_size, size);
}

int32_t PerPrinter::IsComplete() const {
  // Reading fills in what was not looked up yet; a copy keeps this object
  // as it is.
  PerPrinter copy(*this);
  if (!copy.IsValid()) return 0;
  char16_t text[kMaxSettingsKey + 1];
  if (copy.GetInfo(kPrinterName, text, kMaxSettingsKey) != 0 || !text[0]) return 0;
  if (copy.GetInfo(kPort, text, kMaxSettingsKey) != 0) return 0;
  // A model name that is merely the printer name standing in counts as incomplete, because
  // GetPrinterModelName then returns an error.
  if (copy.GetInfo(kModelName, text, kMaxSettingsKey) != 0) return 0;
  if (copy.GetInfo(kSettingsKey, text, kMaxSettingsKey) != 0 || !text[0]) return 0;
  alignas(4) uint8_t devmode[2048];
  uint16_t size = 0;
  return copy.GetData(kDevMode, devmode, sizeof devmode, &size) == 0 ? 1 : 0;
}

int32_t ReadPrinterDevMode(const char16_t*, const char16_t* printer_name, spl::HANDLE printer, void* buffer,
                           uint32_t buffer_size, uint16_t* size) {
  if (!size) return kUtilBadInput;
  *size = 0;
  // QueryPrinterInfo is given no buffer size, so the room for a whole DRIVERDEVMODE has to be
  // checked here.
  if (!buffer || buffer_size < kDevModeSize) return kUtilTooLong;
  const int32_t st = QueryPrinterInfo(kQueryDevMode, printer_name, printer, buffer);
  if (st != 0) {
    // The defaults are delivered together with the failure status, so the buffer is filled even
    // though the result is not 0.
    DRIVERDEVMODE defaults{};
    FillDefaultDevMode(&defaults, printer_name, 0);
    std::memcpy(buffer, &defaults, kDevModeSize);
  }
  *size = kDevModeSize;
  return st;
}

int32_t PerPrinter::SetData(int32_t item, const void* data, uint16_t) {
  if (!data || !IsValid()) return kUtilBadInput;
  if (item != kDevMode) return kUtilBadKind;
  char16_t port[kMaxPort + 1];
  if (int32_t st = GetInfo(kPort, port, kMaxPort)) return st;
  return StoreConnectionNames(port, name_.c_str(), nullptr);
}

int32_t BuildDeviceSettingsKey(char16_t* buffer, uint32_t size, const char16_t* printer_name, spl::HANDLE printer) {
  // BuildPrinterStoreKey leaves the buffer untouched for a null name; the terminator written first
  // makes the loop below stop at once.
  if (buffer && size) buffer[0] = 0;
  const int32_t st = BuildPrinterStoreKey(printer_name, printer, buffer, size);
  // A partial key is converted too. The server part "\\srv\" with model "M1" and install time "T9"
  // becomes ",,srv,M1T9".
  if (buffer && size)
    for (char16_t* c = buffer; *c; ++c)
      if (*c == u'\\') *c = u',';
  return st;
}

int32_t StoreConnectionNames(const char16_t* port, const char16_t* printer_name, spl::HANDLE printer) {
  char16_t key[PerPrinter::kMaxSettingsKey + 1] = {};
  const int32_t st = BuildDeviceSettingsKey(key, PerPrinter::kMaxSettingsKey + 1, printer_name, printer);
  // A null printer_name has already failed by here, so FriendlyName is stored from a real text.
  if (st != 0) return st;
  int32_t open = 0;
  DeviceSettings store(&open, key);
  if (open == 0) {
    store.StoreStr(u"FriendlyName", printer_name);
    store.StoreStr(u"PortName", port ? port : u"");
  }
  return st;
}
