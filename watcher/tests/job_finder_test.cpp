#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor.h"
#include "platform/parport/device.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/port_turn.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/bounded_join.h"
#include "platform/testing/root_fixture.h"
#include "watcher/lib/job_finder.h"
#include "watcher/lib/job_status_text.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/spooler_watch.h"

namespace {

TEST(JobFinder, WhichJobsMayBeShown) {
  // Qualifies by the Part's rules; and prints too (only such a job is shown).
  constexpr uint32_t kPrinting = spl::JOB_STATUS_PRINTING;
  struct Case {
    const char16_t* status;
    uint32_t bits;
    bool qualifies, prints;
  } cases[] = {
      {nullptr, 0, true, false},  // waits for its port
      {nullptr, spl::JOB_STATUS_SPOOLING, true, false},
      {nullptr, kPrinting | spl::JOB_STATUS_SPOOLING, true, true},
      {nullptr, spl::JOB_STATUS_PAUSED | kPrinting, false, false},
      {u"", spl::JOB_STATUS_DELETING | kPrinting, false, false},
      {nullptr, spl::JOB_STATUS_PRINTED, false, false},
      {nullptr, spl::JOB_STATUS_DELETED, false, false},
      {u"Out of paper [30]a1100034", spl::JOB_STATUS_PAUSED, true, false},  // a text keeps a paused job
      {u"Out of paper [30]a1100034", spl::JOB_STATUS_PAUSED | kPrinting, true, true},
      {u"Cancelled [10]00000000", kPrinting, false, false},
  };
  for (const Case& c : cases) {
    spl::JOB_INFO_2W job{};
    job.pStatus = const_cast<char16_t*>(c.status);
    job.Status = c.bits;
    EXPECT_EQ(JobQualifies(job), c.qualifies) << c.bits;
    EXPECT_EQ(JobPrints(job), c.prints) << c.bits;
  }
}

TEST(JobFinder, TheTimeTextIsLocal) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(JobTimeText({2026, 3, 0, 7, 9, 5, 4, 0}), u"03/07/2026   09:05:04");
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(JobTimeText({2026, 12, 0, 31, 23, 30, 0, 0}), u"01/01/2027   00:30:00");
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

class Finder : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant", {}, {}}), 0u);
    ASSERT_NE(spl::OpenPrinterW(u"Office", &h, nullptr), 0);
  }
  void TearDown() override {
    spl::ClosePrinter(h);
    RootTest::TearDown();
  }
  uint32_t Start(const char16_t* name) {
    spl::DOC_INFO_1W doc{name, nullptr, u"RAW"};
    return spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&doc));
  }
  spl::HANDLE h = nullptr;
};

TEST_F(Finder, TheFirstJobThatMayBeShownIsShown) {
  PrinterContext context;
  context.Attach(u"Office", u"LPT1:");
  EXPECT_FALSE(FindShownJob(context, h));
  EXPECT_EQ(context.queueEmpty, 1u);
  EXPECT_EQ(context.jobId, -1);

  // Only one document runs per handle here: each job has its own.
  const uint32_t cancelled = Start(u"Cancelled one");
  ASSERT_NE(cancelled, 0u);
  ASSERT_TRUE(WriteJobStatusText(h, cancelled, FormatJobStatusText(u"Cancelled", 10, 0)));
  spl::HANDLE h2 = nullptr, h3 = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &h2, nullptr), 0);
  ASSERT_NE(spl::OpenPrinterW(u"Office", &h3, nullptr), 0);
  spl::DOC_INFO_1W paused_doc{u"Paused one", nullptr, u"RAW"}, shown_doc{u"Letter", nullptr, u"RAW"};
  const uint32_t paused = spl::StartDocPrinterW(h2, 1, reinterpret_cast<const uint8_t*>(&paused_doc));
  ASSERT_NE(spl::SetJobW(h2, paused, 0, nullptr, spl::JOB_CONTROL_PAUSE), 0);
  const uint32_t shown = spl::StartDocPrinterW(h3, 1, reinterpret_cast<const uint8_t*>(&shown_doc));
  ASSERT_NE(shown, 0u);

  ASSERT_TRUE(FindShownJob(context, h));
  EXPECT_EQ(context.queueEmpty, 0u);
  EXPECT_EQ(context.jobId, static_cast<int32_t>(shown));
  EXPECT_EQ(std::u16string(context.documentName), u"Letter");
  EXPECT_EQ(context.pagesSent, 1);
  EXPECT_EQ(context.devState.jobOpen, 1u);
  EXPECT_EQ(context.activity, 1);
  EXPECT_EQ(std::u16string(context.jobTimeText).size(), 21u);
  EXPECT_EQ(context.jobOtherComputer, 0u);  // started here
  EXPECT_EQ(context.jobRemoteOwner, 0u);    // a local printer
  EXPECT_EQ(context.devModeAvailable, 0u);  // RAW: no preview
  spl::ClosePrinter(h2);
  spl::ClosePrinter(h3);
}

}  // namespace

