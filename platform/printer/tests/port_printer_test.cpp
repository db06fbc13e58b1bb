// The simulated printer behind a parallel port, driven through port handles.
#include "platform/printer/port_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/parport/port_calls.h"
#include "platform/printer/tests/held_pictures.h"
#include "platform/printer/tests/page_stream.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"

namespace {

using namespace stream_bytes;
using namespace std::chrono_literals;
using testing_support::RootTest;

Bytes Page() { return Cat({Move(1), Frame(0, kSweepData), Sweep(7), Frame(0, {}), Move(2), Move(5)}); }
Bytes StatusQuery() { return Command(392, 5, 1, 0, {0x10, 0, 0, 0}); }
Bytes Mlc(uint8_t hsid, uint8_t psid, Bytes payload, uint8_t credit = 0) {
  const size_t n = payload.size() + 6;
  Bytes p(n);
  const uint8_t header[6] = {hsid, psid, uint8_t(n >> 8), uint8_t(n), credit, 0};
  std::copy(std::begin(header), std::end(header), p.begin());
  std::copy(payload.begin(), payload.end(), p.begin() + 6);
  return p;
}

par::Handle Open() {
  return par::CreateFileW(u"\\\\.\\LPT1", par::kGenericRead | par::kGenericWrite, par::kFileShareRead, nullptr,
                          par::kOpenAlways, par::kFileAttributeNormal, 0);
}
void Write(par::Handle h, const Bytes& b) {
  uint32_t n = 0;
  ASSERT_EQ(par::WriteFile(h, b.data(), static_cast<uint32_t>(b.size()), &n, nullptr), 1);
  ASSERT_EQ(n, b.size());
}
// Waits in real time, which a loaded machine may stretch: the printer works
// on the device's thread.
constexpr auto kBound = std::chrono::seconds(30);

// Reads the reverse channel until `count` bytes came or the bound passed.
Bytes Read(par::Handle h, size_t count, std::chrono::milliseconds bound = kBound) {
  Bytes got;
  const auto end = std::chrono::steady_clock::now() + bound;
  while (got.size() < count && std::chrono::steady_clock::now() < end) {
    uint8_t buffer[256];
    uint32_t n = 0;
    if (par::ReadFile(h, buffer, static_cast<uint32_t>(std::min<size_t>(sizeof buffer, count - got.size())), &n,
                      nullptr) != 1)
      break;
    got.insert(got.end(), buffer, buffer + n);
    if (n == 0) std::this_thread::sleep_for(2ms);
  }
  return got;
}
uint32_t Value(const Bytes& framed, size_t at) {
  const size_t p = 4 + at;
  return uint32_t{framed[p]} << 24 | uint32_t{framed[p + 1]} << 16 | uint32_t{framed[p + 2]} << 8 | framed[p + 3];
}
// A handle on a port that another process is starting to serve, once it
// does (at most 10 s).
par::Handle OpenServed(const char16_t* name) {
  par::Handle h = par::kInvalidHandle;
  for (int i = 0; i < 2500 && h == par::kInvalidHandle; ++i) {
    h = par::CreateFileW(name, par::kGenericRead | par::kGenericWrite, par::kFileShareRead, nullptr, par::kOpenAlways,
                         par::kFileAttributeNormal, 0);
    if (h == par::kInvalidHandle) std::this_thread::sleep_for(4ms);
  }
  return h;
}
template <class F>
void WaitFor(F done, std::chrono::milliseconds bound = kBound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
}

class PortPrinterTest : public RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    out_ = std::filesystem::temp_directory_path() / ("port-printer-" + std::to_string(getpid()));
    std::filesystem::create_directories(out_);
  }
  void TearDown() override {
    testing_support::RemoveTree(out_);  // a printer of another process may still write
    RootTest::TearDown();
  }
  std::filesystem::path out_;
  // Switches the port to MLC, as the host's link does, and waits for the
  // printer to follow.
  static void EnterMlc(par::Handle h, printer::PortPrinter& printer) {
    uint8_t address = 'M';
    uint32_t got = 0;
    ASSERT_EQ(par::DeviceIoControl(h, par::kIoctlSetEcpAddress, &address, 1, nullptr, 0, &got, nullptr), 1);
    WaitFor([&] { return printer.in_mlc(); });
  }
};

