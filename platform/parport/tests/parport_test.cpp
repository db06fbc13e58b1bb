// The parallel ports: host calls against a device run by the test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/parport/device.h"
#include "platform/parport/port_calls.h"
#include "platform/parport/retry_pause.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/last_error.h"
#include "platform/win/local_socket.h"
#include "platform/win/process.h"

namespace {

using testing_support::RootTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

par::Handle Open(const char16_t* name) {
  return par::CreateFileW(name, par::kGenericRead | par::kGenericWrite, par::kFileShareRead, nullptr,
                          par::kOpenAlways, par::kFileAttributeNormal | par::kFileFlagSequentialScan, 0);
}

par::LogEntry Request(uint32_t code, Bytes in, bool ok, Bytes out) {
  return par::LogEntry{par::LogEntry::kRequest, static_cast<pid_t>(par::GetCurrentProcessId()), code, in, ok, out};
}

TEST_F(RootTest, ModeRequestsAndDeviceIdReadsAreLoggedByteForByte) {
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  device.SetDeviceId("MFG:Brevant;MDL:X;");
  device.Configure([](par::Device::Settings& s) { s.output_modes.erase(11); });
  const par::Handle h = Open(u"\\\\.\\LPT1");
  ASSERT_NE(h, par::kInvalidHandle);
  device.ClearLog();

  uint8_t mode = 8;
  uint32_t got = 99;
  EXPECT_EQ(par::DeviceIoControl(h, par::kIoctlSetInputMode, &mode, 1, nullptr, 0, &got, nullptr), 1);
  EXPECT_EQ(got, 0u);
  mode = 11;
  EXPECT_EQ(par::DeviceIoControl(h, par::kIoctlSetOutputMode, &mode, 1, nullptr, 0, &got, nullptr), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorNotSupported);
  uint8_t id[10] = {};
  ASSERT_EQ(par::DeviceIoControl(h, par::kIoctlQueryDeviceId, nullptr, 0, id, sizeof id, &got, nullptr), 1);
  EXPECT_EQ(got, 10u);
  uint8_t modes[8];
  ASSERT_EQ(par::DeviceIoControl(h, par::kIoctlGetCurrentModes, nullptr, 0, modes, 8, &got, nullptr), 1);
  uint8_t caps[4];
  ASSERT_EQ(par::DeviceIoControl(h, par::kIoctlGetCapabilities, nullptr, 0, caps, 4, &got, nullptr), 1);
  uint8_t address = 'M';
  ASSERT_EQ(par::DeviceIoControl(h, par::kIoctlSetEcpAddress, &address, 1, nullptr, 0, &got, nullptr), 1);
  ASSERT_EQ(par::DeviceIoControl(h, par::kIoctlPing, nullptr, 0, nullptr, 0, &got, nullptr), 1);

  const std::vector<par::LogEntry> expected{
      Request(0x1600C8, {8}, true, {}),
      Request(0x1600CC, {11}, false, {}),
      Request(0x16000C, {}, true, {0x00, 0x14, 'M', 'F', 'G', ':', 'B', 'r', 'e', 'v'}),
      Request(0x1600D8, {}, true, {8, 0, 0, 0, 2, 0, 0, 0}),
      Request(0x1600D4, {}, true, {0x05, 0x03, 0, 0}),
      Request(0x1600D0, {'M'}, true, {}),
      Request(0x1600E0, {}, true, {}),
  };
  EXPECT_EQ(device.Log(), expected);
  EXPECT_EQ(device.settings().input_mode, 8);
  EXPECT_EQ(device.settings().output_mode, 2);  // the refused mode changed nothing
  EXPECT_EQ(device.EcpAddresses(), Bytes{'M'});
  EXPECT_EQ(device.pings(), 1u);
  EXPECT_EQ(par::CloseHandle(h), 1);
}

TEST_F(RootTest, BadRequestsAndHandlesChangeNothing) {
  par::Device device("LPT2");
  const par::Handle h = Open(u"\\\\.\\lpt2");
  ASSERT_NE(h, par::kInvalidHandle);
  device.ClearLog();
  uint8_t two[2] = {6, 6};
  uint8_t out[8];
  uint32_t got = 0;
  struct Case {
    uint32_t code;
    const void* in;
    uint32_t in_size;
    void* out;
    uint32_t out_size;
    bool reaches_device;
  } cases[] = {
      {par::kIoctlSetInputMode, two, 2, nullptr, 0, true},     // two bytes for one
      {par::kIoctlGetCapabilities, nullptr, 0, out, 2, true},  // no room for the mask
      {par::kIoctlGetCurrentModes, two, 1, out, 8, true},
      {0x160000, nullptr, 0, nullptr, 0, true},                // unknown code
      {par::kIoctlSetInputMode, nullptr, 1, nullptr, 0, false},  // a null buffer with a length
      {par::kIoctlQueryDeviceId, nullptr, 0, nullptr, 16, false},
  };
  for (const auto& c : cases) {
    win::SetLastError(0);
    EXPECT_EQ(par::DeviceIoControl(h, c.code, c.in, c.in_size, c.out, c.out_size, &got, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter) << std::hex << c.code;
  }
  EXPECT_EQ(device.Log().size(), 4u);
  EXPECT_EQ(device.settings().input_mode, 4);
  EXPECT_EQ(device.settings().output_mode, 2);

  for (par::Handle bad : {par::Handle(0), h + 4, par::Handle(12345)}) {
    uint32_t n = 0;
    EXPECT_EQ(par::WriteFile(bad, "x", 1, &n, nullptr), 0);
    EXPECT_EQ(win::GetLastError(), win::kErrorInvalidHandle);
  }
  EXPECT_EQ(par::CloseHandle(h), 1);
  EXPECT_EQ(par::CloseHandle(h), 0);  // a closed value reaches nothing
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidHandle);
  EXPECT_TRUE(device.HostBytes().empty());
}

TEST_F(RootTest, AStalledDeviceFailsAWriteAtItsTimeOutWithTheCountTaken) {
  par::Device device("LPT1");
  const par::Handle h = Open(u"\\\\.\\LPT1");
  ASSERT_NE(h, par::kInvalidHandle);
  par::CommTimeouts t;
  ASSERT_EQ(par::GetCommTimeouts(h, &t), 1);
  t.WriteTotalTimeoutConstant = 45000;
  ASSERT_EQ(par::SetCommTimeouts(h, &t), 1);
  win::ManualClock clock;
  for (int64_t limit : {int64_t(0), int64_t(3)}) {  // stopped; then takes three bytes and stops
    SCOPED_TRACE(limit);
    par::Device::Script script;
    script.take_limit = limit;
    device.SetScript(script);
    std::atomic<bool> done{false};
    int result = -1;
    uint32_t written = 99, error = 0;
    std::thread writer([&] {
      result = par::WriteFile(h, "abcdefgh", 8, &written, nullptr);
      error = win::GetLastError();
      done = true;
    });
    std::this_thread::sleep_for(50ms);
    clock.Advance(44000);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(done) << "ended before its time-out";
    clock.Advance(2000);
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, win::kErrorPrinterTimeout);
    EXPECT_EQ(written, static_cast<uint32_t>(limit));
    // The clock's jump can pass the bound while the write's last request is
    // still on its way; an empty write takes its answer before the script
    // changes, or the device would answer it by the next script.
    uint32_t none = 99;
    EXPECT_EQ(par::WriteFile(h, "", 0, &none, nullptr), 1);
    EXPECT_EQ(none, 0u);
  }
  EXPECT_EQ(device.HostBytes(), (Bytes{'a', 'b', 'c'}));
  device.SetScript({});
  uint32_t written = 0;
  EXPECT_EQ(par::WriteFile(h, "ij", 2, &written, nullptr), 1);
  EXPECT_EQ(written, 2u);
  // A write the device ends after part of it: answered at once, as done or
  // as the scripted failure, with the count taken; the next write is whole.
  for (uint32_t error : {0u, uint32_t(win::kErrorPrinterTimeout)}) {
    SCOPED_TRACE(error);
    par::Device::Script part;
    part.short_writes = 1;
    part.short_write = 3;
    part.short_write_error = error;
    device.SetScript(part);
    written = 99;
    win::SetLastError(0);
    EXPECT_EQ(par::WriteFile(h, "klmnop", 6, &written, nullptr), error ? 0 : 1);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(win::GetLastError(), error);
    EXPECT_EQ(par::WriteFile(h, "qr", 2, &written, nullptr), 1);
    EXPECT_EQ(written, 2u);
  }
  EXPECT_EQ(device.HostBytes(), (Bytes{'a', 'b', 'c', 'i', 'j', 'k', 'l', 'm', 'q', 'r', 'k', 'l', 'm', 'q', 'r'}));
  par::CloseHandle(h);
}