namespace {

// The computer that started a job is the one named while it started.
class ComputerNamed {
 public:
  explicit ComputerNamed(const char* name) {
    const char* old = std::getenv("BREVANT_COMPUTERNAME");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("BREVANT_COMPUTERNAME", name, 1);
  }
  ~ComputerNamed() {
    if (had_) setenv("BREVANT_COMPUTERNAME", saved_.c_str(), 1); else unsetenv("BREVANT_COMPUTERNAME");
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST_F(Finder, AJobOfAnotherComputerIsMarked) {
  uint32_t job = 0;
  {
    ComputerNamed other("FARAWAY");
    job = Start(u"From afar");
  }
  ASSERT_NE(job, 0u);
  struct Case {
    const char* own;
    const char16_t* printer;
    PORTTYPE type;
    uint32_t other, remoteOwner;
  } cases[] = {
      {"HERE", u"Office", kPortParallel, 1, 0},
      {"faraway", u"Office", kPortParallel, 0, 0},               // names compare without case
      {"FARAWAY", u"\\\\SERVER\\Office", kPortNetwork, 0, 1},    // a connection: the job is ours
      {"HERE", u"\\\\SERVER\\Office", kPortNetwork, 1, 0},
  };
  for (const Case& c : cases) {
    ComputerNamed own(c.own);
    PrinterContext context;
    context.Attach(c.printer, u"LPT1:");
    context.portType = c.type;
    ASSERT_TRUE(FindShownJob(context, h));
    EXPECT_EQ(context.jobOtherComputer, c.other) << c.own;
    EXPECT_EQ(context.jobRemoteOwner, c.remoteOwner) << c.own;
  }
}

}  // namespace

namespace {

// On a port a printer serves, a job prints once it holds the port's turn
// (port_turn.h): the first job of the queue is not shown while it waits for
// the turn (nothing of it reached the printer, so no text of the printer
// may go to it); once it prints it is shown, and stays shown ahead of a job
// that has not printed yet.
TEST_F(Finder, OnlyAJobThatPrintsIsShown) {
  par::Device port("LPT1");
  ASSERT_TRUE(port.valid());
  PrinterContext context;
  context.Attach(u"Office", u"LPT1:");
  uint32_t error = 0;
  std::shared_ptr<spl::PortTurn> other = spl::PortTurn::Wait(u"LPT1:", "a language monitor", 0, nullptr, &error);
  ASSERT_NE(other, nullptr) << error;
  const uint32_t first = Start(u"First");
  ASSERT_NE(first, 0u);
  std::atomic<bool> written{false};
  std::thread writer([&] {
    uint32_t n = 0;
    EXPECT_NE(spl::WritePrinter(h, "abc", 3, &n), 0) << spl::GetLastError();
    written = true;
  });
  EXPECT_FALSE(testing_support::Within([&] { return written.load(); }, std::chrono::milliseconds(200)));
  EXPECT_FALSE(FindShownJob(context, h)) << "the job waits for its port";
  EXPECT_EQ(context.queueEmpty, 0u);
  EXPECT_EQ(context.jobId, -1);
  other.reset();
  testing_support::JoinWithin(writer, [&] { return written.load(); }, "the first job's write (its port's turn)");
  spl::HANDLE h2 = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &h2, nullptr), 0);
  spl::DOC_INFO_1W doc{u"Second", nullptr, u"RAW"};
  ASSERT_NE(spl::StartDocPrinterW(h2, 1, reinterpret_cast<const uint8_t*>(&doc)), 0u);
  ASSERT_TRUE(FindShownJob(context, h));
  EXPECT_EQ(context.jobId, static_cast<int32_t>(first));
  EXPECT_EQ(std::u16string(context.documentName), u"First");
  EXPECT_NE(spl::EndDocPrinter(h), 0);
  spl::ClosePrinter(h2);
}

TEST_F(Finder, ThePollShowsAJobUntilItIsGone) {
  PrinterContext context;
  context.Attach(u"Office", u"LPT1:");
  ASSERT_TRUE(OpenSpoolerWatch(context));
  EXPECT_TRUE(JobsChanged(context));  // the first look always counts
  EXPECT_FALSE(JobsChanged(context));
  UpdateJobDisplay(context);
  EXPECT_EQ(context.jobId, -1);
  EXPECT_EQ(context.lookForJob, 0u);  // nothing there: stop looking until a change

  const uint32_t job = Start(u"Letter");
  ASSERT_NE(job, 0u);
  UpdateJobDisplay(context);
  EXPECT_EQ(context.jobId, static_cast<int32_t>(job));
  EXPECT_EQ(std::u16string(context.documentName), u"Letter");

  // Marked cancelled by a status monitor: no longer shown.
  ASSERT_TRUE(WriteJobStatusText(h, job, FormatJobStatusText(u"Cancelled", 10, 0)));
  context.devState.eventType = 62;
  UpdateJobDisplay(context);
  EXPECT_EQ(context.jobId, -1);
  EXPECT_EQ(context.documentName[0], 0);
  EXPECT_EQ(context.devState.jobOpen, 0u);
  EXPECT_EQ(context.devState.eventType, 0u);
  EXPECT_EQ(context.activity, 0);
  CloseSpoolerWatch(context);
  EXPECT_EQ(context.spooler, nullptr);
}

}  // namespace

