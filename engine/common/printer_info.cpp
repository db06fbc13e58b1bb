/*
 * Asks the spooler for a printer's port, model name, settings key and device mode, and opens files
 * named by UTF-16 paths. InfoPrinter supplies the handle, opened by name or borrowed from the
 * caller; ReadPrinterInfo2 and ReadDataText then ask for a size first and the content second.
 * BuildPrinterStoreKey joins GetPrinterModelName's answer with the server part and the install
 * time. Texts cut to a caller's buffer go through CopyCut, which relies on its callers for a size
 * of at least 1.
 */
#include "engine/common/printer_info.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "comsvc/cs_memory.h"
#include "comsvc/cs_string.h"
#include "engine/common/devmode.h"
#include "engine/common/printer_info2.h"
#include "engine/common/settings_store.h"
#include "engine/common/util_status.h"
#include "platform/spooler/printer_calls.h"
#include "platform/win/text.h"

namespace {

bool IsServerName(std::u16string_view name) { return name.size() >= 2 && name[0] == u'\\' && name[1] == u'\\'; }

// Copies at most size - 1 characters and a terminator; -744 when cut.
int32_t CopyCut(std::u16string_view text, char16_t* buffer, uint32_t size) {
  // size counts the terminator, and size - 1 would wrap at 0. "LPT1" fits a size of 5; with 4 it
  // becomes "LPT".
  const size_t n = text.size() < size ? text.size() : size - 1;
  if (n) std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return n == text.size() ? 0 : kUtilTooLong;
}

// A printer data value read as text: it ends at its first NUL or where the
// data ends. False when the value is missing or cannot be read.
bool ReadDataText(spl::HANDLE printer, const char16_t* value, std::u16string* text) {
  uint32_t type = 0, needed = 0;
  uint32_t st = spl::GetPrinterDataW(printer, value, &type, nullptr, 0, &needed);
  if (st != spl::ERROR_SUCCESS && st != spl::ERROR_MORE_DATA) return false;
  // The extra zeroed character covers an odd byte count: 7 bytes get 7 / 2 + 1 = 4 characters, of
  // which the 3 whole ones are read as text.
  std::unique_ptr<char16_t[]> data(new (std::nothrow) char16_t[needed / 2 + 1]());
  // A value that has grown since the first call no longer fits, so it counts as unreadable.
  if (!data || spl::GetPrinterDataW(printer, value, &type, reinterpret_cast<uint8_t*>(data.get()), needed, &needed) !=
                   spl::ERROR_SUCCESS)
    return false;
  const size_t got = needed / 2;
  size_t n = 0;
  while (n < got && data[n]) ++n;
  text->assign(data.get(), n);
  return true;
}

}  // namespace

bool OpenPrinterForInfo(const char16_t* printer_name, spl::HANDLE* printer) {
  *printer = nullptr;
  if (!printer_name) return false;
  if (IsServerName(printer_name)) {
    spl::PRINTER_DEFAULTSW server{nullptr, nullptr, spl::SERVER_READ};
    if (spl::OpenPrinterW(printer_name, printer, &server)) return true;
    spl::PRINTER_DEFAULTSW all{nullptr, nullptr, spl::PRINTER_ALL_ACCESS};
    return spl::OpenPrinterW(printer_name, printer, &all) != 0;
  }
  spl::PRINTER_DEFAULTSW read{nullptr, nullptr, spl::PRINTER_READ};
  return spl::OpenPrinterW(printer_name, printer, &read) != 0;
}

// A given handle stays the caller's: owned_ remains false and the destructor leaves it open.
InfoPrinter::InfoPrinter(const char16_t* printer_name, spl::HANDLE given) {
  if (given) {
    handle_ = given;
  } else {
    owned_ = OpenPrinterForInfo(printer_name, &handle_);
  }
}

InfoPrinter::~InfoPrinter() {
  if (owned_) spl::ClosePrinter(handle_);
}

// On success info points into the locked block, so the caller must keep block alive and unchanged
// while it uses info or its strings.
int32_t ReadPrinterInfo2(spl::HANDLE printer, CSMemBlock* block, const spl::PRINTER_INFO_2W** info) {
  *info = nullptr;
  uint32_t needed = 0;
  // Called for needed alone, so the result is ignored; if no size is set, needed stays 0 and the
  // next test fails.
  spl::GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(spl::PRINTER_INFO_2W) || block->Allocate(needed, 0, nullptr, 0) != 0) return kUtilFailed;
  auto* bytes = static_cast<uint8_t*>(block->Lock());
  if (!bytes || !spl::GetPrinterW(printer, 2, bytes, needed, &needed)) return kUtilFailed;
  *info = reinterpret_cast<const spl::PRINTER_INFO_2W*>(bytes);
  return 0;
}

int32_t GetPrinterPortName(const char16_t* printer_name, spl::HANDLE printer, char16_t* buffer, uint32_t size) {
  if (!buffer || size == 0) return kUtilFailed;
  buffer[0] = 0;
  InfoPrinter p(printer_name, printer);
  if (!p) return kUtilFailed;
  CSMemBlock block;
  const spl::PRINTER_INFO_2W* info;
  if (ReadPrinterInfo2(p.get(), &block, &info) != 0 || !info->pPortName) return kUtilFailed;
  std::u16string_view port(info->pPortName);
  // Stripped before the cut, so "LPT1:" fits a size of 5.
  if (!port.empty() && port.back() == u':') port.remove_suffix(1);
  return CopyCut(port, buffer, size);
}

