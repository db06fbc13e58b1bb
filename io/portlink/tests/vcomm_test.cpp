// The VCOMM port interface: serial and other ports, by-name calls, the
// per-handle last error, and PORTLINK loaded by name.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "io/portlink/vcomm_exports.h"
#include "platform/parport/device.h"
#include "platform/parport/port_calls.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/ini_file.h"
#include "platform/win/last_error.h"
#include "platform/win/module.h"

namespace {

using testing_support::RootTest;
using namespace std::chrono_literals;

// The [ports] entry is looked up under the name as passed, so its key needs the colon of COM1:,
// while the device behind it is NONSPOOLED_COM1. The 1 for bidirectional has no effect, since the
// serial branch of the open doesn't read it.
TEST_F(RootTest, ASerialPortTakesItsWinIniSettingsWhateverTheBidirectionalValue) {
  const auto win_ini = win::ProfilePath(u"WIN.INI");
  ASSERT_EQ(win::ProfileSet(win_ini, u"ports", u"COM1:", u"19200,e,7,1"), win::Status::Ok);
  ASSERT_EQ(win::ProfileSet(win_ini, u"windows", u"TransmissionRetryTimeout", u"90"), win::Status::Ok);
  par::Device com("NONSPOOLED_COM1");
  const uint32_t h = VCOMM_OpenCommW(u"COM1:", 1);
  ASSERT_NE(h, 0u);
  par::Dcb dcb;
  ASSERT_EQ(par::GetCommState(h, &dcb), 1);
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.Parity, 2);
  EXPECT_EQ(dcb.ByteSize, 7);
  par::CommTimeouts t;
  ASSERT_EQ(par::GetCommTimeouts(h, &t), 1);
  // 90 seconds from TransmissionRetryTimeout, times 1000.
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 90000u);
  EXPECT_TRUE(com.Log().size() == 1);  // the open only: no mode requests, no table
  EXPECT_EQ(VCOMM_GetLastError(h), 0u);  // no record for other ports
  EXPECT_EQ(VCOMM_CloseComm(h), 1);

  // FILE: is neither a parallel nor a serial port, so this open ends at CreateFileW, whose invalid
  // handle becomes 0.
  EXPECT_EQ(VCOMM_OpenCommW(u"FILE:", 0), 0u);  // \\.\NONSPOOLED_FILE has no device
  EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
}

// The [ports] value counts up to its 40th character: a flow-control letter
// there is taken, one character further it is not.
TEST_F(RootTest, SerialSettingsAreReadUpToFortyCharacters) {
  const auto win_ini = win::ProfilePath(u"WIN.INI");
  par::Device com("NONSPOOLED_COM1");
  for (const size_t length : {40u, 41u}) {
    SCOPED_TRACE(length);
    std::u16string value = u"19200,e,7,1,";
    // The prefix has 12 characters. Length 40 adds 27 spaces and makes the x character 40; length
    // 41 adds 28 spaces, and the x is what the cut to 40 characters drops.
    value += std::u16string(length - value.size() - 1, u' ') + u"x";
    ASSERT_EQ(win::ProfileSet(win_ini, u"ports", u"COM1:", value), win::Status::Ok);
    const uint32_t h = VCOMM_OpenCommW(u"COM1:", 0);
    ASSERT_NE(h, 0u);
    par::Dcb dcb;
    ASSERT_EQ(par::GetCommState(h, &dcb), 1);
    // The rate stands at the front of the value and survives the cut in both rounds; fOutX shows
    // whether the x was still there.
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.fOutX, length == 40 ? 1 : 0);
    EXPECT_EQ(VCOMM_CloseComm(h), 1);
  }
}

