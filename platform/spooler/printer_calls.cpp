/*
 * Implements the printer half of the spooler's Win32-style interface: opening, adding and closing
 * printers, and reading or changing their settings, data values and driver names. A handle carries
 * just a printer's name and the rights it was opened with, so the calls first copy these out of a
 * locked table of live handles and then fetch the printer's record by name from the printer table.
 * Changes go through UpdatePrinter and are seen by the next call on another handle of the same
 * printer. Calls that fill a buffer report the size needed before they check the one given, so a
 * caller may ask first and allocate afterwards.
 */
#include "platform/spooler/printer_calls.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>

#include "platform/spooler/call_result.h"
#include "platform/spooler/default_printer.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/handle_access.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_drivers.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/file_util.h"
#include "platform/win/identity.h"
#include "platform/win/ini_file.h"
#include "platform/win/last_error.h"
#include "platform/win/le_bytes.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace spl {

// What a HANDLE points to. It holds no copy of the printer's record, so a handle cannot serve
// outdated settings.
struct PrinterObject {
  std::u16string name;  // as the table holds it
  uint32_t access = 0;
};

namespace {

// One of these bits is enough: the callers test for a non-zero intersection, not for the whole
// mask.
constexpr uint32_t kReadRights = PRINTER_ACCESS_USE | PRINTER_ACCESS_ADMINISTER | STANDARD_RIGHTS_READ;

// Open handles, so that a stale or foreign handle is refused instead of
// being used. Never destroyed: handles may outlive static destruction.
struct HandleTable {
  // Guards the set and also the reading of the objects in it: an object is deleted only after it
  // was erased under this mutex.
  std::mutex mutex;
  std::unordered_set<PrinterObject*> live;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;
  return *table;
}

// Searches for the pointer before it is dereferenced, so a stale value is merely compared. The
// copy is made under the lock; the caller goes on with it even if another thread closes the handle
// meanwhile.
bool Lookup(HANDLE h, PrinterObject* copy) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!h || !t.live.count(h)) return false;
  *copy = *h;
  return true;
}

HANDLE NewHandle(const std::u16string& name, uint32_t access) {
  auto* obj = new PrinterObject{name, access};
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.live.insert(obj);
  return obj;
}

// A printer the handle's printer record no longer has answers as a stale
// handle.
uint32_t HandleError(uint32_t e) { return e == ERROR_INVALID_PRINTER_NAME ? ERROR_INVALID_HANDLE : e; }

std::u16string TextOf(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }

// The bytes of a device mode: its public size (offset 68) and private size
// (offset 70) together.
std::vector<uint8_t> DevModeOf(const uint8_t* dm) {
  if (!dm) return {};
  // The caller's block must be readable for at least 72 bytes and for the full sum. For example, a
  // public size of 220 and a private size of 100 copy 320 bytes.
  return std::vector<uint8_t>(dm, dm + le::Load16(dm + 68) + le::Load16(dm + 70));
}

}  // namespace

BOOL OpenPrinterW(const char16_t* name, HANDLE* printer, const PRINTER_DEFAULTSW* defaults) {
  // Cleared ahead of every check, so that a failed open leaves null and not the caller's old
  // value.
  if (printer) *printer = nullptr;
  // No defaults, or a desired access of 0, opens the printer for use only: SetPrinterW and
  // SetPrinterDataW then refuse the handle.
  uint32_t access = defaults && defaults->DesiredAccess ? defaults->DesiredAccess : PRINTER_ACCESS_USE;
  if (uint32_t e = TakeFault("OpenPrinterW", access)) return Fail(e);
  if (!printer) return Fail(ERROR_INVALID_PARAMETER);
  if (!name || !*name) return Fail(ERROR_INVALID_PRINTER_NAME);
  try {
    // The print server of this computer: a handle of no printer, good for
    // change notifications of every printer.
    if (win::EqualsNoCase(std::u16string_view(name), u"\\\\" + win::ComputerName())) {
      *printer = NewHandle(u"", access);
      return Succeed();
    }
    PrinterRecord rec;
    // The handle gets the name from the record, not the caller's spelling of it.
    if (uint32_t e = FindPrinter(name, &rec)) return Fail(e);
    *printer = NewHandle(rec.name, access);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Succeed();
}

BOOL ClosePrinter(HANDLE printer) {
  if (uint32_t e = TakeFault("ClosePrinter")) return Fail(e);
  HandleTable& t = Handles();
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    // The erase is both the check and the claim: when two threads close the same handle, one gets
    // 1 back and goes on to the delete, the other gets 0 and fails.
    if (!printer || !t.live.erase(printer)) return Fail(ERROR_INVALID_HANDLE);
  }
  // Needs the pointer, so it comes before the delete, but runs outside the table's lock. The
  // handle has already left the table, so Lookup refuses it from here on.
  DropJobOfHandle(printer);
  delete printer;
  return Succeed();
}