int32_t GetPrinterModelName(const char16_t* printer_name, spl::HANDLE printer, char16_t* buffer, uint32_t size) {
  if (!buffer || size == 0) return kUtilFailed;
  buffer[0] = 0;
  if (!printer && !printer_name) return kUtilFailed;
  int32_t st;
  {
    InfoPrinter p(printer_name, printer);
    // Fixes the status for the last resort, the printer name itself. A model name found in the
    // settings store further down still returns 0.
    st = p ? kUtilNoModelData : kUtilNoPrinter;
    std::u16string model;
    // A model name that does not fit would name another model: it counts as missing.
    if (p && ReadDataText(p.get(), u"Printer Model Name", &model) && !model.empty() && model.size() < size)
      return CopyCut(model, buffer, size);
  }
  if (printer_name) {
    int32_t open = 0;
    DriverSettings settings(&open, printer_name);
    if (open == 0 && settings.RetrieveStr(u"Printer Model Name", buffer, size) == 0 && buffer[0]) return 0;
    // Overwrites whatever RetrieveStr left. A cut is not reported separately, as st already
    // carries an error.
    CopyCut(printer_name, buffer, size);
  }
  return st;
}

int32_t BuildPrinterStoreKey(const char16_t* printer_name, spl::HANDLE printer, char16_t* buffer, uint32_t size) {
  if (!printer_name || !buffer || size == 0) return kUtilFailed;
  buffer[0] = 0;
  std::u16string_view name(printer_name);
  std::u16string_view prefix;
  if (IsServerName(name)) {
    // The search starts past the two leading backslashes: in "\\srv\hp" it finds index 5, giving
    // the prefix "\\srv\". A server name without a further backslash is all prefix.
    const size_t sep = name.find(u'\\', 2);
    prefix = sep == std::u16string_view::npos ? name : name.substr(0, sep + 1);
  }
  // A prefix of 6 characters in a size of 7 leaves no room for a model name, so it is refused as
  // well.
  if (CopyCut(prefix, buffer, size) != 0 || prefix.size() + 1 == size) return kUtilTooLong;

  size_t len = prefix.size();
  // An error means the printer name stands in for the model, so the key stops there with that
  // status.
  if (int32_t st = GetPrinterModelName(printer_name, printer, buffer + len, size - static_cast<uint32_t>(len)))
    return st;
  len = CSiStrlen(buffer);
  if (len + 1 >= size) return kUtilTooLong;

  const uint32_t room = size - static_cast<uint32_t>(len);
  // The model name may have come from the settings store, so the printer may still fail to open
  // here.
  InfoPrinter p(printer_name, printer);
  if (!p) return kUtilNoPrinter;
  std::u16string installed;
  // The buffer now holds the server part and the model name, which PerPrinter::GetInfo accepts as
  // a key under this status.
  if (!ReadDataText(p.get(), u"Install Time", &installed)) return kUtilTooLong;
  return CopyCut(installed, buffer + len, room);
}

int32_t QueryPrinterInfo(int32_t kind, const char16_t* printer_name, spl::HANDLE printer, void* buffer) {
  if (kind != kQueryPort && kind != kQueryDevMode) return kUtilBadKind;
  if (!buffer) return kUtilTooLong;
  InfoPrinter p(printer_name, printer);
  if (!p) return kUtilNoPrinter;
  CSMemBlock block;
  const spl::PRINTER_INFO_2W* info;
  if (ReadPrinterInfo2(p.get(), &block, &info) != 0) return kUtilFailed;

  if (kind == kQueryPort) {
    if (!info->pPortName) return kUtilFailed;
    // Unlike GetPrinterPortName, this keeps a trailing ':', so "LPT1:" stays as it is.
    return CopyCut(info->pPortName, static_cast<char16_t*>(buffer), kQueryPortChars);
  }
  // The spooler hands out a device mode whose two sizes add up to its
  // length, so the sizes are checked before anything else is read.
  DRIVERDEVMODE stored;
  bool valid = false;
  if (info->pDevMode) {
    uint16_t pub, priv;
    std::memcpy(&pub, info->pDevMode + 68, 2);
    std::memcpy(&priv, info->pDevMode + 70, 2);
    // Both sizes must match exactly, so that copying sizeof stored bytes stays within the device
    // mode.
    if (pub == kDevModePublicSize && priv == kDevModePrivateSize) {
      std::memcpy(&stored, info->pDevMode, sizeof stored);
      valid = IsDevModeValid(&stored);
    }
  }
  if (!valid) {
    // stored may be unset or hold a rejected device mode, so it is zeroed before the defaults go
    // in. They take the spooler's name because printer_name may be null when a handle was given.
    std::memset(&stored, 0, sizeof stored);
    FillDefaultDevMode(&stored, info->pPrinterName);
  }
  std::memcpy(buffer, &stored, sizeof stored);
  return 0;
}

win::HFILE OpenFileWide(const char16_t* path, uint32_t style) {
  if (!path) return win::HFILE_ERROR;
  // The UTF-8 text is a temporary that lasts until the call has returned.
  return win::OpenFile(win::ToUtf8(path).c_str(), style);
}

win::HFILE OpenFileLow(const char16_t* path, int32_t mode) {
  if (!path) return win::HFILE_ERROR;
  return win::_lopen(win::ToUtf8(path).c_str(), mode);
}