TEST_F(PortPrinterTest, APlainPortJobPrintsAndAnswersItsStatusQuery) {
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  printer::PortPrinter::Options options;
  options.live.out = out_;
  options.model = "X 1";
  printer::PortPrinter printer(device, options);
  EXPECT_EQ(device.settings().device_id, (Bytes{0, 34, 'M', 'F', 'G', ':', 'B', 'r', 'e', 'v', 'a', 'n', 't', ';',
                                                'C', 'M', 'D', ':', 'S', 'C', 'P', ',', 'M', 'L', 'C', ';', 'M',
                                                'D', 'L', ':', 'X', ' ', '1', ';'}));
  const par::Handle h = Open();
  ASSERT_NE(h, par::kInvalidHandle);
  Write(h, Cat({Page(), StatusQuery()}));
  const Bytes reply = Read(h, 36);
  ASSERT_EQ(reply.size(), 36u);
  EXPECT_EQ(Value(reply, 20), 0x00001000u);
  EXPECT_EQ(Value(reply, 24), 0x01010000u);  // page 1 finished
  Write(h, Page());
  par::CloseHandle(h);
  WaitFor([&] { return printer.jobs_ended() == 1; });
  EXPECT_EQ(printer.jobs_ended(), 1u);
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page1.png"));
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page2.png"));
}

// The port is served while a page's picture is being written: the host's
// next bytes are taken and its status query answered meanwhile.
TEST_F(PortPrinterTest, ThePortAnswersWhileAPageIsBeingWritten) {
  par::Device device("LPT1");
  HeldPictures held;
  printer::PortPrinter::Options options;
  options.live.out = out_;
  options.live.write_page = held.Writer();
  printer::PortPrinter printer(device, options);
  const par::Handle h = Open();
  ASSERT_NE(h, par::kInvalidHandle);
  Write(h, Page());
  ASSERT_TRUE(held.WaitStarted(1));
  Write(h, Cat({Page(), StatusQuery()}));
  const Bytes reply = Read(h, 36);
  ASSERT_EQ(reply.size(), 36u);
  EXPECT_EQ(Value(reply, 24), 0x01020000u);  // page 2 finished
  EXPECT_FALSE(std::filesystem::exists(out_ / "job1-page1.png"));
  held.Release();
  par::CloseHandle(h);
  WaitFor([&] { return printer.jobs_ended() == 1; });
  EXPECT_EQ(printer.jobs_ended(), 1u);
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page1.png"));
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page2.png"));
}

TEST_F(PortPrinterTest, AJobTheHostEndedWhileThePrinterHeldItIsPrintedWholeOnceTheFaultClears) {
  par::Device device("LPT1");
  printer::PortPrinter::Options options;
  options.live.out = out_;
  options.live.planned = {{printer::Fault::PaperOut, 2}};
  printer::PortPrinter printer(device, options);
  const par::Handle h = Open();
  ASSERT_NE(h, par::kInvalidHandle);
  // The printer's buffer takes the whole job; page 2 waits in it for paper.
  Write(h, Cat({Page(), Page(), Page()}));
  par::CloseHandle(h);
  // The close reaches the printer on the device's thread: a job it ended
  // would show within a moment.
  WaitFor([&] { return printer.jobs_ended() != 0; }, 200ms);
  EXPECT_EQ(printer.jobs_ended(), 0u) << "the job waits for paper";
  printer.SetFaults(0);
  WaitFor([&] { return printer.jobs_ended() != 0; });
  EXPECT_EQ(printer.jobs_ended(), 1u);
  const std::vector<std::string> log = printer.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "job 1 ended: 3 pages"), log.end()) << testing::PrintToString(log);
}

