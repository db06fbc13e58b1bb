#include "engine/stream_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <latch>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comsvc/cis_store.h"
#include "engine/cancel_state.h"
#include "engine/device/scp_packet.h"
#include "engine/event_list.h"
#include "engine/ioman.h"
#include "engine/tests/datapath_fixture.h"
#include "engine/tests/test_bytes.h"
#include "engine/vp.h"
#include "platform/parport/device.h"
#include "platform/parport/port_calls.h"
#include "platform/printer/command_stream.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_end_text.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/drives.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using engine_test::Bytes;
using engine_test::kMonitorWindow;
using engine_test::PostedMessages;
using engine_test::TestJob;
using printer::FrameType;

constexpr uint16_t kMessage = 1070;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

Bytes Packet(const std::function<int32_t(SCPPacket*)>& build) {
  Bytes b(kSCPProtocolBufferSize);
  SCPPacket p = SCPMakePacket(b.data(), kSCPProtocolBufferSize);
  EXPECT_EQ(build(&p), 0);
  b.resize(p.position);
  return b;
}

// A stream path that also records the size of every spooler write.
class CountingPath : public StreamPath {
 public:
  CountingPath(spl::HANDLE printer, std::vector<uint32_t>* writes, int32_t* status = nullptr)
      : StreamPath(printer, nullptr, status, nullptr), writes_(writes) {}
  int32_t WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) override {
    writes_->push_back(count);
    return StreamPath::WriteRaw(data, count, written);
  }

 private:
  std::vector<uint32_t>* writes_;
};

// Gives its chunks one per call, done with the last.
struct Chunks {
  std::vector<Bytes> chunks;
  size_t next = 0;
  static void Produce(void* context, uint8_t* buffer, uint32_t, uint32_t* written, IOContinuation*, int32_t* done) {
    auto* self = static_cast<Chunks*>(context);
    const Bytes& c = self->chunks.at(self->next++);
    std::copy(c.begin(), c.end(), buffer);
    *written = static_cast<uint32_t>(c.size());
    *done = self->next == self->chunks.size() ? 1 : 0;
  }
};

// Printers on file ports; a job is started on a printer as the spooler
// starts the application's document, and the data path writes into it.
class StreamPathTest : public engine_test::DataPathTest {
 protected:
  void SetUp() override {
    DataPathTest::SetUp();
    VPRegistryEnd();
    AddPrinter(u"Office");
    AddPrinter(u"Second");
  }
  void TearDown() override {
    VPRegistryEnd();
    for (auto& job : jobs_)
      if (job->printer() != nullptr) spl::ClosePrinter(job->printer());
    DataPathTest::TearDown();
  }

  void AddPrinter(const std::u16string& name) {
    ASSERT_EQ(spl::AddPrinter({name, u"C:\\" + name + u".prn", u"CV Brevant B87 Printer", {}, {}}), 0u);
  }
  fs::path PortFile(const std::u16string& printer) const {
    return win::DrivePath("C:\\" + win::ToUtf8(printer) + ".prn");
  }

  TestJob& StartJob(const char16_t* printer) {
    auto& job = jobs_.emplace_back(std::make_unique<TestJob>());
    EXPECT_NE(spl::OpenPrinterW(printer, &job->printer(), nullptr), 0);
    spl::DOC_INFO_1W info{u"Document", nullptr, u"RAW"};
    job->playback.jobId = spl::StartDocPrinterW(job->printer(), 1, reinterpret_cast<const uint8_t*>(&info));
    EXPECT_NE(job->playback.jobId, 0u);
    return *job;
  }
  // Ends the job as the spooler does after the driver's last write.
  void EndJob(TestJob& job) {
    EXPECT_NE(spl::EndDocPrinter(job.printer()), 0) << spl::GetLastError();
    spl::ClosePrinter(job.printer());
    job.printer() = nullptr;
  }

  // What the printer reads from the port's file; fails on a malformed stream.
  std::vector<printer::StreamItem> Printed(const std::u16string& printer) {
    const std::optional<std::string> text = win::ReadFile(PortFile(printer));
    EXPECT_TRUE(text.has_value());
    const Bytes bytes = text ? Bytes(text->begin(), text->end()) : Bytes{};
    const auto r = printer::ReadCommandStream(bytes.data(), bytes.size());
    EXPECT_TRUE(r.ok()) << r.message;
    return r.items;
  }

  std::unique_ptr<IOMan> Channel(TestJob* job, EventList* events = nullptr) {
    bool ok = false;
    auto io = std::make_unique<IOMan>(u"Office", u"", caps_, events, &ok, job ? job->context() : nullptr);
    EXPECT_TRUE(ok);
    return io;
  }

  std::vector<std::unique_ptr<TestJob>> jobs_;
};

