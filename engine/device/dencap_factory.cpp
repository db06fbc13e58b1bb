#include "engine/device/dencap_factory.h"

#include <atomic>

namespace {

std::atomic<EncapsulatorFactory> g_factory{nullptr};

}  // namespace

int32_t MakeDeviceEncapsulator(DeviceEncapsulator** out, PrinterCaps* caps, const char16_t* port,
                               const char16_t* printer) {
  *out = nullptr;
  const EncapsulatorFactory factory = g_factory.load(std::memory_order_acquire);
  return factory ? factory(out, caps, port, printer) : 0;
}

EncapsulatorFactory SetEncapsulatorFactory(EncapsulatorFactory factory) { return g_factory.exchange(factory); }