// A fault planned for every job comes once in each: each job is held as
// the printer goes to take its second page, and prints whole once the
// fault is cleared.
TEST_F(PortPrinterTest, AFaultOfEveryJobHoldsEachJobOnce) {
  par::Device device("LPT1");
  printer::PortPrinter::Options options;
  options.live.each_job = {{printer::Fault::Busy, 2}};
  printer::PortPrinter printer(device, options);
  for (uint32_t job = 1; job <= 2; ++job) {
    SCOPED_TRACE(job);
    const par::Handle h = Open();
    ASSERT_NE(h, par::kInvalidHandle);
    Write(h, Cat({Page(), Page()}));
    par::CloseHandle(h);
    WaitFor([&] { return printer.faults() != 0; });
    EXPECT_EQ(printer.faults(), printer::Bit(printer::Fault::Busy));
    EXPECT_EQ(printer.jobs_ended(), job - 1) << "the job waits";
    printer.SetFaults(0);
    WaitFor([&] { return printer.jobs_ended() == job; });
    EXPECT_EQ(printer.jobs_ended(), job);
  }
  const std::vector<std::string> log = printer.log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "busy at page 2"), 2) << testing::PrintToString(log);
  EXPECT_NE(std::find(log.begin(), log.end(), "job 2 ended: 2 pages"), log.end()) << testing::PrintToString(log);
}

// A host that leaves while the printer holds its job (cancelled, killed)
// ends that job where it left it, a frame cut short or not: the next host's
// bytes, sent once the fault clears, are a job of their own and print
// whole.
TEST_F(PortPrinterTest, TheJobAfterOneWhoseHostLeftWhileThePrinterHeldItPrintsWhole) {
  Bytes cut = Frame(0, Bytes(64, 0x80));
  cut.resize(cut.size() / 2);
  for (const bool cut_short : {true, false}) {
    SCOPED_TRACE(cut_short ? "a frame cut short" : "whole frames");
    par::Device device("LPT1");
    printer::PortPrinter::Options options;
    options.live.planned = {{printer::Fault::PaperJam, 1}};
    printer::PortPrinter printer(device, options);
    par::Handle h = Open();
    ASSERT_NE(h, par::kInvalidHandle);
    Write(h, cut_short ? Cat({Page(), cut}) : Page());
    par::CloseHandle(h);
    WaitFor([&] { return device.open_handles() == 0; });
    h = Open();
    ASSERT_NE(h, par::kInvalidHandle);
    // The port takes nothing while the jam lasts.
    std::thread next([&] { Write(h, Page()); });
    std::this_thread::sleep_for(50ms);
    printer.SetFaults(0);
    next.join();
    par::CloseHandle(h);
    WaitFor([&] { return printer.jobs_ended() == 2; });
    EXPECT_EQ(printer.jobs_ended(), 2u);
    const std::vector<std::string> log = printer.log();
    const std::string first = cut_short ? "job 1 ended: 1 pages, " : "job 1 ended: 1 pages";
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(first, 0) == 0; }), 1)
        << testing::PrintToString(log);
    EXPECT_NE(std::find(log.begin(), log.end(), "job 2 ended: 1 pages"), log.end()) << testing::PrintToString(log);
  }
}

TEST_F(PortPrinterTest, AHandleThatSendsNothingMakesNoJob) {
  par::Device device("LPT1");
  printer::PortPrinter::Options options;
  options.live.out = out_;
  printer::PortPrinter printer(device, options);
  par::CloseHandle(Open());
  const par::Handle h = Open();
  ASSERT_NE(h, par::kInvalidHandle);
  Write(h, Page());
  par::CloseHandle(h);
  WaitFor([&] { return printer.jobs_ended() == 1; });
  EXPECT_EQ(printer.jobs_ended(), 1u);
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page1.png"));
}

