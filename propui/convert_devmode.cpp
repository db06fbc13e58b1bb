// DrvConvertDevMode: this driver's device mode between the system's
// versions, and the printer's default device mode.
#include <cstring>
#include <vector>

#include "platform/spooler/printer_calls.h"
#include "propui/devmode_edit.h"
#include "propui/entries.h"

namespace {

// The private part's size for the NT 4.0 and NT 3.51 records.
constexpr uint16_t kPrivateSize40 = 1154, kPrivateSize351 = 1154;

spl::BOOL Fail(uint32_t error) {
  spl::SetLastError(error);
  return 0;
}

// Sizes a call that needs `needed` bytes: FALSE with the size given back
// when the caller's buffer is smaller or absent.
bool Room(DEVMODEW* out, int32_t* size, int32_t needed) {
  if (out && *size >= needed) return true;
  *size = needed;
  spl::SetLastError(spl::ERROR_INSUFFICIENT_BUFFER);
  return false;
}

uint16_t Read16(const void* p, size_t at) {
  uint16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + at, 2);
  return v;
}

}  // namespace

extern "C" spl::BOOL DrvConvertDevMode(const char16_t* printer_name, DEVMODEW* in, DEVMODEW* out, int32_t* size,
                                       uint32_t mode) {
  spl::HANDLE printer = nullptr;
  if (!printer_name || !spl::OpenPrinterW(printer_name, &printer, nullptr)) return 0;
  uint32_t needed = 0;
  spl::GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint64_t> block((needed + 7) / 8);
  auto* bytes = reinterpret_cast<uint8_t*>(block.data());
  const bool read = needed && spl::GetPrinterW(printer, 2, bytes, needed, &needed);
  spl::ClosePrinter(printer);
  if (!read) return 0;
  const auto* info = reinterpret_cast<const spl::PRINTER_INFO_2W*>(bytes);

  if (!size) return Fail(spl::ERROR_INVALID_PARAMETER);
  switch (mode) {
    case spl::CDM_CONVERT: {
      if (out && *size >= 72 && *size >= int32_t(Read16(out, 68)) + Read16(out, 70) && CopyDevModeAcrossVersions(out, in)) {
        *size = int32_t(Read16(out, 68)) + Read16(out, 70);
        return 1;
      }
      return Fail(spl::ERROR_INVALID_PARAMETER);
    }
    case spl::CDM_CONVERT351: {
      const int32_t n = 188 + kPrivateSize351;
      if (!Room(out, size, n)) return 0;
      out->dmSpecVersion = 0x320;
      out->dmSize = 188;
      out->dmDriverVersion = kDevModeDriverVersion;
      out->dmDriverExtra = kPrivateSize351;
      if (!CopyDevModeAcrossVersions(out, in)) return Fail(spl::ERROR_INVALID_PARAMETER);
      *size = n;
      return 1;
    }
    case spl::CDM_DRIVER_DEFAULT: {
      const int32_t n = kDevModePublicSize + kPrivateSize40;
      if (!Room(out, size, n)) return 0;
      // Only a stored record that is this driver's whole device mode is
      // handed out; anything else gives way to the defaults.
      DRIVERDEVMODE dm{};
      const auto* stored = reinterpret_cast<const uint8_t*>(info->pDevMode);
      if (stored && Read16(stored, 68) == kDevModePublicSize && Read16(stored, 70) == kDevModePrivateSize)
        std::memcpy(&dm, stored, sizeof dm);
      if (!IsDevModeValid(&dm)) {
        std::memset(&dm, 0, sizeof dm);
        FillDefaultDevMode(&dm, info->pPrinterName);
      }
      std::memcpy(out, &dm, sizeof dm);
      *size = int32_t(dm.dmPublic.dmSize) + dm.dmPublic.dmDriverExtra;
      return 1;
    }
    default: return 1;
  }
}
