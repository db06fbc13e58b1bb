// The path selector against the simulated printer on LPT1.
#include <gtest/gtest.h>

#include "io/chanlink/tests/chanlink_fixture.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <chrono>
#include <thread>

#include "io/iopaths/iopaths_exports.h"
#include "platform/png/png_reader.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"
#include "platform/printer/tests/page_stream.h"
#include "platform/testing/program_run.h"
#include "platform/win/clock.h"
#include "platform/win/process.h"
#include "platform/win/text.h"

namespace {

using namespace chanlink_test;

TEST(IniWord, IsHexTextOfTwoBytesLowByteFirst) {
  struct Row {
    const char16_t* text;
    uint16_t value;
  };
  const Row rows[] = {{u"0100", 1},      {u"0200", 2},       {u"0001", 0x100}, {u"FFff", 0xFFFF},
                      {u"", 0},          {u"0000", 0},       {u"1", 0x10},     {u"12345678", 0x3412}};
  for (const Row& r : rows) EXPECT_EQ(iopaths::DecodeIniWord(r.text), r.value) << win::ToUtf8(r.text);
}

class PathTest : public ChanlinkTest {
 protected:
  void Watcher(const char16_t* section, const char16_t* key, const char16_t* value) {
    win::ProfileSet(win::ProfilePath(u"WATCHER.INI"), section, key, value);
  }
  IoPathPort Port(uint8_t index = 0) {
    IoPathPort p{};
    p.channel_type = 1;
    p.psid = 2;
    p.port = index;
    return p;
  }
};

TEST_F(PathTest, BidiAndCableTestChooseTheChannelPath) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  EXPECT_EQ(t.size, 24u);
  EXPECT_EQ(p.path_kind, 1);
  EXPECT_EQ(std::u16string(p.model), u"CV Simulated Series");
  EXPECT_EQ(p.handle, 0x80u);
  const Bytes job(5000, 0);
  uint32_t count = 0;
  EXPECT_EQ(t.write(&p, job.data(), static_cast<uint16_t>(job.size()), &count), 1);
  EXPECT_EQ(count, job.size());
  EXPECT_EQ(t.map_error(5), 0);
  EXPECT_EQ(t.close(&p), 1);
  EXPECT_EQ(p.handle, 0u);
  EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
}

TEST_F(PathTest, AChannelWriteWithoutCreditEndsAfterFifteenSecondsWithTheCount) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  WithMlc([](printer::MlcPeripheral& m) {
    for (printer::MlcSocket& s : m.sockets())
      if (s.psid == printer::kMlcPrintSocket) s.room = 0;
  });
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  ASSERT_EQ(p.path_kind, 1);
  const win::ManualClock clock;
  const uint32_t start = win::GetTickCount();
  const Bytes job(20000, 0);
  uint32_t count = 12345;
  EXPECT_EQ(t.write(&p, job.data(), static_cast<uint16_t>(job.size()), &count), 0);
  EXPECT_LT(count, job.size());
  const uint32_t waited = win::GetTickCount() - start;
  EXPECT_GT(waited, 15000u);
  EXPECT_LT(waited, 17000u);
  // The loop ends in the first round whose whole seconds pass the start's by
  // more than 15.
  EXPECT_EQ(win::GetTickCount() / 1000 - start / 1000, 16u);
  t.close(&p);
}

// The plain path gives a write the port takes nothing of 60 seconds, counted
// the same way.
TEST_F(PathTest, APlainWriteThePortTakesNothingOfEndsAfterSixtySeconds) {
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  ASSERT_EQ(p.path_kind, 0);
  par::Device::Script nothing;
  nothing.short_writes = 1u << 30;
  nothing.short_write = 0;
  device_->SetScript(nothing);
  const win::ManualClock clock;
  const uint32_t start = win::GetTickCount();
  const Bytes bytes(100, 0);
  uint32_t count = 12345;
  EXPECT_EQ(t.write(&p, bytes.data(), 100, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(win::GetTickCount() / 1000 - start / 1000, 61u);
  device_->SetScript({});
  EXPECT_EQ(t.close(&p), 1);
}

// A stream channel asks for a ring of 128 bytes, raised to one packet of
// the printer's when its packets are larger.
TEST_F(PathTest, TheChannelPathAsksForA128ByteRing) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  WithMlc([](printer::MlcPeripheral& m) {
    for (printer::MlcSocket& s : m.sockets())
      if (s.psid == printer::kMlcPrintSocket) s.to_host_size = 64 + 6;
  });
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  ASSERT_EQ(p.path_kind, 1);
  {
    chanlink::Locked<chanlink::ChannelHead> c = chanlink::LockChannel(0, 0);
    ASSERT_TRUE(c);
    const auto* s = reinterpret_cast<chanlink::StreamChannel*>(c.get());
    EXPECT_EQ(+s->wAllocated, 128u);
    EXPECT_EQ(+s->wGrantedCredits, 2u);
  }
  EXPECT_EQ(t.close(&p), 1);
}

TEST_F(PathTest, ARefusedChannelFallsBackToThePlainPort) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  WithMlc([](printer::MlcPeripheral& m) { m.script().refuse_open.insert(2); });
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  EXPECT_EQ(p.path_kind, 0);
  EXPECT_NE(p.handle, 0u);
  EXPECT_EQ(p.link_port, 0u);
  EXPECT_EQ(t.close(&p), 1);
}