TEST_F(StreamPathTest, FramesReachTheJobExactly) {
  const Bytes query = Packet(SCPBuildVersionQuery);
  const Bytes small = Pattern(300, 1), large = Pattern(40000, 2);
  Chunks chunks{{Pattern(kIOProducerBufferSize, 3), {}, Pattern(100, 4)}};
  auto send = [&](IOMan& io) {
    EXPECT_EQ(io.WriteData(small.data(), static_cast<uint32_t>(small.size())), 0);
    EXPECT_EQ(io.SendCommand(query.data(), static_cast<uint32_t>(query.size())), 0);
    EXPECT_EQ(io.WriteData(nullptr, 0), 0);
    EXPECT_EQ(io.WriteFromProducer(Chunks::Produce, &chunks), 0);
    EXPECT_EQ(io.WriteData(large.data(), static_cast<uint32_t>(large.size())), 0);
  };
  auto check = [&](const std::vector<printer::StreamItem>& frames) {
    ASSERT_EQ(frames.size(), 7u);
    EXPECT_EQ(frames[0].data, small);
    EXPECT_EQ(frames[1].type, FrameType::Command);
    EXPECT_EQ(frames[1].command.code, kSCPVersionQuery);
    EXPECT_TRUE(frames[2].data.empty());
    EXPECT_EQ(frames[3].data, chunks.chunks[0]);
    EXPECT_EQ(frames[4].type, FrameType::Data);
    EXPECT_TRUE(frames[4].data.empty());
    EXPECT_EQ(frames[5].data, chunks.chunks[2]);
    EXPECT_EQ(frames[6].data, large);
  };

  // Into the job the spooler is printing.
  TestJob& job = StartJob(u"Office");
  {
    auto io = Channel(&job);
    send(*io);
  }
  EndJob(job);
  check(Printed(u"Office"));

  // Without a job: a document of the path's own, ended with the path.
  fs::remove(PortFile(u"Office"));
  chunks.next = 0;
  {
    auto io = Channel(nullptr);
    send(*io);
    EXPECT_FALSE(fs::exists(PortFile(u"Office")));
  }
  check(Printed(u"Office"));
}

// Spooler writes around the 16,384-byte buffer, with every frame whole.
TEST_F(StreamPathTest, OutputGathersInto16384ByteSpoolerWrites) {
  struct Case {
    uint32_t payload;
    std::vector<uint32_t> writes;  // spooler writes, the last on close
  } cases[] = {
      {16380, {16384}},     // header and payload fill the buffer exactly
      {16381, {4, 16381}},  // the payload no longer fits behind its header
      {16384, {4, 16384}},  // a payload of exactly the buffer's size is buffered
      {16385, {4, 16385}},  // one byte more bypasses the buffer
      {kIOMaxFramePayload, {4, kIOMaxFramePayload}},
  };
  for (const Case& c : cases) {
    TestJob& job = StartJob(u"Office");
    std::vector<uint32_t> writes;
    int32_t status = -99;
    auto path = std::make_unique<CountingPath>(job.printer(), &writes, &status);
    ASSERT_EQ(status, 0);
    bool ok = false;
    IOMan io(std::move(path), job.context(), &ok);
    ASSERT_TRUE(ok);
    const Bytes data = Pattern(c.payload, 9);
    EXPECT_EQ(io.WriteData(data.data(), c.payload), 0);
    EXPECT_EQ(io.ClosePath(), 0);
    EXPECT_EQ(writes, c.writes) << c.payload;
    EndJob(job);
    const auto frames = Printed(u"Office");
    ASSERT_EQ(frames.size(), 1u) << c.payload;
    EXPECT_EQ(frames[0].data, data) << c.payload;
  }
}

