// The jobs of one port take it one after another: a job's bytes reach the
// printer only once the job ahead of it ended, a job cancelled while it
// waits never reaches it, and one that waits past its bound gives up and
// says so.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/parport/device.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_end_text.h"
#include "platform/spooler/port_turn.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 11);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A job on the printer "Local" (LPT1:), on a handle of its own.
struct Job {
  spl::HANDLE h = nullptr;
  uint32_t id = 0;
  Job() {
    EXPECT_NE(spl::OpenPrinterW(u"Local", &h, nullptr), 0);
    spl::DOC_INFO_1W info{u"Document", nullptr, u"RAW"};
    id = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&info));
    EXPECT_NE(id, 0u);
  }
  ~Job() { spl::ClosePrinter(h); }
  spl::BOOL Write(const Bytes& b, uint32_t* error) const {
    uint32_t written = 0;
    const spl::BOOL ok = spl::WritePrinter(h, b.data(), static_cast<uint32_t>(b.size()), &written);
    *error = ok ? 0 : spl::GetLastError();
    EXPECT_EQ(written, ok ? b.size() : 0u);
    return ok;
  }
  // The end's error; 0 when the job printed.
  uint32_t End() const { return spl::EndDocPrinter(h) ? 0 : spl::GetLastError(); }
};

// A write on a thread of its own, as another job's spooler thread makes it.
struct WaitingWrite {
  std::atomic<bool> done{false};
  spl::BOOL ok = 0;
  uint32_t error = 0;
  std::thread thread;
  WaitingWrite(const Job& job, const Bytes& bytes) : thread([&job, bytes, this] {
    ok = job.Write(bytes, &error);
    done = true;
  }) {}
  ~WaitingWrite() {
    if (thread.joinable()) thread.join();
  }
  void Join() { thread.join(); }
};

// The opens and closes the printer saw, in order: 'o' and 'c'.
std::string OpensAndCloses(const par::Device& device) {
  std::string seen;
  for (const par::LogEntry& e : device.Log())
    if (e.kind == par::LogEntry::kOpen || e.kind == par::LogEntry::kClose) seen += e.kind == par::LogEntry::kOpen ? 'o' : 'c';
  return seen;
}

template <class F>
void WaitFor(F done) {
  for (int i = 0; i < 2500 && !done(); ++i) std::this_thread::sleep_for(2ms);
}

class PortTurns : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(spl::AddPrinter({u"Local", u"LPT1:", u"CV Brevant B87 Printer", {}, {}}), 0u);
    served_ = std::make_unique<par::Device>("LPT1");
    ASSERT_TRUE(served_->valid());
  }
  void TearDown() override {
    served_.reset();
    RootTest::TearDown();
  }
  // The printer's port, served in the test's root.
  par::Device& device() { return *served_; }
  std::unique_ptr<par::Device> served_;
};

TEST_F(PortTurns, TheJobsOfAPortReachItsPrinterOneAfterTheOther) {
  const Bytes a1 = Pattern(3000, 1), a2 = Pattern(2000, 2), b = Pattern(2500, 3);
  Job first, second;
  uint32_t error = 0;
  ASSERT_TRUE(first.Write(a1, &error)) << error;
  WaitingWrite waiting(second, b);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(waiting.done) << "the second job waits for the port";
  EXPECT_EQ(device().HostBytes(), a1);
  ASSERT_TRUE(first.Write(a2, &error)) << error;
  EXPECT_EQ(first.End(), 0u);
  waiting.Join();
  EXPECT_TRUE(waiting.ok) << waiting.error;
  EXPECT_EQ(second.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({a1, a2, b})) << "each job whole, one after the other";
  WaitFor([&] { return device().open_handles() == 0; });
  EXPECT_EQ(OpensAndCloses(device()), "ococ") << "the second job opens the port once the first closed it";
}

// Cancelled in the queue while it waits (by a person, or as its program
// is interrupted): none of it reaches the printer, and its end says so.
TEST_F(PortTurns, AJobCancelledWhileItWaitsForItsPortNeverReachesIt) {
  for (const uint32_t command : {spl::JOB_CONTROL_CANCEL, spl::JOB_CONTROL_DELETE}) {
    SCOPED_TRACE(command);
    device().ClearLog();
    const size_t before = device().HostBytes().size();
    const Bytes a = Pattern(1000, 4), b = Pattern(1000, 5);
    Job first, second;
    uint32_t error = 0;
    ASSERT_TRUE(first.Write(a, &error)) << error;
    WaitingWrite waiting(second, b);
    std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(waiting.done);
    ASSERT_NE(spl::SetJobW(first.h, second.id, 0, nullptr, command), 0);
    waiting.Join();
    const uint32_t cancelled = command == spl::JOB_CONTROL_CANCEL ? spl::ERROR_OPERATION_ABORTED : spl::ERROR_CANCELLED;
    EXPECT_FALSE(waiting.ok);
    EXPECT_EQ(waiting.error, cancelled);
    EXPECT_EQ(second.End(), cancelled);
    EXPECT_EQ(first.End(), 0u);
    const Bytes host = device().HostBytes();
    EXPECT_EQ(Bytes(host.begin() + static_cast<std::ptrdiff_t>(before), host.end()), a);
    WaitFor([&] { return device().open_handles() == 0; });
    EXPECT_EQ(OpensAndCloses(device()), "oc") << "the cancelled job never opened the port";
  }
}

// A job waits for each job ahead of it afresh; one that keeps the port past
// the bound makes the job behind it give up, with its cause at its end.
TEST_F(PortTurns, AJobThatWaitsPastItsBoundGivesUpAndSaysWhy) {
  win::ManualClock clock;
  const Bytes a = Pattern(500, 6), b = Pattern(500, 7), c = Pattern(500, 8);
  Job first, second, third;
  uint32_t error = 0;
  ASSERT_TRUE(first.Write(a, &error)) << error;
  WaitingWrite second_waits(second, b);
  std::this_thread::sleep_for(100ms);
  clock.Advance(spl::kPortTurnWaitMs - 60000);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(second_waits.done);
  EXPECT_EQ(first.End(), 0u);
  second_waits.Join();
  ASSERT_TRUE(second_waits.ok) << second_waits.error;

  WaitingWrite third_waits(third, c);
  std::this_thread::sleep_for(100ms);
  clock.Advance(spl::kPortTurnWaitMs - 60000);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(third_waits.done) << "the wait began afresh when the second job took the port";
  clock.Advance(120000);
  third_waits.Join();
  EXPECT_FALSE(third_waits.ok);
  EXPECT_EQ(third_waits.error, spl::ERROR_BUSY);
  EXPECT_EQ(third.End(), spl::ERROR_BUSY);
  EXPECT_NE(std::string(spl::JobEndText(spl::ERROR_BUSY)).find("port"), std::string::npos);
  EXPECT_EQ(second.End(), 0u);
  EXPECT_EQ(device().HostBytes(), Cat({a, b})) << "nothing of the job that gave up";
}

}  // namespace