TEST_F(PathTest, WithoutBidiThePlainPortIsUsed) {
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  IoPathPort p = Port();
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  EXPECT_EQ(p.path_kind, 0);
  EXPECT_NE(p.handle, 0u);
  const Bytes bytes(100, 0);
  uint32_t count = 0;
  EXPECT_EQ(t.write(&p, bytes.data(), 100, &count), 1);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(t.close(&p), 1);
}

TEST_F(PathTest, NoDeviceIdAndNoMonitorValueOpenNothing) {
  IoPathPort p = Port(1);  // nothing serves LPT2
  IoPathTable t{};
  EXPECT_EQ(StartupPath(&p, &t), 0);
  EXPECT_EQ(p.handle, 0u);
  EXPECT_EQ(StartupPath(nullptr, &t), 0);
}

}  // namespace

namespace {

class ModelTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    printer_.reset();
  }
  void Serve(const std::string& id) {
    printer::PortPrinter::Options options;
    options.live.out = root() / "pages";
    options.device_id = id;
    printer_ = std::make_unique<printer::PortPrinter>(*device_, options);
  }
};

TEST_F(ModelTest, TheLastModelFieldWinsAndLongModelsAreCut) {
  std::u16string model;
  Serve("MFG:X;MODEL:First;CMD:MLC;MDL:Second;");
  ASSERT_TRUE(iopaths::ReadDeviceModel(u"LPT1", &model));
  EXPECT_EQ(model, u"Second");
  Serve("MFG:X;mdl:lower;");
  EXPECT_FALSE(iopaths::ReadDeviceModel(u"LPT1", &model));
  Serve("MFG:X;MDL:" + std::string(70, 'M') + ";");
  IoPathPort p{};
  p.channel_type = 1;
  p.psid = 2;
  IoPathTable t{};
  ASSERT_EQ(StartupPath(&p, &t), 1);
  EXPECT_EQ(std::u16string(p.model).size(), 63u);
  EXPECT_EQ(std::u16string(p.model).substr(0, 4), u"CV M");
  t.close(&p);
}

}  // namespace

namespace {

// Every pixel of a PNG, row after row.
std::vector<uint8_t> Pixels(const std::filesystem::path& path) {
  pngio::PngReader reader;
  if (!reader.Open(path, pngio::PngReader::Format::kRgb)) return {};
  std::vector<uint8_t> pixels(reader.row_bytes() * reader.height());
  for (uint32_t y = 0; y < reader.height(); ++y)
    if (!reader.ReadRow(pixels.data() + y * reader.row_bytes())) return {};
  return pixels;
}

class EndToEnd : public PathTest {
 protected:
  bool OwnsThePorts() override { return false; }
  void SetUp() override {
    PathTest::SetUp();
    using namespace stream_bytes;
    page_ = Cat({Move(1), Frame(0, kSweepData), Sweep(7), Frame(0, {}), Move(2), Move(5)});
    job_ = root() / "job.prn";
    std::ofstream(job_, std::ios::binary).write(reinterpret_cast<const char*>(page_.data()), page_.size());
    // The page as the printer's own reading of the same bytes prints it.
    const printer::PrintRun run = printer::PrintStream(page_.data(), page_.size(), {});
    ASSERT_TRUE(run.ok()) << run.error;
    ASSERT_EQ(run.pages.size(), 1u);
    ASSERT_TRUE(printer::WritePagePng(run.pages[0], root() / "expected.png"));
    expected_ = Pixels(root() / "expected.png");
    ASSERT_FALSE(expected_.empty());
  }
  // Runs the language monitor over the job; what it printed, and the pages
  // that came out.
  testing_support::ProgramRun Print(std::vector<std::filesystem::path>* pages, uint32_t limit_ms = 30000) {
    std::set<std::filesystem::path> before;
    for (const auto& f : std::filesystem::directory_iterator(root() / "pages")) before.insert(f.path());
    testing_support::ProgramRun run =
        testing_support::RunProgram(LANGMON_PATH, {"--port", "LPT1", "--job", job_.string()}, 4096, limit_ms);
    // The printer draws its pages beside the printing: they are all there
    // once it has written them.
    printer_->WaitForPictures();
    for (const auto& f : std::filesystem::directory_iterator(root() / "pages"))
      if (!before.count(f.path())) pages->push_back(f.path());
    return run;
  }
  // The commands the host sent from `from` on, data packets as 0x100, with
  // repeats of one kind folded. Credit (3) and credit requests (4) are left
  // out: whether the host runs short of credit depends on the timing.
  std::vector<int> HostCommands(size_t from) {
    std::vector<int> codes;
    for (const auto& e : Log(from)) {
      if (!e.from_host) continue;
      const int code = e.bytes[0] == 0 ? e.bytes[6] : 0x100;
      if (code != 0x03 && code != 0x04) codes.push_back(code);
    }
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
  }

