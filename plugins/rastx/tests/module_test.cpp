/*
 * Loads the library by name, fetches the capability entry through the loader and checks that each
 * of the six pointers it fills in is the address the loader gives for the same exported name.
 */
#include <gtest/gtest.h>

#include "comsvc/cs_module.h"
#include "platform/testing/root_fixture.h"
#include "plugins/rastx/rastx.h"

namespace {

using testing_support::RootTest;

TEST_F(RootTest, LoadedByNameItHandsOutItsOwnEntries) {
  CSModule module = nullptr;
  ASSERT_EQ(CSLoadLibrary(u"RASTX.DLL", &module), 0);
  void* get = nullptr;
  ASSERT_EQ(CSGetProcAddress(module, kRPGetCapabilitiesEntry, &get), 0);
  RPCAPS caps{};
  EXPECT_EQ(reinterpret_cast<RPGetCapabilitiesFn>(get)(&caps), &caps);
  // A new entry in the record needs its exported name added here.
  const std::pair<const char*, void*> entries[] = {
      {"RPRealizeBrush", reinterpret_cast<void*>(caps.realizeBrush)}, {"RPPixel", reinterpret_cast<void*>(caps.pixel)},
      {"RPDrawLine", reinterpret_cast<void*>(caps.line)},           {"RPFillScanRows", reinterpret_cast<void*>(caps.scanRows)},
      {"RPBitBlt", reinterpret_cast<void*>(caps.blit)},             {"RPStretchDIBits", reinterpret_cast<void*>(caps.stretch)},
  };
  for (const auto& [name, address] : entries) {
    void* entry = nullptr;
    EXPECT_EQ(CSGetProcAddress(module, name, &entry), 0) << name;
    EXPECT_EQ(entry, address) << name;
  }
  // Only the lookup of this name is checked; the function does nothing when called.
  void* stub = nullptr;
  EXPECT_EQ(CSGetProcAddress(module, "MODULE", &stub), 0);
  EXPECT_EQ(CSFreeLibrary(module), 0);
}

}  // namespace