namespace {

// The engine says a job is open (a job of another process, read through
// its printer) that this monitor never showed: once the queue is empty the
// job is over, and the monitor may go idle. While the queue holds a job
// that is not shown (paused), or the printer is another computer's, the
// engine's word stands.
TEST_F(Finder, AJobTheEngineReportedIsOverOnceTheQueueIsEmpty) {
  PrinterContext context;
  context.Attach(u"Office", u"LPT1:");
  ASSERT_TRUE(OpenSpoolerWatch(context));
  context.devState.jobOpen = 1;
  UpdateJobDisplay(context);
  EXPECT_EQ(context.jobId, -1);
  EXPECT_EQ(context.devState.jobOpen, 0u);
  EXPECT_TRUE(context.Idle());
  context.devState.jobOpen = 1;  // the engine says so again, with no change in the queue
  UpdateJobDisplay(context);
  EXPECT_EQ(context.devState.jobOpen, 0u);
  // A connection to another computer's printer: its job may be open at the
  // server with nothing queued here.
  context.portType = kPortNetwork;
  context.printerRemote = 1;
  context.devState.jobOpen = 1;
  UpdateJobDisplay(context);
  EXPECT_EQ(context.devState.jobOpen, 1u);
  context.portType = kPortParallel;
  context.printerRemote = 0;

  const uint32_t paused = Start(u"Paused");
  ASSERT_NE(paused, 0u);
  ASSERT_NE(spl::SetJobW(h, paused, 0, nullptr, spl::JOB_CONTROL_PAUSE), 0);
  context.devState.jobOpen = 1;
  UpdateJobDisplay(context);
  EXPECT_EQ(context.jobId, -1);
  EXPECT_EQ(context.queueEmpty, 0u);
  EXPECT_EQ(context.devState.jobOpen, 1u);
  EXPECT_FALSE(context.Idle());
  CloseSpoolerWatch(context);
}

TEST_F(Finder, CancelMarksAndCancelsTheShownJob) {
  PrinterContext context;
  context.Attach(u"Office", u"LPT1:");
  ASSERT_TRUE(OpenSpoolerWatch(context));
  const uint32_t job = Start(u"Letter");
  UpdateJobDisplay(context);
  ASSERT_EQ(context.jobId, static_cast<int32_t>(job));
  spl::HANDLE other = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &other, nullptr), 0);
  CancelShownJob(context, u"Cancelled");
  EXPECT_EQ(context.cancelRequested, 1u);
  EXPECT_EQ(context.jobId, -1);
  // Another client reads the cancelled mark, or finds the job gone.
  uint32_t needed = 0;
  if (spl::GetJobW(other, job, 2, nullptr, 0, &needed) || needed) {
    std::vector<uint64_t> buffer((needed + 7) / 8);
    ASSERT_NE(spl::GetJobW(other, job, 2, reinterpret_cast<uint8_t*>(buffer.data()), needed, &needed), 0);
    const auto* info = reinterpret_cast<const spl::JOB_INFO_2W*>(buffer.data());
    EXPECT_EQ(std::u16string(info->pStatus), u"Cancelled [10]00000000");
    EXPECT_EQ(std::u16string(info->pParameters), u"Cancelled [10]00000000");
  }
  // The writer's next write fails: the spooler cancelled the job.
  uint32_t written = 0;
  EXPECT_EQ(spl::WritePrinter(h, "x", 1, &written), 0);
  spl::ClosePrinter(other);
  CloseSpoolerWatch(context);
}

}  // namespace