  Bytes page_;
  std::filesystem::path job_;
  std::vector<uint8_t> expected_;
};

// A language monitor in another process prints a page through the channel
// path twice, then through the plain path; CHANLINK starts PORTHOST for each
// channel job, and every page equals the printer's reading of the bytes.
TEST_F(EndToEnd, ALanguageMonitorPrintsThroughTheChannelPathAndThePlainPath) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  // INIT, the job's stream channel, its data, the status packet channel
  // and its query, both closed, EXIT.
  const std::vector<int> one_job = {0x00, 0x07, 0x01, 0x100, 0x07, 0x01, 0x100, 0x02, 0x08};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const size_t mark = Log().size();
    std::vector<std::filesystem::path> pages;
    const testing_support::ProgramRun run = Print(&pages);
    SCOPED_TRACE(run.err);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.out.find("path channel"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("written " + std::to_string(page_.size())), std::string::npos);
    EXPECT_NE(run.out.find("status 0x00001000 0x01010000 0x00000000"), std::string::npos) << run.out;
    EXPECT_EQ(HostCommands(mark), one_job);
    // The query went as one message to the status socket, giving the
    // printer credit for one answer, and the answer came back on it.
    int asked = 0, answered = 0;
    for (const auto& e : Log(mark)) {
      if (e.bytes[0] == 0 || e.bytes[1] != 1) continue;
      (e.from_host ? asked : answered) += 1;
      if (e.from_host) {
        EXPECT_EQ(e.bytes[4], 1);
      }
    }
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(answered, 1);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Pixels(pages[0]), expected_);
    // The link went down with the close, and PORTHOST ended with it; it
    // clears its set-up as it ends, which may come after the monitor's exit.
    EXPECT_EQ(+Lpt1().fMlcInitDone, 0u);
    for (int i = 0; i < 1000 && Global().bMLCSetupDone != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Global().bMLCSetupDone, 0u);
  }
  Watcher(u"Common", u"Bidi", u"0000");
  const size_t mark = Log().size();
  std::vector<std::filesystem::path> pages;
  const testing_support::ProgramRun run = Print(&pages);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("path plain"), std::string::npos) << run.out;
  EXPECT_TRUE(HostCommands(mark).empty());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Pixels(pages[0]), expected_);
}

}  // namespace

namespace {

// A printer that fails mid-job: the job ends at once and reports its
// failure, and the next job prints, each within the bound a hang would pass
// (a freed lock heap once left the link's blocks waiting for the ceiling).
TEST_F(EndToEnd, AJobAfterAPrinterErrorPrints) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  WithMlc([](printer::MlcPeripheral& m) {
    m.script().error_after_data = 1;
    m.script().error_code = 1;
  });
  std::vector<std::filesystem::path> pages;
  testing_support::ProgramRun run = Print(&pages, 15000);
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("no status reply"), std::string::npos) << run.err;
  EXPECT_TRUE(pages.empty());
  const auto lines = printer_->log();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("MLC_ERROR 1 sent: a scripted printer error") != std::string::npos;
  }));
  run = Print(&pages, 15000);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("path channel"), std::string::npos) << run.out;
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Pixels(pages[0]), expected_);
}