// The pauses of a write the device does not take, or a read that finds
// nothing: 1 ms, doubling up to 16 ms, never past what is left of the
// wait (yet 1 ms at least), and 1 ms again once a round moved bytes.
TEST(RetryPause, DoublesFromOneToSixteenMillisecondsWithinTheWaitsBound) {
  par::RetryPause pause;
  std::vector<int64_t> pauses;
  for (int k = 0; k < 7; ++k) pauses.push_back(pause.Next(1000).count());
  EXPECT_EQ(pauses, (std::vector<int64_t>{1, 2, 4, 8, 16, 16, 16}));
  EXPECT_EQ(pause.Next(16).count(), 16);
  EXPECT_EQ(pause.Next(15).count(), 15);
  EXPECT_EQ(pause.Next(1).count(), 1);
  EXPECT_EQ(pause.Next(0).count(), 1) << "a wait at its bound still yields";
  pause.Restart();
  EXPECT_EQ(pause.Next(1000).count(), 1);
  EXPECT_EQ(pause.Next(1000).count(), 2);
}

TEST_F(RootTest, ReverseBytesGoToWhicheverHandleReadsFirst) {
  par::Device device("LPT1");
  std::vector<uint8_t> seen;
  par::Device::Printer printer;
  printer.host_bytes = [&](std::span<const uint8_t> b) { seen.insert(seen.end(), b.begin(), b.end()); };
  device.SetPrinter(printer);
  const par::Handle a = Open(u"\\\\.\\CVK41");  // the same device as LPT1
  const par::Handle b = Open(u"\\\\.\\LPT1");
  ASSERT_NE(a, par::kInvalidHandle);
  ASSERT_NE(b, par::kInvalidHandle);
  EXPECT_EQ(device.open_handles(), 2);
  uint32_t n = 0;
  ASSERT_EQ(par::WriteFile(a, "12", 2, &n, nullptr), 1);
  ASSERT_EQ(par::WriteFile(b, "34", 2, &n, nullptr), 1);
  EXPECT_EQ(device.HostBytes(), (Bytes{'1', '2', '3', '4'}));

  char buffer[8] = {};
  ASSERT_EQ(par::ReadFile(b, buffer, sizeof buffer, &n, nullptr), 1);
  EXPECT_EQ(n, 0u);  // nothing waiting: answered at once
  const uint8_t reply[] = {0x80, 0x00, 0x01};
  device.PutReverse(reply);
  ASSERT_EQ(par::ReadFile(b, buffer, 2, &n, nullptr), 1);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(par::ReadFile(a, buffer + 2, 8, &n, nullptr), 1);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(Bytes(buffer, buffer + 3), Bytes(reply, reply + 3));

  par::Device::Script failing;
  failing.fail_reads = true;
  device.SetScript(failing);
  EXPECT_EQ(par::ReadFile(a, buffer, 8, &n, nullptr), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorGenFailure);
  par::CloseHandle(a);
  par::CloseHandle(b);
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       device.open_handles() > 0 && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(2ms);
  EXPECT_EQ(device.open_handles(), 0);
  EXPECT_EQ(seen, (Bytes{'1', '2', '3', '4'}));
}