namespace {

TEST_F(Finder, TheReaderCountsPagesAndNoticesAJobNoLongerOurs) {
  uint32_t job = 0;
  {
    ComputerNamed other("FARAWAY");
    job = Start(u"From afar");
  }
  ASSERT_NE(job, 0u);
  PrinterContext context;
  context.Attach(u"\\\\SERVER\\Office", u"LPT1:");
  context.portType = kPortNetwork;
  context.spooler = h;
  {
    ComputerNamed own("FARAWAY");
    ASSERT_TRUE(FindShownJob(context, h));
    EXPECT_EQ(context.pagesSent, 1);  // the finder counts the page being sent
    EXPECT_EQ(ReadShownJob(context), kJobShown);
    EXPECT_EQ(context.pagesSent, 0);  // the reader, the pages printed
    EXPECT_EQ(context.jobDoneNotice, 0u);
  }
  ComputerNamed own("HERE");
  EXPECT_EQ(ReadShownJob(context), kJobShown);
  EXPECT_EQ(context.jobDoneNotice, 1u);
  context.jobId = static_cast<int32_t>(job + 100);
  EXPECT_EQ(ReadShownJob(context), kJobGone);
  context.spooler = nullptr;  // the fixture closes it
}

}  // namespace

namespace {

// A fault shown while the monitor knew no job yet (a fault on the first
// page, met before the job was found): the code is not shown again, so it
// is written into the job's status text when the job is found, and only
// while it is still the code shown.
TEST_F(Finder, AnErrorShownBeforeTheJobWasFoundIsWrittenIntoItOnceFound) {
  constexpr uint32_t kShown = 0x21100034;
  Monitor::MonInit(nullptr);  // the error's caption comes from the resource module
  for (const bool still_shown : {true, false}) {
    SCOPED_TRACE(still_shown);
    PrinterContext context;
    context.Attach(u"Office", u"LPT1:");
    context.portType = kPortParallel;
    ASSERT_TRUE(OpenSpoolerWatch(context));
    context.shownCode = still_shown ? kShown : 0;
    context.jobTextPending = kShown;
    const uint32_t job = Start(u"Letter");
    ASSERT_NE(job, 0u);
    UpdateJobDisplay(context);
    ASSERT_EQ(context.jobId, static_cast<int32_t>(job));
    EXPECT_EQ(ReadJobStatusCode(h, job), still_shown ? kShown : 0u);
    EXPECT_EQ(context.jobTextPending, still_shown ? 0u : kShown);
    spl::EndDocPrinter(h);
    CloseSpoolerWatch(context);
  }
  Monitor::MonDeInit();
}

}  // namespace