// A language monitor killed mid-job leaves its channel behind. The next
// job's open either finds the opener gone and closes that channel with the
// printer (another process kept the port's area), or finds the area gone
// with its last user and brings the link up anew; either way it prints, and
// so does the job after it: every page is the printer's reading of the job.
TEST_F(EndToEnd, AClientKilledMidJobLosesNoLaterJob) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  // Small packets and no further credit: the killed job stalls after one.
  Set(u"TO_PERI_PACKET_SIZE", u"64");
  WithMlc([](printer::MlcPeripheral& m) { m.sockets()[0].room = 1; });
  uint32_t jobs = 0;
  for (const bool area_kept : {true, false}) {
    SCOPED_TRACE(area_kept);
    WithMlc([](printer::MlcPeripheral& m) { m.script().withhold_credit = true; });
    const size_t mark = Log().size();
    std::unique_ptr<win::Process> killed;
    ASSERT_EQ(win::Process::Start(LANGMON_PATH, {"langmon", "--port", "LPT1", "--job", job_.string()}, &killed),
              win::Status::Ok);
    auto data_packets = [&] {
      int n = 0;
      for (const auto& e : Log(mark)) n += e.from_host && e.bytes[0] != 0;
      return n;
    };
    for (int i = 0; i < 5000 && data_packets() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(data_packets(), 1);
    if (area_kept) {
      ASSERT_NE(chanlink::MapPortArea(0), 0u);
    }
    killed->Kill();
    killed->Wait(10000);
    killed.reset();
    ++jobs;
    WithMlc([](printer::MlcPeripheral& m) { m.script().withhold_credit = false; });
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      std::vector<std::filesystem::path> pages;
      const testing_support::ProgramRun run = Print(&pages, 15000);
      EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_NE(run.out.find("path channel"), std::string::npos) << run.out;
      // The killed job's partial page comes out as its channel closes,
      // before the next job's.
      ASSERT_EQ(pages.size(), round == 0 ? 2u : 1u);
      std::sort(pages.begin(), pages.end());
      EXPECT_EQ(pages.back().filename().string(), "job" + std::to_string(++jobs) + "-page1.png");
      EXPECT_EQ(Pixels(pages.back()), expected_);
    }
  }
}

}  // namespace

namespace {

// The MLC link as the port carries it, read from the link protocol's
// description alone: a 6-byte header (host socket, peripheral socket,
// big-endian length with the header, credit, control) and its payload.
struct WirePacket {
  uint8_t hsid = 0, psid = 0, credit = 0, control = 0;
  Bytes payload;
  bool command() const { return hsid == 0 && psid == 0; }
  uint8_t code() const { return payload.empty() ? 0xFF : payload[0]; }
  uint32_t Word(size_t at) const { return uint32_t{payload[at]} << 8 | payload[at + 1]; }
};

std::vector<WirePacket> SplitWire(const Bytes& bytes, std::string* fault) {
  std::vector<WirePacket> out;
  for (size_t at = 0; at < bytes.size();) {
    if (bytes.size() - at < 6) return *fault = "a header cut at byte " + std::to_string(at), out;
    const size_t length = size_t{bytes[at + 2]} << 8 | bytes[at + 3];
    if (length < 6 || length > bytes.size() - at) return *fault = "length " + std::to_string(length), out;
    out.push_back({bytes[at], bytes[at + 1], bytes[at + 4], bytes[at + 5],
                   Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at + 6),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + length))});
    at += length;
  }
  return out;
}

// The whole length of each command and reply, header included.
int CommandLength(uint8_t code) {
  switch (code) {
    case 0x00: return 8;
    case 0x80: return 9;
    case 0x01: case 0x03: case 0x04: case 0x05: return 11;
    case 0x81: case 0x84: case 0x86: return 10;
    case 0x02: return 9;
    case 0x82: case 0x83: case 0x88: case 0x7F: return 8;
    case 0x07: case 0x87: return 13;
    case 0x08: return 7;
    default: return -1;
  }
}