namespace {

// How long an added printer waits for another one's set-up: its driver loads
// a module and writes the printer's data values.
constexpr uint32_t kPrinterSetupWaitMs = 60000;

}  // namespace

HANDLE AddPrinterW(const char16_t* server, uint32_t level, const uint8_t* info) {
  // Records the error as Fail does, but answers the null handle this function's callers test for.
  auto fail = [](uint32_t e) -> HANDLE {
    Fail(e);
    return nullptr;
  };
  if (uint32_t e = TakeFault("AddPrinterW")) return fail(e);
  if (server && *server) return fail(ERROR_INVALID_NAME);
  if (level != 2) return fail(ERROR_INVALID_LEVEL);
  if (!info) return fail(ERROR_INVALID_PARAMETER);
  try {
    const auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    PrinterRecord rec;
    rec.name = TextOf(in->pPrinterName);
    rec.port = TextOf(in->pPortName);
    rec.driver = TextOf(in->pDriverName);
    rec.devMode = DevModeOf(in->pDevMode);
    // A printer is whole only once its driver has set it up: another
    // process adding it at the same time learns that it exists only then,
    // never while its data values are still missing.
    win::FileLock setting_up(win::SpoolDir() / "printer-setup", kPrinterSetupWaitMs);
    // The lock lives until the end of the try block, so it covers the table entry, the driver's
    // set-up and a possible removal. Waiting the full 60 s in vain is told apart from a lock that
    // could not be had for another reason.
    if (!setting_up.held())
      return fail(setting_up.status() == win::Status::Timeout ? uint32_t{ERROR_TIMEOUT} : uint32_t{ERROR_WRITE_FAULT});
    // A failure here returns before the driver has run, so there is nothing to take back.
    if (uint32_t e = AddPrinter(rec)) return fail(e);
    // The driver sets the new printer up; a printer it refuses is not kept.
    if (uint32_t e = InitializePrinter(rec.name, rec.driver)) {
      // Still under the set-up lock, so no other AddPrinterW works between the refusal and the
      // removal. The caller gets the driver's error, whatever the removal answers.
      RemovePrinter(rec.name);
      return fail(e);
    }
    // Comes after the driver's set-up, so that a refused printer is never considered for the
    // default.
    TakeDefaultIfNone(rec);
    HANDLE h = NewHandle(rec.name, PRINTER_ALL_ACCESS);
    Succeed();
    return h;
  } catch (const std::bad_alloc&) {
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

BOOL GetPrinterAccess(HANDLE printer, uint32_t* access) {
  PrinterObject obj;
  if (!access) return Fail(ERROR_INVALID_PARAMETER);
  if (!Lookup(printer, &obj)) return Fail(ERROR_INVALID_HANDLE);
  *access = obj.access;
  return Succeed();
}

// Answers a bad handle with plain false and sets no last error itself; the outputs are then
// untouched. The handle of the print server succeeds with an empty name.
bool HandlePrinterName(HANDLE printer, std::u16string* name, uint32_t* access) {
  PrinterObject obj;
  if (!Lookup(printer, &obj)) return false;
  *name = std::move(obj.name);
  if (access) *access = obj.access;
  return true;
}

namespace {

constexpr uint32_t kDefaultRetrySeconds = 45;

// WIN.INI [windows] "TransmissionRetryTimeout": the seconds it names (its
// leading digits), nullopt when it names none; *text is what it holds.
std::optional<uint32_t> RetrySetting(std::optional<std::u16string>* text) {
  const std::optional<std::u16string> value =
      win::ProfileGet(win::ProfilePath(u"WIN.INI"), u"windows", u"TransmissionRetryTimeout");
  // Handed out before the digits are looked at, so a caller sees the text also when it names no
  // number.
  if (text) *text = value;
  if (!value) return std::nullopt;
  const std::string digits = win::ToUtf8(*value);
  uint32_t seconds = 0;
  const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // "90 sec" gives 90. A text that starts with no digit ("abc", "-5") leaves end at the beginning,
  // and one too large for 32 bits ("5000000000") reports a range problem; both count as no
  // setting.
  if (problem != std::errc() || end == digits.data()) return std::nullopt;
  return seconds;
}

// The ports' transmission retry: how long a printer may take nothing before
// a write to it fails, as the setting gives it (45 s when it names none);
// the same setting bounds the writes of the port stack's LPT handles.
uint32_t TransmissionRetryMs() {
  const uint32_t seconds = RetrySetting(nullptr).value_or(kDefaultRetrySeconds);
  // Saturates instead of wrapping: 4294967 s still fits as 4294967000 ms, one second more gives
  // UINT32_MAX. A setting of 0 stays 0 here, unlike in PortWriteTimeoutInForce.
  return seconds > UINT32_MAX / 1000 ? UINT32_MAX : seconds * 1000;
}

// Level 5: the name and port behind the record.
BOOL GetPrinter5(const PrinterObject& obj, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  try {
    PrinterRecord rec;
    if (uint32_t e = FindPrinter(obj.name, &rec))
      return Fail(e == ERROR_INVALID_PRINTER_NAME ? ERROR_INVALID_HANDLE : e);
    // The structure and both texts share the caller's one block, so this sum must cover each copy
    // made below.
    const size_t total = sizeof(PRINTER_INFO_5W) + TextBytes(rec.name) + TextBytes(rec.port);
    *needed = static_cast<uint32_t>(total);
    if (!buffer || size < total) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // The caller reads the structure in place, so a misaligned buffer is refused although the copy
    // itself would work.
    if (reinterpret_cast<uintptr_t>(buffer) % alignof(PRINTER_INFO_5W)) return Fail(ERROR_INVALID_PARAMETER);
    PRINTER_INFO_5W info{};
    uint8_t* at = buffer + sizeof(PRINTER_INFO_5W);
    info.pPrinterName = reinterpret_cast<char16_t*>(at);
    std::memcpy(at, rec.name.c_str(), TextBytes(rec.name));
    at += TextBytes(rec.name);
    info.pPortName = reinterpret_cast<char16_t*>(at);
    std::memcpy(at, rec.port.c_str(), TextBytes(rec.port));
    info.Attributes = ServerOf(rec.name).empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK;
    info.DeviceNotSelectedTimeout = 15000;
    info.TransmissionRetryTimeout = TransmissionRetryMs();
    // The structure is filled in a local and copied last; its pointers lead into the caller's
    // buffer, so the result is valid only while that buffer stays where it is.
    std::memcpy(buffer, &info, sizeof info);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Succeed();
}

}  // namespace

PortWriteTimeout PortWriteTimeoutInForce() {
  PortWriteTimeout timeout;
  const uint32_t seconds = RetrySetting(&timeout.setting).value_or(0);
  // A job's writer reads 0 as no setting: a write without a bound never ends.
  timeout.by_setting = seconds != 0;
  // Capped so that the seconds times 1000 fit in 32 bits: a setting of 5000000 becomes 4294967.
  timeout.seconds = seconds == 0 ? kDefaultRetrySeconds : std::min(seconds, UINT32_MAX / 1000);
  return timeout;
}

BOOL GetPrinterW(HANDLE printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed) {
  if (uint32_t e = TakeFault("GetPrinterW")) return Fail(e);
  PrinterObject obj;
  if (!Lookup(printer, &obj)) return Fail(ERROR_INVALID_HANDLE);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  if (!(obj.access & kReadRights)) return Fail(ERROR_ACCESS_DENIED);
  if (level == 5) return GetPrinter5(obj, buffer, size, needed);
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  try {
    PrinterRecord rec;
    if (uint32_t e = FindPrinter(obj.name, &rec)) return Fail(HandleError(e));
    const std::u16string server = ServerOf(rec.name);
    // The record, the device mode (kept at an even length), then the texts.
    const size_t dm_bytes = (rec.devMode.size() + 1) & ~size_t(1);
    // A device mode of 321 bytes takes 322 here, which keeps the 16-bit texts behind it on even
    // addresses. A printer without a server part in its name has no server text, and its pointer
    // stays null.
    size_t total = sizeof(PRINTER_INFO_2W) + dm_bytes + TextBytes(rec.name) + TextBytes(rec.port) +
                   TextBytes(rec.driver) + (server.empty() ? 0 : TextBytes(server));
    // The size is reported in 32 bits, so a larger total must fail before it is cut down.
    if (total > UINT32_MAX) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    *needed = static_cast<uint32_t>(total);
    if (!buffer || size < total) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (reinterpret_cast<uintptr_t>(buffer) % alignof(PRINTER_INFO_2W)) return Fail(ERROR_INVALID_PARAMETER);

    PRINTER_INFO_2W info{};
    uint8_t* at = buffer + sizeof(PRINTER_INFO_2W);
    if (!rec.devMode.empty()) {
      // Clears the padding byte too, so that an odd-sized device mode does not leave an old byte
      // of the caller's behind it.
      std::memset(at, 0, dm_bytes);
      std::memcpy(at, rec.devMode.data(), rec.devMode.size());
      info.pDevMode = at;
    }
    at += dm_bytes;
    // Copies a text to the running position and moves that past it. Every text put here must have
    // been counted in the total above, or the copy would run beyond the checked size.
    auto put = [&at](const std::u16string& s) {
      std::memcpy(at, s.c_str(), TextBytes(s));
      char16_t* p = reinterpret_cast<char16_t*>(at);
      at += TextBytes(s);
      return p;
    };
    info.pPrinterName = put(rec.name);
    info.pPortName = put(rec.port);
    info.pDriverName = put(rec.driver);
    if (!server.empty()) info.pServerName = put(server);
    info.Attributes = server.empty() ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK;
    info.Priority = info.DefaultPriority = 1;
    // Precedes the count, so that the number reflects what was reclaimed. A call that only asks
    // for the size has returned by now and reclaims nothing.
    ReclaimDeadJobs(rec.name);
    info.cJobs = CountJobsOf(rec.name);
    std::memcpy(buffer, &info, sizeof info);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Succeed();
}

BOOL SetPrinterW(HANDLE printer, uint32_t level, const uint8_t* info, uint32_t command) {
  if (uint32_t e = TakeFault("SetPrinterW")) return Fail(e);
  PrinterObject obj;
  if (!Lookup(printer, &obj)) return Fail(ERROR_INVALID_HANDLE);
  if (!(obj.access & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
  if (level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (!info || command != 0) return Fail(ERROR_INVALID_PARAMETER);
  try {
    const auto* in = reinterpret_cast<const PRINTER_INFO_2W*>(info);
    // A printer cannot be renamed this way: the name may be null or differ in case, but another
    // one is refused.
    if (in->pPrinterName && !win::EqualsNoCase(std::u16string_view(in->pPrinterName), obj.name))
      return Fail(ERROR_INVALID_PARAMETER);
    // Null members leave the record's values as they are, so a caller can change the port alone.
    // Members other than these three have no effect.
    const uint32_t e = UpdatePrinter(obj.name, [in](PrinterRecord& rec) {
      if (in->pPortName) rec.port = in->pPortName;
      if (in->pDriverName) rec.driver = in->pDriverName;
      if (in->pDevMode) rec.devMode = DevModeOf(in->pDevMode);
      return uint32_t(ERROR_SUCCESS);
    });
    return e ? Fail(HandleError(e)) : Succeed();
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
}

// Returns its error as the value, unlike the BOOL calls, so callers should test the result and not
// the last error.
uint32_t GetPrinterDataW(HANDLE printer, const char16_t* value, uint32_t* type, uint8_t* data, uint32_t size,
                         uint32_t* needed) {
  if (uint32_t e = TakeFault("GetPrinterDataW")) return e;
  PrinterObject obj;
  if (!Lookup(printer, &obj)) return ERROR_INVALID_HANDLE;
  if (!value || !needed) return ERROR_INVALID_PARAMETER;
  if (!(obj.access & kReadRights)) return ERROR_ACCESS_DENIED;
  try {
    PrinterRecord rec;
    if (uint32_t e = FindPrinter(obj.name, &rec)) return HandleError(e);
    const PrinterValue* v = rec.FindValue(value);
    if (!v) return ERROR_FILE_NOT_FOUND;
    *needed = static_cast<uint32_t>(v->data.size());
    if (type) *type = v->type;
    // Size and type are already set, so a first call with size 0 learns both. An empty value needs
    // no buffer and succeeds even with null data.
    if (v->data.size() > size || (!data && !v->data.empty())) return ERROR_MORE_DATA;
    if (!v->data.empty()) std::memcpy(data, v->data.data(), v->data.size());
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return ERROR_SUCCESS;
}

uint32_t SetPrinterDataW(HANDLE printer, const char16_t* value, uint32_t type, const uint8_t* data, uint32_t size) {
  if (uint32_t e = TakeFault("SetPrinterDataW")) return e;
  PrinterObject obj;
  if (!Lookup(printer, &obj)) return ERROR_INVALID_HANDLE;
  if (!(obj.access & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  // Null data is accepted with size 0, which stores an empty value.
  if (!value || !ValidValueName(value) || size > kMaxValueBytes || (size && !data)) return ERROR_INVALID_PARAMETER;
  try {
    PrinterValue v{value, type, std::vector<uint8_t>(data, data + size)};
    return HandleError(UpdatePrinter(obj.name, [&v](PrinterRecord& rec) {
      // Names match without regard to case, so setting "Foo" over "foo" replaces its type and data
      // and keeps the old spelling. The data is moved out of v, which makes this function good for
      // a single run.
      for (auto& old : rec.values)
        if (win::EqualsNoCase(old.name, v.name)) {
          old.type = v.type;
          old.data = std::move(v.data);
          return uint32_t(ERROR_SUCCESS);
        }
      rec.values.push_back(std::move(v));
      return uint32_t(ERROR_SUCCESS);
    }));
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
}

BOOL GetPrinterDriverW(HANDLE printer, const char16_t*, uint32_t level, uint8_t* buffer, uint32_t size,
                       uint32_t* needed) {
  if (uint32_t e = TakeFault("GetPrinterDriverW")) return Fail(e);
  PrinterObject obj;
  if (!Lookup(printer, &obj)) return Fail(ERROR_INVALID_HANDLE);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  if (!(obj.access & kReadRights)) return Fail(ERROR_ACCESS_DENIED);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  try {
    PrinterRecord rec;
    if (uint32_t e = FindPrinter(obj.name, &rec)) return Fail(HandleError(e));
    // The block is the structure with the driver's name right behind it, and the structure's one
    // pointer leads to that name.
    const size_t total = sizeof(DRIVER_INFO_1W) + TextBytes(rec.driver);
    *needed = static_cast<uint32_t>(total);
    if (!buffer || size < total) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (reinterpret_cast<uintptr_t>(buffer) % alignof(DRIVER_INFO_1W)) return Fail(ERROR_INVALID_PARAMETER);
    uint8_t* text = buffer + sizeof(DRIVER_INFO_1W);
    std::memcpy(text, rec.driver.c_str(), TextBytes(rec.driver));
    DRIVER_INFO_1W info{reinterpret_cast<char16_t*>(text)};
    std::memcpy(buffer, &info, sizeof info);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Succeed();
}

BOOL GetPrinterDriverDirectoryW(const char16_t* server, const char16_t*, uint32_t level, uint8_t* buffer,
                                uint32_t size, uint32_t* needed) {
  if (uint32_t e = TakeFault("GetPrinterDriverDirectoryW")) return Fail(e);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  *needed = 0;
  // From here on a failed check leaves the needed size at 0; it becomes non-zero only once the
  // folder's name is known.
  if (server && *server) return Fail(ERROR_INVALID_NAME);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  try {
    const std::u16string dir = win::FromUtf8(win::DriversDir().string());
    *needed = static_cast<uint32_t>(TextBytes(dir));
    if (!buffer || size < *needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Level 1 is the bare text without a structure around it, so there is no pointer to set.
    std::memcpy(buffer, dir.c_str(), *needed);
  } catch (const std::bad_alloc&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  return Succeed();
}

// One last error per thread for every platform call.
uint32_t GetLastError() { return win::GetLastError(); }
// Both calls pass straight on to the win layer and keep nothing here, so an error set through
// either layer is read by both.
void SetLastError(uint32_t error) { win::SetLastError(error); }

}  // namespace spl