TEST_F(RootTest, CloseRefusesNullAndMinusOne) {
  for (uint32_t h : {0u, 0xFFFFFFFFu}) {
    // Cleared so that the error checked below must come from this round's close.
    win::SetLastError(0);
    EXPECT_EQ(VCOMM_CloseComm(h), 0);
    EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
  }
  uint32_t n = 0;
  // The missing count pointer is refused before the handle is used, so 0x100 need not be an open
  // handle.
  EXPECT_EQ(VCOMM_ReadComm(0x100, nullptr, 0, nullptr), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
  EXPECT_EQ(VCOMM_WriteComm(0x100, "x", 1, nullptr), 0);
  // With a count pointer the call gets as far as ReadFile, and the error from there has to outlast
  // the record update and the tracing after it.
  EXPECT_EQ(VCOMM_ReadComm(0x12345, nullptr, 0, &n), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidHandle);
}

TEST_F(RootTest, TheFirstFailuresErrorIsKeptForTheHandle) {
  const auto win_ini = win::ProfilePath(u"WIN.INI");
  // Has to be written before the open, which turns it into the handle's write timeout: 5 becomes
  // 5000 ms.
  ASSERT_EQ(win::ProfileSet(win_ini, u"windows", u"TransmissionRetryTimeout", u"5"), win::Status::Ok);
  par::Device device("LPT1");
  const uint32_t h = VCOMM_OpenCommA("LPT1", 1);
  ASSERT_NE(h, 0u);
  par::Device::Script stalled;
  // The device takes two of the six bytes and then stalls, so the write has to end by its timeout.
  stalled.take_limit = 2;
  device.SetScript(stalled);
  win::ManualClock clock;
  std::atomic<bool> done{false};
  // The write blocks this thread, so another one moves the clock. At 500 ms a step, the 5000 ms
  // limit is reached after about ten steps.
  std::thread advance([&] {
    while (!done) clock.Advance(500), std::this_thread::sleep_for(2ms);
  });
  uint32_t written = 0;
  // EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
  // terminates the process.
  EXPECT_EQ(VCOMM_WriteComm(h, "abcdef", 6, &written), 0);
  done = true;
  advance.join();
  // A failed write still reports the bytes that went out before the timeout.
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(win::GetLastError(), win::kErrorPrinterTimeout);
  device.SetScript({});
  EXPECT_EQ(VCOMM_WriteComm(h, "gh", 2, &written), 1);
  // The successful write in between doesn't reset the record, because WriteComm stores an error
  // there on failure alone.
  EXPECT_EQ(VCOMM_GetLastError(h), 512u);
  EXPECT_EQ(VCOMM_GetLastError(0), 0u);
  VCOMM_CloseComm(h);
}

TEST_F(RootTest, ARefusedDeviceIdGivesOneWithCountZeroAndAZeroedBuffer) {
  par::Device device("LPT1");
  par::Device::Script refusing;
  refusing.refused_codes = {0x16000C};
  device.SetScript(refusing);
  uint8_t id[256];
  std::memset(id, 0xCC, sizeof id);
  uint32_t count = 77;
  // The result says that the port was opened, not that the device gave an id; a refusal shows in
  // the count.
  EXPECT_EQ(VCOMM_GetDeviceIdW(u"LPT1", id, sizeof id - 1, &count), 1);
  EXPECT_EQ(count, 0u);
  for (size_t i = 0; i < sizeof id - 1; ++i) ASSERT_EQ(id[i], 0);
  EXPECT_EQ(id[255], 0xCC);  // the byte past the length is the caller's

  device.SetScript({});
  device.SetDeviceId("MFG:Brevant;MDL:X;");
  EXPECT_EQ(VCOMM_GetDeviceIdA("LPT1", id, sizeof id - 1, &count), 1);
  // 18 characters of text and the two bytes before them, which the next check skips with id + 2.
  EXPECT_EQ(count, 20u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(id + 2)), "MFG:Brevant;MDL:X;");
  // The open fails, so the callback that would clear the buffer and the count doesn't run.
  EXPECT_EQ(VCOMM_GetDeviceIdW(u"LPT2", id, sizeof id - 1, &count), 0);  // no device: not opened

  // The by-name calls open and close within the call.
  uint32_t n = 0;
  EXPECT_EQ(VCOMM_WriteCommandCommA("LPT1", "hi", 2, &n), 1);
  const uint8_t reply[] = {1, 2, 3};
  device.PutReverse(reply);
  uint8_t got[8];
  // Eight bytes are asked for and three are there: a short read counts as success.
  EXPECT_EQ(VCOMM_ReadCommandA("LPT1", got, sizeof got, &n), 1);
  EXPECT_EQ(n, 3u);
  uint32_t caps = 0;
  EXPECT_EQ(VCOMM_GetPrinterDataA("LPT1", 0x1600D4, nullptr, 0, &caps, 4, &n), 1);
  EXPECT_EQ(caps, 0x305u);
  EXPECT_EQ(VCOMM_GetPrinterDataFromPortW(0, 0x1600D4, nullptr, 0, &caps, 4, &n), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
  // A close reaches the device after the call returns.
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       device.open_handles() > 0 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(2ms);
  // A by-name call on LPT1 that left its handle open would keep this above 0 until the wait runs
  // out.
  EXPECT_EQ(device.open_handles(), 0);
}

TEST(PortType, ByTheFirstThreeLetters) {
  EXPECT_EQ(VCOMM_GetPortTypeW(u"lpt2"), 1);
  EXPECT_EQ(VCOMM_GetPortTypeW(u"com3"), 2);
  EXPECT_EQ(VCOMM_GetPortTypeW(u"NUL"), 4);
  EXPECT_EQ(VCOMM_GetPortTypeA("COM1:"), 2);
  // A null 8-bit name counts as a parallel port, whereas the wide call answers kPortTypeOther for
  // null.
  EXPECT_EQ(VCOMM_GetPortTypeA(nullptr), 1);
}

// The lookup uses the plain names, which the exports have through extern "C". An additional export
// would go unnoticed here.
TEST_F(RootTest, TheLibraryLoadsByNameWithItsTwentyOneExports) {
  win::Module* module = nullptr;
  ASSERT_EQ(win::Module::Load(u"PORTLINK.DLL", &module), win::Status::Ok);
  for (const char* name :
       {"VCOMM_OpenCommW", "VCOMM_OpenCommA", "VCOMM_CloseComm", "VCOMM_ReadComm", "VCOMM_WriteComm",
        "VCOMM_GetLastError", "VCOMM_ClearCommError", "VCOMM_GetPortTypeW", "VCOMM_GetPortTypeA",
        "VCOMM_ReadCommandCommW", "VCOMM_ReadCommandA", "VCOMM_WriteCommandCommW", "VCOMM_WriteCommandCommA",
        "VCOMM_GetDeviceIdW", "VCOMM_GetDeviceIdA", "VCOMM_GetPrinterDataW", "VCOMM_GetPrinterDataA",
        "VCOMM_EscapeCommFunction", "VCOMM_GetPrinterDataFromPortW", "VCOMM_GetPrinterDataFromPortA",
        "VCOMM_InitializeRegistryValues"})
    EXPECT_NE(module->Symbol(name), nullptr) << name;
  win::Module::Free(module);
}

}  // namespace