TEST_F(StreamPathTest, APieceThatDoesNotFitEmptiesTheBufferFirst) {
  struct Case {
    std::vector<uint32_t> pieces;
    std::vector<uint32_t> writes;    // spooler writes while writing
    std::vector<uint32_t> on_close;  // and when the path closes
  } cases[] = {
      {{10000, 10000}, {10000}, {10000}},
      {{100, 20480}, {100, 20480}, {}},
      {{16384, 1}, {16384}, {1}},
      {{5, 16379}, {}, {16384}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    TestJob& job = StartJob(u"Office");
    std::vector<uint32_t> writes;
    CountingPath path(job.printer(), &writes);
    ASSERT_EQ(path.Open(), 0);
    Bytes all;
    for (uint32_t n : c.pieces) {
      const Bytes piece = Pattern(n, static_cast<uint8_t>(n));
      uint32_t written = 0;
      EXPECT_EQ(path.Write(job.context(), piece.data(), n, &written), 0);
      EXPECT_EQ(written, n);
      all.insert(all.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(writes, c.writes);
    writes.clear();
    EXPECT_EQ(path.Close(), 0);
    EXPECT_EQ(writes, c.on_close);
    EXPECT_FALSE(path.IsPathOpen());
    EndJob(job);
    const std::optional<std::string> text = win::ReadFile(PortFile(u"Office"));
    EXPECT_EQ(text ? Bytes(text->begin(), text->end()) : Bytes{}, all);
  }

  // Not connected: nothing is taken.
  TestJob& job = StartJob(u"Office");
  std::vector<uint32_t> writes;
  CountingPath path(job.printer(), &writes);
  uint32_t written = 7;
  EXPECT_EQ(path.Write(nullptr, reinterpret_cast<const uint8_t*>("x"), 1, &written), kDCPNotConnected);
  EXPECT_EQ(path.Flush(nullptr), kDCPNotConnected);
  EXPECT_EQ(written, 0u);
}

// A failed spooler write raises event 30 once; the status monitor hears of
// each new head once per acknowledgement.
TEST_F(StreamPathTest, AFailedWriteRaisesEvent30OnceInPriorityOrder) {
  EventList events(caps_);
  events.SetClientWindow(kMonitorWindow, kMessage);
  ASSERT_EQ(events.AddEvent(18), 0);  // ink low, 40
  ASSERT_EQ(PostedMessages().size(), 1u);
  EXPECT_EQ(events.AckNotification(), 0);

  TestJob& job = StartJob(u"Office");
  auto io = Channel(&job, &events);
  const Bytes big = Pattern(20000, 5);
  ASSERT_EQ(spl::InjectFault("WritePrinter", spl::ERROR_WRITE_FAULT, 1), 0u);
  EXPECT_EQ(io->WriteData(big.data(), 20000), kIOCancelled) << "a failed write ends the job";
  EXPECT_TRUE(io->IsAborted());
  EVENT_TYPE type = 0;
  uint32_t value3 = 0, code = 0;
  events.PeekTopEvent(&type, &value3, &code);
  EXPECT_EQ(type, 30u);
  EXPECT_EQ(code, 0x2648649Cu);
  EXPECT_EQ(PostedMessages().size(), 2u);

  // Failing again while 30 is raised changes nothing, and tells nothing.
  EXPECT_EQ(io->OpenPath(job.context()), 0);
  ASSERT_EQ(spl::InjectFault("WritePrinter", spl::ERROR_WRITE_FAULT, 1), 0u);
  EXPECT_EQ(io->WriteData(big.data(), 20000), kIOCancelled);
  EXPECT_EQ(events.Count(), 2u);
  EXPECT_EQ(PostedMessages().size(), 2u);

  // A more urgent event goes ahead of it, once acknowledged; a lesser one
  // behind it.
  EXPECT_EQ(events.AddEvent(31), 0);
  EXPECT_EQ(PostedMessages().size(), 2u) << "not acknowledged yet";
  EXPECT_EQ(events.AckNotification(), 0);
  EXPECT_EQ(events.AddEvent(21), 0);
  EXPECT_EQ(PostedMessages().size(), 2u);
  EXPECT_EQ(events.DeleteEvent(31), 0);
  EXPECT_EQ(PostedMessages().size(), 3u);
  std::vector<EVENT_TYPE> order;
  for (void* item = events.PeekHead(); item != nullptr; item = events.PeekNext(item))
    order.push_back(static_cast<EventInfo*>(item)->event);
  EXPECT_EQ(order, (std::vector<EVENT_TYPE>{30, 18, 21}));
}

TEST_F(StreamPathTest, AFailedCloseRaisesItsEventWhenItRanksHigher) {
  struct Case {
    int32_t status;
    EVENT_TYPE raised;
  } cases[] = {
      {kDCPPortInUse, 26}, {kDCPQuietClose, 0},   {kDCPEndFailed, 25},
      {kDCPNotOpen, 25},   {kDCPWriteFailed, 25}, {kDCPNotConnected, 0},
  };
  TestJob& job = StartJob(u"Office");
  for (const Case& c : cases) {
    EventList events(caps_);
    int32_t status = -99;
    StreamPath path(job.printer(), &events, &status, nullptr);
    ASSERT_EQ(status, 0);
    path.ProcessGRV(c.status);
    EXPECT_EQ(path.RaisedEvent(), c.raised) << c.status;
    EXPECT_EQ(events.Count(), c.raised ? 1u : 0u) << c.status;
  }

  // Event 30 outranks them; any other status takes it back.
  EventList events(caps_);
  int32_t status = -99;
  StreamPath path(job.printer(), &events, &status, nullptr);
  EXPECT_EQ(path.ProcessEvent(kEventWriteFailed), 0);
  path.ProcessGRV(kDCPPortInUse);
  EXPECT_EQ(path.RaisedEvent(), kEventWriteFailed);
  EXPECT_EQ(path.LastEvent(), kEventPortInUse);
  path.ProcessGRV(-6);
  EXPECT_EQ(path.RaisedEvent(), 0u);
  EXPECT_TRUE(events.Empty());
}

// The data path raises and takes back its events on the job's thread while
// the status monitor adds, removes, walks and clears events on its own: the
// list stays whole and in order throughout.
TEST_F(StreamPathTest, ThePathAndTheMonitorChangeTheEventsUnderOneLock) {
  constexpr int kRounds = 4000;
  EventList events(caps_);
  TestJob& job = StartJob(u"Office");
  int32_t status = -99;
  StreamPath path(job.printer(), &events, &status, nullptr);
  ASSERT_EQ(status, 0);
  std::atomic<bool> done{false};
  // The path starts once the monitor has walked the list, so that the two
  // overlap however the threads are scheduled.
  std::latch walked(1);
  std::thread printing([&] {
    walked.wait();
    for (int i = 0; i < kRounds; ++i) {
      path.ProcessEvent(kEventWriteFailed);
      path.ProcessGRV(kDCPPortInUse);
      path.ProcessGRV(kDCPEndFailed);
      if (i % 2) path.ProcessGRV(-6);
      else path.ClearEvent();
    }
    done = true;
  });
  int walks = 0;
  do {
    EXPECT_EQ(events.AddEvent(18), 0);
    {
      std::lock_guard<std::recursive_mutex> hold(events.Lock());
      int32_t last = INT32_MAX;
      std::vector<EVENT_TYPE> seen;
      for (void* item = events.PeekHead(); item != nullptr; item = events.PeekNext(item)) {
        const auto* e = static_cast<const EventInfo*>(item);
        EXPECT_LE(e->priority, last);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), e->event), 0) << e->event;
        last = e->priority;
        seen.push_back(e->event);
      }
      EXPECT_LE(seen.size(), 2u) << "the path raises one event at a time";
    }
    EVENT_TYPE type = 0;
    uint32_t value3 = 0, code = 0;
    EXPECT_EQ(events.PeekTopEvent(&type, &value3, &code), 0);
    if (walks % 2) {
      EXPECT_EQ(events.DeleteEvent(18), 0);
    }
    if (walks % 5 == 0) {
      EXPECT_EQ(events.Clear(), 0);
    }
    events.AckNotification();
    if (walks++ == 0) walked.count_down();
  } while (!done.load());
  printing.join();
  EXPECT_GT(walks, 0);
  path.ClearEvent();
  EXPECT_EQ(path.RaisedEvent(), 0u);
  events.DeleteEvent(18);
  EXPECT_TRUE(events.Empty());
}

