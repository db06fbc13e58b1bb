#pragma once
// KGRAPH loaded by name and played by the stand-in engine, its stream
// recorded and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/common/devmode.h"
#include "kernel/km_device.h"
#include "kernel/tests/km_stream_reader.h"
#include "platform/kgre/errors.h"
#include "platform/kgre/memory.h"
#include "platform/kgre/player.h"
#include "platform/kgre/spool.h"
#include "platform/testing/root_fixture.h"

namespace kmtest {

// A whole device mode of the driver's defaults (Letter), its sizes made
// small so that bands stay small.
DRIVERDEVMODE SmallDevMode(uint16_t print_mode = 0);

// The stream's groups as short names: doc, page, band, next, suppress,
// brush, error, abandon, and the drawing calls by name.
std::vector<std::string> Tokens(const KmStreamReader& r);
std::string Join(const std::vector<std::string>& tokens);

class PlayerTest : public testing_support::RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A device enabled on the device mode (none: the driver's defaults).
  kgre::PrinterDevice& Enable(const DRIVERDEVMODE* dm, kgre::DeviceSetup setup = {});
  // Enabled, document and page started, first band begun; the stream so
  // far is dropped.
  kgre::PrinterDevice& Banding(const DRIVERDEVMODE* dm = nullptr);
  KmStreamReader Read() const;
  KMDEVICE* Km() const { return static_cast<KMDEVICE*>(device->driver_device()); }

  template <typename Fn>
  Fn Entry(uint32_t index) const {
    return reinterpret_cast<Fn>(driver->Entry(index));
  }

  kgre::RecorderSink sink;
  std::unique_ptr<kgre::PrinterDriver> driver;
  std::unique_ptr<kgre::PrinterDevice> device;
};

}  // namespace kmtest