TEST_F(RootTest, OtherPortsKeepTheirCommSettingsAndNamesWithoutADeviceFail) {
  par::Device com("NONSPOOLED_COM1");
  const par::Handle h = Open(u"\\\\.\\NONSPOOLED_COM1");
  ASSERT_NE(h, par::kInvalidHandle);
  par::Dcb dcb;
  ASSERT_EQ(par::GetCommState(h, &dcb), 1);
  ASSERT_EQ(par::BuildCommDCBW(u"19200,e,7,2,x", &dcb), 1);
  ASSERT_EQ(par::SetCommState(h, &dcb), 1);
  par::Dcb back;
  ASSERT_EQ(par::GetCommState(h, &back), 1);
  EXPECT_EQ(back.BaudRate, 19200u);
  EXPECT_EQ(back.Parity, 2);
  EXPECT_EQ(back.ByteSize, 7);
  EXPECT_EQ(back.StopBits, 2);
  EXPECT_EQ(back.fOutX, 1);
  for (const char16_t* bad : {u"", u"fast", u"9600,q", u"9600,n,9", u"9600,n,8,3"}) {
    par::Dcb unchanged = back;
    EXPECT_EQ(par::BuildCommDCBW(bad, &unchanged), 0);
    EXPECT_EQ(unchanged.BaudRate, 19200u);
  }
  uint32_t errors = 7;
  EXPECT_EQ(par::ClearCommError(h, &errors, nullptr), 1);
  EXPECT_EQ(errors, 0u);
  par::CloseHandle(h);

  for (const char16_t* name : {u"\\\\.\\NONSPOOLED_FILE", u"\\\\.\\LPT4", u"\\\\.\\LPT2", u"LPT1", u"\\\\.\\..\\x"}) {
    EXPECT_EQ(Open(name), par::kInvalidHandle);
    EXPECT_EQ(win::GetLastError(), win::kErrorFileNotFound);
  }
}