// A job cancelled in the spooler's queue stops the path: the refused write
// is not counted as written, raises no event, and the job prints nothing.
// (Counted as written, the job would render on to its end: the engine's
// cancellation check knows only a status monitor's cancel, not the
// spooler's.)
TEST_F(StreamPathTest, CancellationInTheSpoolerStopsThePath) {
  for (uint32_t command : {spl::JOB_CONTROL_CANCEL, spl::JOB_CONTROL_DELETE}) {
    fs::remove(PortFile(u"Office"));
    EventList events(caps_);
    TestJob& job = StartJob(u"Office");
    auto io = Channel(&job, &events);
    const Bytes data = Pattern(20000, 6);
    EXPECT_EQ(io->WriteData(data.data(), 100), 0);

    spl::HANDLE queue = nullptr;
    ASSERT_NE(spl::OpenPrinterW(u"Office", &queue, nullptr), 0);
    ASSERT_NE(spl::SetJobW(queue, job.playback.jobId, 0, nullptr, command), 0);
    spl::ClosePrinter(queue);

    EXPECT_EQ(io->WriteData(data.data(), 20000), kIOCancelled) << command;
    EXPECT_TRUE(io->IsAborted());
    EXPECT_TRUE(events.Empty()) << "a cancellation is no write failure";
    Chunks chunks{{Pattern(10, 1)}};
    EXPECT_EQ(io->WriteFromProducer(Chunks::Produce, &chunks), 0);
    EXPECT_EQ(chunks.next, 0u) << "nothing more is produced for a cancelled job";

    int32_t status = -99;
    StreamPath path(job.printer(), &events, &status, nullptr);
    uint32_t written = 99;
    EXPECT_EQ(path.WriteRaw(data.data(), 10, &written), kDCPCancelled);
    EXPECT_EQ(written, 0u);

    io.reset();
    EXPECT_EQ(spl::EndDocPrinter(job.printer()), 0) << "a cancelled job does not end as printed";
    spl::ClosePrinter(job.printer());
    job.printer() = nullptr;
    EXPECT_FALSE(fs::exists(PortFile(u"Office"))) << "a cancelled job is not printed";
  }
}

