// The halftone binding: loading the library by name, the callback table it
// hands over, and the engine's callbacks.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "comsvc/cs_module.h"
#include "comsvc/testing/os_version_switch.h"
#include "engine/ht_module.h"
#include "engine/tests/render_fixture.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/root.h"

namespace {

using rendertest::RenderTest;

class HTModuleMissing : public testing_support::RootTest {};

TEST_F(HTModuleMissing, EveryCallFailsWithoutTheLibrary) {
  std::error_code ec;
  std::filesystem::remove(win::DriversDir() / "libdotscrn.so", ec);
  std::filesystem::remove(win::DriversDir() / "dotscrn.res", ec);
  HTModule ht;
  EXPECT_EQ(ht.state(), HTModule::kFailed);
  THTConfiguration config{};
  uint32_t bytes = 0;
  EXPECT_EQ(ht.StartJob(nullptr), -1400);
  EXPECT_EQ(ht.StartPage(nullptr), -1400);
  EXPECT_EQ(ht.SetConfiguration(&config, nullptr), -1400);
  EXPECT_EQ(ht.HalfToneBand(4, nullptr), -1400);
  EXPECT_EQ(ht.SkipWhiteSpace(4, nullptr), -1400);
  EXPECT_EQ(ht.EndPage(nullptr), -1400);
  EXPECT_EQ(ht.EndJob(nullptr), -1400);
  EXPECT_EQ(ht.MemoryReq(&bytes, &config, nullptr), -1400);
  EXPECT_EQ(ht.SetCallbackTable(&HTModule::EngineCallbacks(), nullptr), -1400);
}

TEST_F(HTModuleMissing, TheLibraryStaysMappedAfterItsLastUse) {
  namespace fs = std::filesystem;
  const fs::path lib = win::DriversDir() / "libdotscrn.so";
  fs::remove(lib);
  fs::copy_file(testing_support::TestBinDir() / "libprncore_fake_dotscrn.so", lib);
  { HTModule ht; }
  void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr);
  if (handle) ::dlclose(handle);
}

// Windows 3.1 and NT load the halftoning library itself; Windows 95 and a
// system the common services do not know go through the bridge, which this
// installation lacks.
TEST_F(HTModuleMissing, TheSystemChoosesTheLibraryOrItsBridge) {
  namespace fs = std::filesystem;
  const fs::path lib = win::DriversDir() / "libdotscrn.so";
  fs::remove(lib);
  fs::copy_file(testing_support::TestBinDir() / "libprncore_fake_dotscrn.so", lib);
  const struct {
    int32_t answer;
    HTModule::State state;
  } kCases[] = {{1, HTModule::kReady}, {3, HTModule::kReady}, {2, HTModule::kFailed}, {9, HTModule::kFailed}};
  for (const auto& c : kCases) {
    CSSetOSVersionForTest(c.answer);
    {
      HTModule ht;
      EXPECT_EQ(ht.state(), c.state) << c.answer;
    }
    CSSetOSVersionForTest(0);
  }
}

// Windows 95 goes through the bridge: the bridge gets a world of its own
// made from the library's, and the callback table before the library.
TEST_F(HTModuleMissing, TheBridgeHasItsWorldAndTheCallbackTableFirst) {
  namespace fs = std::filesystem;
  const fs::path lib = win::DriversDir() / "libhtbridge.so";
  fs::remove(lib);
  fs::copy_file(testing_support::TestBinDir() / "libprncore_fake_dotscrn.so", lib);
  CSModule bridge = nullptr;
  ASSERT_EQ(CSLoadLibrary(u"HTBRIDGE.DLL", &bridge), 0);
  void (*reset)() = nullptr;
  void (*answer)(const char*, int32_t) = nullptr;
  const char* (*log)() = nullptr;
  ASSERT_EQ(CSGetProcAddress(bridge, "FakeHTReset", reinterpret_cast<void**>(&reset)), 0);
  ASSERT_EQ(CSGetProcAddress(bridge, "FakeHTAnswer", reinterpret_cast<void**>(&answer)), 0);
  ASSERT_EQ(CSGetProcAddress(bridge, "FakeHTLog", reinterpret_cast<void**>(&log)), 0);
  CSSetOSVersionForTest(2);
  reset();
  {
    HTModule ht;
    EXPECT_EQ(ht.state(), HTModule::kReady);
    EXPECT_EQ(ht.StartJob(nullptr), 0);
  }
  EXPECT_EQ(std::string(log()), "InitWorld;BridgeInit;BridgeSetHTCB;SetHTCB;StartJob;DeinitWorld;BridgeDeinit;");
  // A table the bridge refuses never reaches the library; both worlds go.
  reset();
  answer("TKSetHTCB", -1400);
  {
    HTModule ht;
    EXPECT_EQ(ht.state(), HTModule::kFailed);
  }
  EXPECT_EQ(std::string(log()), "InitWorld;BridgeInit;BridgeSetHTCB;DeinitWorld;BridgeDeinit;");
  CSSetOSVersionForTest(0);
  CSFreeLibrary(bridge);
}

using HTModuleTest = RenderTest;

TEST_F(HTModuleTest, HandsTheEngineTableOverAndForwardsCalls) {
  {
    HTModule ht;
    ASSERT_EQ(ht.state(), HTModule::kReady);
    EXPECT_EQ(ht.StartJob(nullptr), 0);
    EXPECT_EQ(ht.SkipWhiteSpace(7, nullptr), 0);
    EXPECT_EQ(ht.EndJob(nullptr), 0);
  }
  EXPECT_EQ(std::string(fake.Log()), "InitWorld;SetHTCB;StartJob;Skip(7);EndJob;DeinitWorld;");
  const HTCBTABLE& t = HTModule::EngineCallbacks();
  EXPECT_EQ(t.SendRasterMayYield(nullptr), 0);
  EXPECT_EQ(t.GetInputRaster32(nullptr, nullptr), -5);
  EXPECT_EQ(t.SaveData(nullptr, 0, nullptr), -5);
  EXPECT_EQ(t.RestoreData(nullptr, 0, nullptr), -5);
}

// A library that refuses the callback table would never call back: the
// binding is not ready then.
TEST_F(HTModuleTest, ARefusedCallbackTableLeavesTheBindingNotReady) {
  fake.Answer("HTSetHTCB", -1400);
  HTModule ht;
  EXPECT_EQ(ht.state(), HTModule::kFailed);
  EXPECT_EQ(ht.StartJob(nullptr), -1400);
}

TEST_F(HTModuleTest, PaletteEntriesMoveUpOneByte) {
  rendertest::RowRecorder enc(&log);
  int32_t status = -1;
  VPRenderer renderer(&job, &enc, &status);
  ASSERT_EQ(status, 0);
  page.palette[5] = 0xAA332211;
  ASSERT_EQ(renderer.StartPage(&job, &page, 1, 1, 0, 600, 600), 0);
  const HTCBTABLE& t = HTModule::EngineCallbacks();
  EXPECT_EQ(t.GetIndexColor(5, &renderer), 0x33221100u);
  EXPECT_EQ(t.GetIndexColor(256, &renderer), 0u);
  EXPECT_EQ(renderer.EndPage(&job), 0);
}

}  // namespace