TEST_F(PortPrinterTest, HandBuiltMlcPacketsReachThePrinterThroughThePort) {
  par::Device device("LPT1");
  printer::PortPrinter::Options options;
  options.live.out = out_;
  printer::PortPrinter printer(device, options);
  const par::Handle h = Open();
  ASSERT_NE(h, par::kInvalidHandle);
  ASSERT_NO_FATAL_FAILURE(EnterMlc(h, printer));
  ASSERT_TRUE(printer.in_mlc());

  const uint8_t print = printer::kMlcPrintSocket, status = printer::kMlcStatusSocket;
  Write(h, Mlc(0, 0, {0x00, 3}));
  EXPECT_EQ(Read(h, 9), Mlc(0, 0, {0x80, 0, 3}));
  Write(h, Mlc(0, 0, {0x07, print, 0x10, 0x0C, 0x04, 0x06, 1}));
  EXPECT_EQ(Read(h, 13), Mlc(0, 0, {0x87, 0, 0x10, 0x0C, 0x04, 0x06, 1}));
  Write(h, Mlc(0, 0, {0x01, 0x81, print, 0, 8}));
  EXPECT_EQ(Read(h, 10), Mlc(0, 0, {0x81, 0, 0, 8}));
  Write(h, Mlc(0, 0, {0x01, 0x82, status, 0, 1}));
  EXPECT_EQ(Read(h, 10), Mlc(0, 0, {0x81, 0, 0, 1}));
  // The page in two stream packets, then a status query on its socket.
  const Bytes page = Page();
  const size_t half = page.size() / 2;
  Write(h, Cat({Mlc(0x81, print, Bytes(page.begin(), page.begin() + half)),
                Mlc(0x81, print, Bytes(page.begin() + half, page.end()))}));
  Write(h, Mlc(0x82, status, StatusQuery()));
  const Bytes answer = Read(h, 6 + 36);
  ASSERT_EQ(answer.size(), 42u);
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 6), (Bytes{0x82, status, 0, 42, 1, 0}));
  EXPECT_EQ(Value(Bytes(answer.begin() + 6, answer.end()), 24), 0x01010000u);
  Write(h, Mlc(0, 0, {0x02, 0x81, print}));
  EXPECT_EQ(Read(h, 8), Mlc(0, 0, {0x82, 0}));
  // The job goes on past its channel's close, as the host still closes the
  // link, and ends at the port's last close.
  EXPECT_EQ(printer.jobs_ended(), 0u) << "the channel's close";
  Write(h, Mlc(0, 0, {0x08}));
  EXPECT_EQ(Read(h, 8), Mlc(0, 0, {0x88, 0}));
  WaitFor([&] { return !printer.in_mlc(); });
  EXPECT_FALSE(printer.in_mlc());
  EXPECT_EQ(printer.jobs_ended(), 0u) << "MLC_EXIT";
  ASSERT_FALSE(printer.mlc_log().empty());
  EXPECT_EQ(printer.mlc_log().front(), (printer::MlcLogEntry{true, Mlc(0, 0, {0x00, 3})}));
  EXPECT_EQ(printer.mlc_log().back(), (printer::MlcLogEntry{false, Mlc(0, 0, {0x88, 0})}));
  par::CloseHandle(h);
  WaitFor([&] { return printer.jobs_ended() == 1; });
  EXPECT_EQ(printer.jobs_ended(), 1u) << "the port's last close";
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page1.png"));
  const std::vector<std::string> log = printer.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "job 1 ended: 1 pages"), log.end()) << testing::PrintToString(log);
}