// The job cancelled through the engine (the status monitor's cancel, the
// driver's abort) stops the path at its next spooler write.
TEST_F(StreamPathTest, CancellationOfTheJobStopsThePathAtTheNextSpoolerWrite) {
  VirtualPrinter* printer = nullptr;
  ASSERT_EQ(VPCreate(u"LPT1:", u"LPT1:", engine_test::kModel, engine_test::kModel, &printer, 0), 0);
  TestJob& job = StartJob(u"Office");
  auto io = Channel(&job);
  const Bytes data = Pattern(20000, 7);
  EXPECT_EQ(io->WriteData(data.data(), 20000), 0);
  EXPECT_EQ(io->WriteData(data.data(), 100), 0);

  ASSERT_EQ(TlxSetCancelState(engine_test::kModel, u"LPT1", kBackEnd, kCancelled), 0);
  EXPECT_EQ(io->WriteData(data.data(), 100), 0) << "buffered: no spooler write, no check";
  EXPECT_EQ(io->SendDataAbortable(data.data(), 20000), kIOCancelled);
  EXPECT_TRUE(io->IsAborted());
  EXPECT_EQ(io->SendDataAbortable(data.data(), 10), kIOCancelled);
  io.reset();
  EXPECT_EQ(VPDestroy(printer), 0);
}