// A whole job through both kinds of channel, recorded at the port in both
// directions and held to the link's rules: framing and command lengths,
// every command answered in order, the sizes and revision the host asks
// for, a data packet only against a credit, the credit a message gives for
// its answer, and the stream's credit request for 0xFFFF.
TEST_F(EndToEnd, TheWireOfAJobKeepsTheLinksRules) {
  Watcher(u"Common", u"Bidi", u"0100");
  Watcher(u"CV Simulated Series,LPT1", u"CableTest", u"0200");
  // Small packets and a printer that holds one at a time: the job runs out
  // of credit and asks for more.
  Set(u"TO_PERI_PACKET_SIZE", u"64");
  WithMlc([](printer::MlcPeripheral& m) { m.sockets()[0].room = 1; });
  const size_t host0 = device_->HostBytes().size(), printer0 = device_->ReverseBytes().size();
  std::vector<std::filesystem::path> pages;
  const testing_support::ProgramRun run = Print(&pages);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(Pixels(pages[0]), expected_);
  const Bytes host_bytes = device_->HostBytes(), printer_bytes = device_->ReverseBytes();
  std::string fault;
  const auto host = SplitWire(Bytes(host_bytes.begin() + static_cast<std::ptrdiff_t>(host0), host_bytes.end()), &fault);
  ASSERT_TRUE(fault.empty()) << "host: " << fault;
  const auto printer =
      SplitWire(Bytes(printer_bytes.begin() + static_cast<std::ptrdiff_t>(printer0), printer_bytes.end()), &fault);
  ASSERT_TRUE(fault.empty()) << "printer: " << fault;

  std::vector<uint8_t> awaited, replies;
  std::map<std::pair<uint8_t, uint8_t>, int> host_data, host_credit, printer_data, printer_credit;
  std::map<uint8_t, uint8_t> opened;  // host socket -> peripheral socket, in the order opened
  int credit_requests = 0;
  for (const WirePacket& p : host) {
    EXPECT_EQ(p.control, 0);
    if (!p.command()) {
      ++host_data[{p.hsid, p.psid}];
      // A message gives the printer credit for its answer; stream data none.
      EXPECT_EQ(p.credit, p.psid == 1 ? 1 : 0) << "data for socket " << int(p.psid);
      printer_credit[{p.hsid, p.psid}] += p.credit;
      EXPECT_LE(p.payload.size(), 64u);
      continue;
    }
    ASSERT_EQ(static_cast<int>(p.payload.size()) + 6, CommandLength(p.code())) << "host command " << int(p.code());
    EXPECT_EQ(p.credit, 0);
    switch (p.code()) {
      case 0x00: EXPECT_EQ(p.payload[1], 3); break;  // the host's revision
      case 0x07:
        EXPECT_EQ(p.Word(2), 64u + 6);  // the packet sizes asked include the header
        EXPECT_EQ(p.Word(4), 1024u + 6);
        EXPECT_EQ(p.payload[6], 1);  // the status level the channel path asks
        break;
      case 0x01:
        EXPECT_EQ(p.payload[1] & 0x80, 0x80);
        opened[p.payload[1]] = p.payload[2];
        printer_credit[{p.payload[1], p.payload[2]}] += static_cast<int>(p.Word(3));
        break;
      case 0x04:
        ++credit_requests;
        EXPECT_EQ(p.Word(3), 0xFFFFu);
        break;
      case 0x03: printer_credit[{p.payload[1], p.payload[2]}] += static_cast<int>(p.Word(3)); break;
      default: break;
    }
    if (p.code() < 0x7F) awaited.push_back(p.code());
  }
  std::vector<uint8_t> order;  // the printer's replies, in order
  for (size_t i = 0; i < printer.size(); ++i) {
    const WirePacket& p = printer[i];
    if (!p.command()) {
      ++printer_data[{p.hsid, p.psid}];
      host_credit[{p.hsid, p.psid}] += p.credit;
      continue;
    }
    ASSERT_EQ(static_cast<int>(p.payload.size()) + 6, CommandLength(p.code())) << "printer packet " << int(p.code());
    ASSERT_GE(p.code(), 0x80) << "the printer sent a command in a plain job";
    EXPECT_EQ(p.payload[1], 0) << "refused: " << int(p.code());
    order.push_back(static_cast<uint8_t>(p.code() & 0x7F));
    // Credit the host got by the replies: the open's and the credit requests'.
    if (p.code() == 0x81 || p.code() == 0x84) {
      // The channel a reply is about is the one the awaited command named.
      size_t n = order.size() - 1, k = 0;
      for (const WirePacket& h : host) {
        if (!h.command() || h.code() >= 0x7F) continue;
        if (k++ != n) continue;
        host_credit[{h.payload[1], h.payload[2]}] += static_cast<int>(p.Word(2));
        break;
      }
    }
  }
  EXPECT_EQ(order, awaited);
  EXPECT_GT(credit_requests, 0);
  ASSERT_EQ(opened.size(), 2u);  // the job's stream and the status channel
  EXPECT_EQ(opened.at(0x80), 2);
  EXPECT_EQ(opened.at(0x81), 1);
  for (const auto& [channel, sent] : host_data) {
    SCOPED_TRACE(int(channel.second));
    EXPECT_LE(sent, host_credit[channel]);
  }
  for (const auto& [channel, sent] : printer_data) EXPECT_LE(sent, printer_credit[channel]);
  EXPECT_EQ(printer_data[std::make_pair(uint8_t{0x81}, uint8_t{1})], 1);  // the status reply, on its socket
}

}  // namespace