// A device that stops answering (its process stopped) is still there: a
// write fails at its time-out and no sooner, a request behind it fails at
// once, and nothing is lost or sent twice once the device goes on. Only a
// device whose connection ends is gone.
TEST_F(RootTest, ADeviceThatStopsAnsweringIsThereUntilItsConnectionEnds) {
  auto device = std::make_unique<par::Device>("LPT3");
  const par::Handle h = Open(u"\\\\.\\LPT3");
  ASSERT_NE(h, par::kInvalidHandle);
  par::CommTimeouts t;
  t.WriteTotalTimeoutConstant = 45000;
  ASSERT_EQ(par::SetCommTimeouts(h, &t), 1);
  uint32_t n = 0;
  ASSERT_EQ(par::WriteFile(h, "ab", 2, &n, nullptr), 1);
  device->Pause(true);
  win::ManualClock clock;
  std::atomic<bool> done{false};
  int result = -1;
  uint32_t written = 99, error = 0;
  std::thread writer([&] {
    result = par::WriteFile(h, "cdefgh", 6, &written, nullptr);
    error = win::GetLastError();
    done = true;
  });
  std::this_thread::sleep_for(50ms);
  clock.Advance(44000);
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(done) << "ended before its time-out";
  clock.Advance(2000);
  writer.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(error, win::kErrorPrinterTimeout);
  EXPECT_EQ(written, 0u);
  // Still busy with the write: a request behind it is not answered.
  EXPECT_EQ(par::DeviceIoControl(h, par::kIoctlPing, nullptr, 0, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorSemTimeout);
  char buffer[4];
  EXPECT_EQ(par::ReadFile(h, buffer, sizeof buffer, &n, nullptr), 1);
  EXPECT_EQ(n, 0u) << "nothing has come back";

  // It goes on and takes the write it was given: the caller's same bytes
  // count as written, and none reaches it twice.
  device->Pause(false);
  written = 0;
  ASSERT_EQ(par::WriteFile(h, "cdefghij", 8, &written, nullptr), 1);
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(device->HostBytes(), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
  EXPECT_EQ(par::DeviceIoControl(h, par::kIoctlPing, nullptr, 0, nullptr, 0, nullptr, nullptr), 1);

  // Its process ends: every call fails at once, without waiting.
  device.reset();
  EXPECT_EQ(par::WriteFile(h, "k", 1, &written, nullptr), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorGenFailure);
  EXPECT_EQ(par::DeviceIoControl(h, par::kIoctlPing, nullptr, 0, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(win::GetLastError(), win::kErrorGenFailure);
  par::CloseHandle(h);
}

// A host that sends part of a request and stops a while (its process
// stopped) holds up no other handle, and is answered once the rest comes.
TEST_F(RootTest, AHostThatStopsInTheMiddleOfARequestHoldsNobodyUp) {
  par::Device device("LPT2");
  const int raw = win::ConnectLocal(par::DeviceSocketPath("LPT2"));
  ASSERT_GE(raw, 0);
  const Bytes ping{5, 0, 0, 0, 0xE0, 0, 0x16, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // control 0x1600E0, nothing in or out
  ASSERT_TRUE(win::SendAll(raw, ping.data(), 7));
  const par::Handle h = Open(u"\\\\.\\LPT2");
  ASSERT_NE(h, par::kInvalidHandle);
  uint32_t n = 0;
  EXPECT_EQ(par::WriteFile(h, "xy", 2, &n, nullptr), 1);
  EXPECT_EQ(device.HostBytes(), (Bytes{'x', 'y'}));
  EXPECT_EQ(device.pings(), 0u);
  ASSERT_TRUE(win::SendAll(raw, ping.data() + 7, ping.size() - 7));
  uint8_t answer[16];
  ASSERT_TRUE(win::ReadAll(raw, answer, sizeof answer, win::Deadline::RealTime(5000)));
  EXPECT_EQ(answer[0], 1) << "answered";
  EXPECT_EQ(device.pings(), 1u);
  ::close(raw);
  par::CloseHandle(h);
}

struct Held {
  par::Handle handle = 0;
  uint32_t pid = 0;
};

Held AwaitHeld(const fs::path& out) {
  Held held;
  for (int i = 0; i < 2500 && !fs::exists(out); ++i) std::this_thread::sleep_for(2ms);
  std::ifstream(out) >> held.handle >> held.pid;
  return held;
}

TEST_F(RootTest, AHandleIsDuplicatedOnlyFromALiveProcessThatHoldsIt) {
  par::Device device("LPT1");
  const fs::path out = root() / "held";
  std::unique_ptr<win::Process> holder;
  ASSERT_EQ(win::Process::Start(testing_support::TestBinDir() / "parport_helper",
                                {"parport_helper", "hold", "LPT1", out.string()}, &holder),
            win::Status::Ok);
  const Held held = AwaitHeld(out);
  ASSERT_NE(held.handle, 0u);
  EXPECT_EQ(held.pid, static_cast<uint32_t>(holder->pid()));

  const par::Handle process = par::OpenProcess(par::kProcessDupHandle, 0, held.pid);
  ASSERT_NE(process, 0u);
  par::Handle copy = 0;
  // A value the process never had.
  EXPECT_EQ(par::DuplicateHandle(process, held.handle + 4, par::GetCurrentProcess(), &copy, 0, 1,
                                 par::kDuplicateSameAccess),
            0);
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidHandle);
  ASSERT_EQ(par::DuplicateHandle(process, held.handle, par::GetCurrentProcess(), &copy, 0, 1,
                                 par::kDuplicateSameAccess),
            1);
  uint32_t n = 0;
  ASSERT_EQ(par::WriteFile(copy, "dup", 3, &n, nullptr), 1);
  EXPECT_EQ(device.HostBytes(), (Bytes{'d', 'u', 'p'}));
  EXPECT_EQ(device.open_handles(), 2);
  par::CloseHandle(copy);

  holder->Kill();
  holder->Wait(10000);
  EXPECT_EQ(par::DuplicateHandle(process, held.handle, par::GetCurrentProcess(), &copy, 0, 1,
                                 par::kDuplicateSameAccess),
            0);
  EXPECT_EQ(par::OpenProcess(par::kProcessDupHandle, 0, held.pid), 0u);
  EXPECT_EQ(win::GetLastError(), win::kErrorInvalidParameter);
  par::CloseHandle(process);
}

}  // namespace