// Each scripted fault puts its bytes on the reverse channel of a real port,
// after a fresh link with the print channel open.
TEST_F(PortPrinterTest, ScriptedFaultsReachTheHostThroughThePort) {
  par::Device device("LPT1");
  printer::PortPrinter::Options options;
  options.live.out = out_;
  printer::PortPrinter printer(device, options);
  const par::Handle h = Open();
  ASSERT_NE(h, par::kInvalidHandle);
  ASSERT_NO_FATAL_FAILURE(EnterMlc(h, printer));

  using Script = std::function<void(printer::MlcPeripheral&)>;
  const uint8_t print = printer::kMlcPrintSocket, status = printer::kMlcStatusSocket;
  const Bytes over64(70, 0x03);
  struct Case {
    const char* name;
    Script script;
    Bytes host;      // what the host writes after the script ran
    Bytes expected;  // what then reaches the host
  };
  const Case cases[] = {
      {"refused open", [&](auto& m) { m.script().refuse_open.insert(status); },
       Mlc(0, 0, {0x01, 0x82, status, 0, 1}), Mlc(0, 0, {0x81, 1, 0, 0})},
      {"refused configuration", [&](auto& m) { m.script().refuse_config.insert(status); },
       Mlc(0, 0, {0x07, status, 4, 6, 4, 6, 2}), Mlc(0, 0, {0x87, 1, 0, 0, 0, 0, 2})},
      {"wrong reply length", [](auto& m) { m.script().pad_next_reply = 2; }, Mlc(0, 0, {0x01, 0x82, status, 0, 1}),
       Mlc(0, 0, {0x81, 0, 0, 1, 0, 0})},
      {"MLC_DEBIT", [&](auto& m) { m.SendCommand(Bytes{0x05, 0x81, print, 0, 2}); }, {},
       Mlc(0, 0, {0x05, 0x81, print, 0, 2})},
      {"MLC_CREDIT_REQUEST", [&](auto& m) { m.SendCommand(Bytes{0x04, 0x81, print, 0, 1}); }, {},
       Mlc(0, 0, {0x04, 0x81, print, 0, 1})},
      {"MLC_ERROR", [](auto& m) { m.SendCommand(Bytes{0x7F, 9}); }, {}, Mlc(0, 0, {0x7F, 9})},
      {"unknown command", [](auto& m) { m.SendCommand(Bytes{0x42, 1}); }, {}, Mlc(0, 0, {0x42, 1})},
      {"payload over 64", [&](auto& m) { m.SendCommand(over64); }, {}, Mlc(0, 0, over64)},
      {"unsolicited reply", [](auto& m) { m.SendCommand(Bytes{0x83, 0}); }, {}, Mlc(0, 0, {0x83, 0})},
      {"unknown socket", [](auto& m) { m.SendData(0x9F, 0x40, Bytes{1, 2}); }, {}, Mlc(0x9F, 0x40, {1, 2})},
      {"credit past 0xFFFF", [&](auto& m) { m.SendCommand(Bytes{0x03, 0x81, print, 0xFF, 0xFF}); }, {},
       Mlc(0, 0, {0x03, 0x81, print, 0xFF, 0xFF})},
      {"truncated header", [](auto& m) { m.SendRaw(Bytes{0, 0, 0}); }, {}, Bytes{0, 0, 0}},
      {"length field below 6 from the host", nullptr, Bytes{0, 0, 0, 3, 0, 0}, Mlc(0, 0, {0x7F, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(h, Mlc(0, 0, {0x00, 3}));
    ASSERT_EQ(Read(h, 9), Mlc(0, 0, {0x80, 0, 3}));
    Write(h, Mlc(0, 0, {0x01, 0x81, print, 0, 8}));
    ASSERT_EQ(Read(h, 10), Mlc(0, 0, {0x81, 0, 0, 8}));
    if (c.script) printer.WithMlc(c.script);
    if (!c.host.empty()) Write(h, c.host);
    EXPECT_EQ(Read(h, c.expected.size()), c.expected);
    printer.WithMlc([](printer::MlcPeripheral& m) { m.script() = {}; });
  }
  // Late, then never: a held reply comes only when released.
  printer.WithMlc([](printer::MlcPeripheral& m) { m.script().hold_replies = true; });
  Write(h, Mlc(0, 0, {0x00, 3}));
  EXPECT_EQ(Read(h, 9, 20ms), Bytes{});
  printer.WithMlc([](printer::MlcPeripheral& m) { m.ReleaseReplies(); });
  EXPECT_EQ(Read(h, 9), Mlc(0, 0, {0x80, 0, 3}));
  // The host's bad bytes left a text line beside the packet log.
  const std::vector<std::string> log = printer.log();
  EXPECT_NE(std::find(log.begin(), log.end(), "MLC_ERROR 0 sent: length field 3 below 6; link reset"), log.end());
  par::CloseHandle(h);
}

}  // namespace

namespace {

// A device made without serving keeps an early host waiting until the
// printer is plugged in, so that none of its bytes goes past an empty
// printer (simprinter once lost a page to a host that opened at once).
TEST_F(PortPrinterTest, AHostThatOpensBeforeThePrinterIsPluggedInLosesNothing) {
  par::Device device("LPT1", false);
  std::atomic<bool> opening{false};
  std::thread host([&] {
    opening = true;
    const par::Handle h = Open();
    ASSERT_NE(h, par::kInvalidHandle);
    Write(h, Page());
    par::CloseHandle(h);
  });
  WaitFor([&] { return opening.load(); });
  printer::PortPrinter::Options options;
  options.live.out = out_;
  printer::PortPrinter printer(device, options);
  host.join();
  WaitFor([&] { return printer.jobs_ended() == 1; });
  EXPECT_EQ(printer.jobs_ended(), 1u);
  EXPECT_EQ(printer.finished_pages(), 1);
}

TEST_F(PortPrinterTest, SimprinterServesAPortFromAnotherProcess) {
  testing_support::ProgramRun run;
  std::thread served([&] {
    run = testing_support::RunProgram(SIMPRINTER_PATH,
                                      {"--lpt", "LPT2", "-o", out_.string(), "--model", "X 2", "--timeout", "20"}, 512,
                                      30000);
  });
  const par::Handle h = OpenServed(u"\\\\.\\LPT2");
  ASSERT_NE(h, par::kInvalidHandle);
  Write(h, Page());
  par::CloseHandle(h);
  served.join();
  SCOPED_TRACE(run.err);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page1.png"));
  EXPECT_TRUE(std::filesystem::exists(out_ / "mlc.log"));
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos);
}

// A page that cannot be written (a folder stands at its name) makes the
// exit code say so, and the error names the file, even when quiet.
TEST_F(PortPrinterTest, SimprinterExitsWithAnErrorWhenAPageCannotBeWritten) {
  std::filesystem::create_directories(out_ / "job1-page1.png");
  testing_support::ProgramRun run;
  std::thread served([&] {
    run = testing_support::RunProgram(SIMPRINTER_PATH, {"--lpt", "LPT2", "-q", "-o", out_.string(), "--timeout", "20"},
                                      512, 30000);
  });
  const par::Handle h = OpenServed(u"\\\\.\\LPT2");
  ASSERT_NE(h, par::kInvalidHandle);
  Write(h, Cat({Page(), Page()}));
  par::CloseHandle(h);
  served.join();
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("cannot write " + (out_ / "job1-page1.png").string() + ": "), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page2.png"));
}

// The device ID the port answers now, without its two length bytes.
std::string DeviceId(par::Handle h) {
  uint8_t id[512] = {};
  uint32_t got = 0;
  if (par::DeviceIoControl(h, par::kIoctlQueryDeviceId, nullptr, 0, id, sizeof id, &got, nullptr) != 1 || got < 2)
    return {};
  return std::string(reinterpret_cast<const char*>(id) + 2, got - 2);
}

// A handle on a port that simprinter in another process serves. The port
// listens a moment before the printer stands behind it (its device ID
// tells): the job goes on a handle opened once it does.
par::Handle OpenPrinterPort(const char16_t* name) {
  par::Handle h = OpenServed(name);
  if (h == par::kInvalidHandle) return h;
  WaitFor([&] { return !DeviceId(h).empty(); });
  par::CloseHandle(h);
  return OpenServed(name);
}

// A clear written before the printer starts (a script's lines run at once)
// counts as any write: the fault it meets is cleared when it comes, and the
// job prints whole with nothing more written.
TEST_F(PortPrinterTest, AClearWrittenBeforeSimprinterStartsClearsItsFaultWhenItComes) {
  const std::filesystem::path control = out_ / "control";
  std::ofstream(control).close();
  testing_support::ProgramRun run;
  std::thread served([&] {
    run = testing_support::RunProgram(SIMPRINTER_PATH,
                                      {"--lpt", "LPT3", "-o", out_.string(), "--fault", "paper-out@2", "--control",
                                       control.string(), "--timeout", "20"},
                                      512, 30000);
  });
  const par::Handle h = OpenPrinterPort(u"\\\\.\\LPT3");
  ASSERT_NE(h, par::kInvalidHandle);
  Write(h, Cat({Page(), Page(), Page()}));
  par::CloseHandle(h);
  served.join();
  SCOPED_TRACE(run.out + run.err);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("paper-out at page 2\n"), std::string::npos);
  EXPECT_NE(run.out.find("job 1 ended: 3 pages\n"), std::string::npos);
  // A file there as it starts may be one left from an earlier run: the
  // printer says at once that it will clear the fault.
  EXPECT_NE(run.err.find(control.string() + " is there already and names no fault: as a write made before the "
                                            "printer started, it clears the first fault when it comes"),
            std::string::npos);
}

TEST_F(PortPrinterTest, SimprinterHoldsAJobOutOfPaperUntilTheControlFileLoadsPaper) {
  const std::filesystem::path control = out_ / "control";
  testing_support::ProgramRun run;
  std::thread served([&] {
    run = testing_support::RunProgram(SIMPRINTER_PATH,
                                      {"--lpt", "LPT3", "-o", out_.string(), "--fault", "paper-out@2", "--control",
                                       control.string(), "--timeout", "30"},
                                      4096, 40000);
  });
  const par::Handle h = OpenPrinterPort(u"\\\\.\\LPT3");
  ASSERT_NE(h, par::kInvalidHandle);
  // Page 1 prints; page 2 finds no paper: the port takes nothing more, so
  // the host's write waits, and the device ID tells why.
  std::thread writer([&] { Write(h, Cat({Page(), Page(), Page()})); });
  const par::Handle asking = par::CreateFileW(u"\\\\.\\LPT3", par::kGenericRead, par::kFileShareRead, nullptr,
                                              par::kOpenAlways, par::kFileAttributeNormal, 0);
  std::string id;
  // Another process serves the port: a busy machine may take its time.
  WaitFor([&] { return (id = DeviceId(asking)).find("paper-out") != std::string::npos; });
  EXPECT_NE(id.find("VSTATUS:$40001000,"), std::string::npos) << id;
  // Page 1's picture is written beside the printing.
  WaitFor([&] { return std::filesystem::exists(out_ / "job1-page1.png"); });
  EXPECT_TRUE(std::filesystem::exists(out_ / "job1-page1.png"));
  EXPECT_FALSE(std::filesystem::exists(out_ / "job1-page2.png"));
  // Paper loaded: the rest of the job goes through.
  std::ofstream(control) << "\n";
  writer.join();
  WaitFor([&] { return DeviceId(asking).find("VSTATUS") == std::string::npos; });
  EXPECT_EQ(DeviceId(asking).find("VSTATUS"), std::string::npos);
  par::CloseHandle(asking);
  par::CloseHandle(h);
  served.join();
  SCOPED_TRACE(run.out + run.err);
  EXPECT_EQ(run.exit_code, 0);
  for (const char* page : {"job1-page1.png", "job1-page2.png", "job1-page3.png"})
    EXPECT_TRUE(std::filesystem::exists(out_ / page)) << page;
  EXPECT_FALSE(std::filesystem::exists(out_ / "job1-page4.png"));
  EXPECT_NE(run.out.find("paper-out at page 2"), std::string::npos);
  EXPECT_EQ(run.err.find("is there already"), std::string::npos) << "no file was there at the start";
}

}  // namespace