// A printer that held the job shows no fault the moment it clears, a
// little before it takes bytes again: the path goes on writing then, and
// the job reaches the printer whole.
TEST_F(StreamPathTest, AJobHeldByAFaultResumesWholeOnceItClears) {
  ASSERT_EQ(spl::AddPrinter({u"Live", u"LPT1:", u"CV Brevant B87 Printer", {}, {}}), 0u);
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  const std::string ready = "MFG:Brevant;CMD:SCP;";
  device.SetDeviceId(ready + "VSTATUS:$40001000,01000000,paper-out;");
  par::Device::Script held;
  held.take_limit = 0;
  device.SetScript(held);
  TestJob& job = StartJob(u"Live");
  int32_t status = -99;
  StreamPath path(job.printer(), nullptr, &status, nullptr);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(path.Open(), 0);
  const Bytes data = Pattern(20000, 3);
  std::atomic<bool> done{false};
  int32_t result = -99;
  uint32_t written = 0;
  std::thread writer([&] {
    result = path.Write(nullptr, data.data(), static_cast<uint32_t>(data.size()), &written);
    done = true;
  });
  const auto queries = [&] {
    const auto log = device.Log();
    return std::count_if(log.begin(), log.end(), [](const par::LogEntry& e) {
      return e.kind == par::LogEntry::kRequest && e.code == par::kIoctlQueryDeviceId;
    });
  };
  const auto wait_for = [&](auto ready_now) {
    for (int k = 0; k < 2000 && !ready_now(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  wait_for([&] { return queries() >= 1; });
  device.SetDeviceId(ready);  // the fault clears; the printer does not take yet
  const auto asked = queries();
  wait_for([&] { return done || queries() >= asked + 2; });
  device.SetScript({});
  writer.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(written, data.size());
  EXPECT_FALSE(path.IsAborted());
  EndJob(job);
  EXPECT_EQ(device.HostBytes(), data) << "each byte once";
}

// The printer is asked how it is once it took the job's first bytes (a
// fault it met with them shows at once, and a ready printer is heard), then
// after each write it takes while it last showed a fault, until it shows
// none; a printer heard well is not asked again.
TEST_F(StreamPathTest, ThePrinterIsAskedOnceItTookTheFirstBytesAndWhileItShowsAFault) {
  ASSERT_EQ(spl::AddPrinter({u"Live", u"LPT1:", u"CV Brevant B87 Printer", {}, {}}), 0u);
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  const std::string ready = "MFG:Brevant;CMD:SCP;", fault = ready + "VSTATUS:$40001000,01000000,paper-out;";
  const Bytes data = Pattern(StreamPath::kBufferSize + 1, 4);  // one spooler write each
  for (const bool first_bytes_fault : {false, true}) {
    SCOPED_TRACE(first_bytes_fault ? "a fault met with the first bytes" : "a ready printer");
    device.SetDeviceId(first_bytes_fault ? fault : ready);
    TestJob& job = StartJob(u"Live");
    int32_t status = -99;
    StreamPath path(job.printer(), nullptr, &status, nullptr);
    ASSERT_EQ(status, 0);
    std::vector<uint32_t> heard;  // the first raw status value of each answer
    path.SetStatusSink([&](uint32_t raw1, uint32_t) { heard.push_back(raw1); });
    ASSERT_EQ(path.Open(), 0);
    uint32_t written = 0;
    ASSERT_EQ(path.Write(nullptr, data.data(), static_cast<uint32_t>(data.size()), &written), 0);
    ASSERT_EQ(path.Write(nullptr, data.data(), static_cast<uint32_t>(data.size()), &written), 0);
    device.SetDeviceId(ready);
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(path.Write(nullptr, data.data(), static_cast<uint32_t>(data.size()), &written), 0);
    EXPECT_EQ(heard, first_bytes_fault ? (std::vector<uint32_t>{0x40001000, 0x40001000, 0x1000})
                                       : std::vector<uint32_t>{0x1000});
    EndJob(job);
  }
}

// A printer that takes nothing and shows no fault (drying a page, busy a
// while) is waited for as long as the port's write time-out, the
// transmission retry of WIN.INI (45 s when it names none): one that takes
// again within it gets the job whole; past it the write fails, and the job
// ends failed, not with a frame cut short and the job going on.
TEST_F(StreamPathTest, APrinterThatTakesNothingWithoutAFaultIsWaitedForAsLongAsThePortsWriteTimeOut) {
  ASSERT_EQ(spl::AddPrinter({u"Live", u"LPT1:", u"CV Brevant B87 Printer", {}, {}}), 0u);
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  device.SetDeviceId("MFG:Brevant;CMD:SCP;");
  const Bytes data = Pattern(20000, 5);
  constexpr uint64_t kRoundStepMs = 20;
  struct Case {
    const char16_t* setting;  // WIN.INI's TransmissionRetryTimeout; null: none
    uint64_t quiet_ms;        // how long the printer takes nothing
    bool whole;               // the printer takes again in time
  };
  for (const Case& c : {Case{nullptr, 44000, true}, Case{nullptr, 46000, false}, Case{u"90", 89000, true},
                        Case{u"90", 91000, false}}) {
    SCOPED_TRACE(testing::Message() << (c.setting ? "90 s" : "none") << ", quiet " << c.quiet_ms << " ms");
    const fs::path win_ini = win::ProfilePath(u"WIN.INI");
    if (c.setting)
      ASSERT_EQ(win::ProfileSet(win_ini, u"windows", u"TransmissionRetryTimeout", c.setting), win::Status::Ok);
    else
      win::ProfileDeleteKey(win_ini, u"windows", u"TransmissionRetryTimeout");
    device.ClearLog();
    const size_t before = device.HostBytes().size();
    par::Device::Script held;
    held.take_limit = 0;
    device.SetScript(held);
    win::ManualClock clock;
    TestJob& job = StartJob(u"Live");
    int32_t status = -99;
    StreamPath path(job.printer(), nullptr, &status, nullptr);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(path.Open(), 0);
    std::atomic<bool> done{false};
    int32_t result = -99;
    uint32_t written = 1;
    std::thread writer([&] {
      result = path.Write(nullptr, data.data(), static_cast<uint32_t>(data.size()), &written);
      done = true;
    });
    // The writer asks the printer why it takes nothing after each round.
    const auto rounds = [&] {
      const auto log = device.Log();
      return std::count_if(log.begin(), log.end(), [](const par::LogEntry& e) {
        return e.kind == par::LogEntry::kRequest && e.code == par::kIoctlQueryDeviceId;
      });
    };
    const auto wait_rounds = [&](long n) {
      for (int k = 0; k < 4000 && !done && rounds() < n; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    // Each round waits for the port's stall on the clock. Once the writer
    // is in its first round (and so counting its quiet time), the clock is
    // moved on in small steps, so that the rounds pass at once; what the
    // steps add is part of quiet_ms.
    wait_rounds(1);
    uint64_t advanced = 0;
    for (int k = 0; k < 4000 && !done && rounds() < 8; ++k) {
      clock.Advance(kRoundStepMs);
      advanced += kRoundStepMs;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(rounds(), 8);
    EXPECT_FALSE(done) << "many rounds of nothing taken are no failure while the time-out lasts";
    ASSERT_LT(advanced, c.quiet_ms);
    clock.Advance(c.quiet_ms - advanced);
    wait_rounds(rounds() + 3);
    if (c.whole) {
      EXPECT_FALSE(done);
      device.SetScript({});
    }
    writer.join();
    if (c.whole) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(written, data.size());
      EndJob(job);
      EXPECT_EQ(device.HostBytes().size() - before, data.size()) << "each byte once";
    } else {
      EXPECT_EQ(result, kDCPCancelled);
      EXPECT_EQ(written, 0u);
      EXPECT_TRUE(path.IsAborted());
      EXPECT_EQ(spl::EndDocPrinter(job.printer()), 0);
      EXPECT_EQ(spl::GetLastError(), spl::ERROR_TIMEOUT) << "the job's end names the time-out";
      spl::ClosePrinter(job.printer());
      job.printer() = nullptr;
    }
  }
}

// A stream path that counts its spooler writes, one a round while the
// printer takes nothing.
class RoundCountingPath : public StreamPath {
 public:
  RoundCountingPath(spl::HANDLE printer, int32_t* status) : StreamPath(printer, nullptr, status, nullptr) {}
  int32_t WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) override {
    ++rounds;
    return StreamPath::WriteRaw(data, count, written);
  }
  std::atomic<int> rounds{0};
};

// A printer that stops answering altogether in the middle of a job (its
// process stopped: it neither takes nor says why) is the same printer when
// it goes on: the job waits for it as long as the port's write time-out
// and prints whole, each byte once. Past the time-out the job ends naming
// it, not as a printer gone. Only a printer whose connection ended (its
// process ended) is gone, and that fails the job at once.
TEST_F(StreamPathTest, APrinterThatStopsAnsweringKeepsItsJobForThePortsWriteTimeOut) {
  ASSERT_EQ(spl::AddPrinter({u"Live", u"LPT1:", u"CV Brevant B87 Printer", {}, {}}), 0u);
  const Bytes head = Pattern(5000, 9), data = Pattern(20000, 4);
  struct Case {
    const char16_t* setting;  // WIN.INI's TransmissionRetryTimeout; null: none
    uint64_t stopped_ms;      // how long the printer answers nothing; 0: it goes away
    bool whole;
  };
  constexpr uint64_t kStep = 2000;  // the clock moves on by this much a round
  for (const Case& c : {Case{nullptr, 15000, true}, Case{nullptr, 40000, true}, Case{nullptr, 45000 + kStep, false},
                        Case{u"10", 10000 - kStep, true}, Case{u"10", 10000 + kStep, false},
                        Case{u"90", 90000 - kStep, true}, Case{u"90", 90000 + kStep, false},
                        Case{nullptr, 0, false}}) {
    SCOPED_TRACE(testing::Message() << win::ToUtf8(c.setting ? c.setting : u"none") << ", stopped " << c.stopped_ms
                                    << " ms");
    const fs::path win_ini = win::ProfilePath(u"WIN.INI");
    if (c.setting)
      ASSERT_EQ(win::ProfileSet(win_ini, u"windows", u"TransmissionRetryTimeout", c.setting), win::Status::Ok);
    else
      win::ProfileDeleteKey(win_ini, u"windows", u"TransmissionRetryTimeout");
    const uint64_t timeout_ms = c.setting ? std::stoul(win::ToUtf8(c.setting)) * 1000 : 45000;
    auto device = std::make_unique<par::Device>("LPT1");
    ASSERT_TRUE(device->valid());
    device->SetDeviceId("MFG:Brevant;CMD:SCP;");
    win::ManualClock clock;
    TestJob& job = StartJob(u"Live");
    int32_t status = -99;
    RoundCountingPath path(job.printer(), &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(path.Open(), 0);
    uint32_t written = 0;
    ASSERT_EQ(path.Write(nullptr, head.data(), static_cast<uint32_t>(head.size()), &written), 0);
    ASSERT_EQ(path.Flush(nullptr), 0);
    if (c.stopped_ms == 0)
      device.reset();
    else
      device->Pause(true);
    std::atomic<bool> done{false};
    int32_t result = -99;
    std::thread writer([&] {
      result = path.Write(nullptr, data.data(), static_cast<uint32_t>(data.size()), &written);
      done = true;
    });
    // Each round waits for the clock (or a moment of real time), then asks again.
    const auto next_round = [&] {
      const int before = path.rounds;
      for (int k = 0; k < 2000 && !done && path.rounds == before; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    next_round();
    uint64_t stopped = 0;
    while (c.stopped_ms != 0 && stopped < c.stopped_ms && !done) {
      EXPECT_LT(stopped, timeout_ms) << "the job waited past the time-out";
      clock.Advance(kStep);
      stopped += kStep;
      next_round();
    }
    if (c.whole) {
      EXPECT_FALSE(done) << "gave up after " << stopped << " ms";
      device->Pause(false);
    }
    writer.join();
    if (c.whole) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(written, data.size());
      EndJob(job);
      Bytes all = head;
      all.insert(all.end(), data.begin(), data.end());
      EXPECT_EQ(device->HostBytes(), all) << "each byte once";
      continue;
    }
    EXPECT_EQ(result, kDCPCancelled);
    EXPECT_TRUE(path.IsAborted());
    EXPECT_EQ(spl::EndDocPrinter(job.printer()), 0);
    const uint32_t error = spl::GetLastError();
    if (c.stopped_ms == 0) {
      EXPECT_EQ(error, spl::ERROR_DEV_NOT_EXIST);
      EXPECT_EQ(stopped, 0u) << "gone at once";
    } else {
      EXPECT_EQ(error, spl::ERROR_TIMEOUT);
      // The job's end names the time-out in force and where it comes from.
      const std::string set = c.setting ? win::ToUtf8(c.setting) : "";
      const std::string in_force =
          c.setting ? set + " s (WIN.INI [windows] TransmissionRetryTimeout=" + set + ")"
                    : "45 s (WIN.INI [windows] TransmissionRetryTimeout is not set: the default)";
      EXPECT_NE(spl::JobEndText(error).find("the port's write time-out, " + in_force), std::string::npos)
          << spl::JobEndText(error);
      EXPECT_GE(stopped, timeout_ms);
    }
    spl::ClosePrinter(job.printer());
    job.printer() = nullptr;
  }
}

TEST_F(StreamPathTest, ThePathsOwnDocumentNeedsAPrinter) {
  bool ok = true;
  IOMan io(u"Nowhere", u"", caps_, nullptr, &ok, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(io.WriteData("x", 1), kIONoPath);

  CISErr err = 0;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(static_cast<int32_t>(common.RetrieveDWord(u"ErrorGlobalReturn")), kDCPNoSpooler) << "logged";
  char16_t source[16] = {};
  ASSERT_EQ(common.RetrieveStr(u"ErrorSourceFile", source, 16), 0);
  EXPECT_EQ(std::u16string(source), u"ntdcomm");

  std::unique_ptr<DataCommPath> path;
  EXPECT_EQ(CreateAndOpenStreamPath(nullptr, &path, u"", caps_, nullptr, u"Nowhere"), kDCPNoSpooler);
  ASSERT_NE(path, nullptr) << "handed out with the error";
  EXPECT_FALSE(path->IsPathOpen());
  EXPECT_EQ(CreateAndOpenStreamPath(nullptr, &path, u"", nullptr, nullptr, u"Office"), -4);
  EXPECT_EQ(path, nullptr);

  ASSERT_EQ(spl::InjectFault("StartDocPrinterW", spl::ERROR_INVALID_PARAMETER, 1), 0u);
  EXPECT_EQ(CreateAndOpenStreamPath(nullptr, &path, u"", caps_, nullptr, u"Office"), kDCPNoSpooler);
  EXPECT_EQ(CreateAndOpenStreamPath(nullptr, &path, u"", caps_, nullptr, u"Office"), 0);
  EXPECT_TRUE(path->IsPathOpen());
  uint32_t count = 5;
  EXPECT_EQ(path->ReadData(nullptr, 0, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(path->RegisterStatusWindow(kMonitorWindow), kDCPNoSpooler);
  EXPECT_EQ(path->QueryPenType(nullptr, 0, &count), kDCPNoPenQuery);
}

// Two jobs on two threads (the spooler's threads) each send every command.
TEST_F(StreamPathTest, TwoJobsOnTwoThreadsLoseNoCommand) {
  constexpr int kCommands = 2000;
  std::atomic<int> ready{0};
  TestJob& first = StartJob(u"Office");
  TestJob& second = StartJob(u"Second");
  auto run = [&](TestJob* job, uint8_t level) {
    bool ok = false;
    IOMan io(u"", u"", caps_, nullptr, &ok, job->context());
    ASSERT_TRUE(ok);
    const Bytes packet = Packet([level](SCPPacket* p) { return SCPBuildMaintenanceLevel(p, level); });
    const Bytes data = Pattern(3000, level);
    ++ready;
    while (ready < 2) std::this_thread::yield();
    for (int i = 0; i < kCommands; ++i) {
      EXPECT_EQ(io.SendCommand(packet.data(), static_cast<uint32_t>(packet.size())), 0);
      if (i % 50 == 0) {
        EXPECT_EQ(io.WriteData(data.data(), static_cast<uint32_t>(data.size())), 0);
      }
    }
  };
  std::thread a(run, &first, 2), b(run, &second, 3);
  a.join();
  b.join();
  EndJob(first);
  EndJob(second);
  for (const auto& [printer, level] : {std::pair{u"Office", 2u}, std::pair{u"Second", 3u}}) {
    size_t commands = 0;
    for (const auto& item : Printed(printer)) {
      if (item.type != FrameType::Command) continue;
      ++commands;
      EXPECT_EQ(item.command.U8(0), level);
    }
    EXPECT_EQ(commands, static_cast<size_t>(kCommands));
  }
}

}  // namespace
