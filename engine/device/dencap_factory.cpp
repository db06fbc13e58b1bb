/*
 * Creates a printer's device encapsulator through a replaceable factory. One atomic holds the
 * factory: SetEncapsulatorFactory swaps it, and MakeDeviceEncapsulator clears the caller's
 * pointer, then loads and calls it, so a call already past its load finishes with the old factory.
 */
#include "engine/device/dencap_factory.h"

#include <atomic>
#include <new>

#include "engine/device/dencap.h"
#include "engine/device/scpdencp.h"
#include "engine/printer_caps.h"
#include "monitor/tlx_error.h"

namespace {

constexpr uint32_t kSCPEncapsulatorType = 4;

std::atomic<EncapsulatorFactory> g_factory{CreateDeviceEncapsulator};

}  // namespace

int32_t CreateDeviceEncapsulator(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                                 const char16_t* printer) {
  if (!out || !caps) return -4;
  EncapsulatorData data{};
  int32_t status = caps->GetEncapsulatorData(&data);
  if (status < 0) return status;
  if (data.value[7] == kSCPEncapsulatorType) {
    *out = new (std::nothrow) SCPEncapsulator(caps, port, printer, &status);
  } else {
    *out = nullptr;
    status = kDEErrUnknownType;
    TlxLogInternalError(status, u"dencap", static_cast<uint16_t>(__LINE__));
  }
  // The constructor reports through status, so an object can exist and still have failed. It is
  // deleted here and the caller gets null.
  if (status < 0 && *out) {
    delete *out;
    *out = nullptr;
  }
  return status;
}

int32_t MakeDeviceEncapsulator(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                               const char16_t* printer) {
  *out = nullptr;
  // Loaded once, so the null test and the call use the same factory even if another thread swaps
  // it in between.
  const EncapsulatorFactory factory = g_factory.load(std::memory_order_acquire);
  return factory ? factory(out, caps, port, printer) : 0;
}

EncapsulatorFactory SetEncapsulatorFactory(EncapsulatorFactory factory) { return g_factory.exchange(factory); }
