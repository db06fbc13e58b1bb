// DrvPrinterEvent: what a printer's installation leaves for the rest of the
// system: the printer data values it reads later and a valid stored device
// mode.
#include <ctime>
#include <cstring>
#include <string>
#include <vector>

#include "engine/common/settings_store.h"
#include "platform/spooler/printer_calls.h"
#include "propui/devmode_edit.h"
#include "propui/entries.h"

namespace {

// The system keeps a printer's name to this many characters (a job's device
// context holds no more), so a job under a longer name could never find
// its printer again.
constexpr size_t kPrinterNameChars = 63;

// Owns one spooler handle for a scope. Copying is deleted because two owners would close the same
// handle twice.
class Printer {
 public:
  Printer(const char16_t* name, uint32_t access) {
    spl::PRINTER_DEFAULTSW defaults;
    defaults.DesiredAccess = access;
    // A null name never reaches OpenPrinterW, and a failed open resets the handle, so get()
    // answers null in both cases.
    if (name && !spl::OpenPrinterW(name, &handle_, &defaults)) handle_ = nullptr;
  }
  ~Printer() {
    if (handle_) spl::ClosePrinter(handle_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  spl::HANDLE get() const { return handle_; }

  // The level-2 information, in `block`; null when it cannot be read.
  spl::PRINTER_INFO_2W* Info(std::vector<uint64_t>* block) {
    // Asks twice: the first call, with no buffer, yields the byte count and the second fills the
    // block. The block is made of 64-bit words so that the structure is aligned, rounded up: 1001
    // bytes take 126 words. The result and the strings it points to live inside the block, so they
    // last only as long as the caller keeps it unchanged.
    uint32_t needed = 0;
    if (!handle_) return nullptr;
    spl::GetPrinterW(handle_, 2, nullptr, 0, &needed);
    block->assign((needed + 7) / 8, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(block->data());
    if (!needed || !spl::GetPrinterW(handle_, 2, bytes, needed, &needed)) return nullptr;
    return reinterpret_cast<spl::PRINTER_INFO_2W*>(bytes);
  }

 private:
  spl::HANDLE handle_ = nullptr;
};

// A text value stored without its terminating zero.
bool SetText(spl::HANDLE printer, const char16_t* value, std::u16string_view text) {
  // The size is in bytes, two per character: "DRVSHIM.DLL" is stored as 22 bytes.
  return spl::SetPrinterDataW(printer, value, spl::REG_SZ, reinterpret_cast<const uint8_t*>(text.data()),
                              uint32_t(text.size() * 2)) == spl::ERROR_SUCCESS;
}

}  // namespace

bool WriteInstallTime(spl::HANDLE printer) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[260] = {};
  if (!localtime_r(&now, &local) || !asctime_r(&local, text)) return false;
  std::u16string value;
  for (const char* c = text; *c && value.size() < 259; ++c) value += char16_t(uint8_t(*c));
  // asctime_r ends its text with a newline, which must not become part of the stored value.
  if (!value.empty()) value.pop_back();  // the newline
  return SetText(printer, u"Install Time", value);
}

// Reads the driver name through a handle of its own with full access, but writes through the
// caller's. The name is cut to 63 characters, and that cut form is also what the caller gets for
// CopyCapFileName.
bool WriteModelName(spl::HANDLE admin, const char16_t* printer_name, std::u16string* model) {
  Printer all(printer_name, spl::PRINTER_ALL_ACCESS);
  std::vector<uint64_t> block;
  const spl::PRINTER_INFO_2W* info = all.Info(&block);
  if (!info || !info->pDriverName) return false;
  *model = std::u16string(info->pDriverName).substr(0, 63);
  return SetText(admin, u"Printer Model Name", *model);
}

bool CopyCapFileName(spl::HANDLE admin, const std::u16string& model) {
  // Starts as a failure, so the settings count as opened only if the constructor sets it to 0.
  int32_t st = -1;
  DriverSettings settings(&st, model.c_str());
  char16_t file[65] = {};
  if (st != 0 || settings.RetrieveStr(u"CVCFileName", file, 65) != 0) return false;
  return SetText(admin, u"CVCFileName", file);
}

// Answers true when the stored mode is already valid, without writing anything; otherwise it
// writes default settings back.
bool RepairPrinterDevMode(const char16_t* printer_name) {
  Printer all(printer_name, spl::PRINTER_ALL_ACCESS);
  std::vector<uint64_t> block;
  spl::PRINTER_INFO_2W* info = all.Info(&block);
  if (!info) return false;
  DRIVERDEVMODE stored{};
  const uint8_t* dm = info->pDevMode;
  uint16_t pub = 0, priv = 0;
  // Offsets 68 and 70 hold the public and private sizes of a device mode. They are compared before
  // the whole record is copied, since a mode with other sizes may be shorter than DRIVERDEVMODE.
  if (dm) std::memcpy(&pub, dm + 68, 2), std::memcpy(&priv, dm + 70, 2);
  if (dm && pub == kDevModePublicSize && priv == kDevModePrivateSize) std::memcpy(&stored, dm, sizeof stored);
  if (dm && IsDevModeValid(&stored)) return true;
  DRIVERDEVMODE defaults{};
  FillDefaultDevMode(&defaults, printer_name);
  // The rest of the information goes back as it was read. The pointer refers to a local record,
  // which is still alive during the SetPrinterW call.
  info->pDevMode = reinterpret_cast<uint8_t*>(&defaults);
  return spl::SetPrinterW(all.get(), 2, reinterpret_cast<const uint8_t*>(info), 0) != 0;
}

// Events other than initialisation succeed untouched. A name of 63 characters passes and one of 64
// is refused. Failing to open the printer or to store the driver name, install time or metric
// value fails the event; the model name, capability file name and device mode are tried without
// affecting the answer.
extern "C" spl::BOOL DrvPrinterEvent(const char16_t* printer_name, int32_t event, uint32_t, ui::LPARAM) {
  if (event != spl::PRINTER_EVENT_INITIALIZE) return 1;
  if (!printer_name || std::char_traits<char16_t>::length(printer_name) > kPrinterNameChars) {
    spl::SetLastError(spl::ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  Printer admin(printer_name, spl::PRINTER_ACCESS_ADMINISTER);
  if (!admin.get()) return 0;
  if (!SetText(admin.get(), u"SPLUserModePrinterDriver", u"DRVSHIM.DLL")) return 0;
  if (!WriteInstallTime(admin.get())) return 0;
  std::u16string model;
  if (WriteModelName(admin.get(), printer_name, &model)) CopyCapFileName(admin.get(), model);
  RepairPrinterDevMode(printer_name);
  const uint32_t metric = IsMetricCountry() ? 1 : 0;
  return spl::SetPrinterDataW(admin.get(), u"MetricSystem", spl::REG_DWORD, reinterpret_cast<const uint8_t*>(&metric),
                              4) == spl::ERROR_SUCCESS;
}
