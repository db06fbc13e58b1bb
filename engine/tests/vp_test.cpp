/*
 * Exercises the process's printer registry through its free functions: creating, finding, sharing
 * and destroying printers, then the busy marks and cancel states kept for a registered printer.
 * The Registry tests register their own printers and count holders by hand, because a printer
 * stays findable until its last holder has destroyed it. The Yield tests begin with a printer and
 * a job context from SetUp and check how TlxYield turns a cancel state into a status for that
 * context. Expected statuses are written as plain numbers, so a changed constant shows up here as
 * a failure.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "engine/tests/engine_fixture.h"
#include "engine/virtual_printer.h"
#include "engine/vp.h"

namespace {

using enginetest::EngineTest;
using enginetest::ServedCaps;
using Registry = EngineTest;

// Lookups match model and port without regard to case or a trailing colon, while Port() keeps the
// spelling given at creation.
TEST_F(Registry, KeysIgnoreCaseAndATrailingColon) {
  VirtualPrinter* vp = nullptr;
  ASSERT_EQ(VPCreate(u"lpt1:", u"LPT1:", u"Brevant 600", u"Office", &vp, 42), 0);
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(std::u16string(vp->Port()), u"lpt1:");
  EXPECT_EQ(vp->Capabilities(), &caps);
  for (const char16_t* port : {u"LPT1", u"lpt1", u"LPT1:", u"Lpt1:"}) {
    VirtualPrinter* found = nullptr;
    EXPECT_EQ(VPFindPointer(u"BREVANT 600", port, &found), 0);
    EXPECT_EQ(found, vp);
  }
  VirtualPrinter* other = nullptr;
  EXPECT_EQ(VPFindPointer(u"Brevant 600", u"LPT2", &other), -903);
  EXPECT_EQ(other, nullptr);
  // The same model and port cannot be registered twice.
  EXPECT_EQ(VPCreate(u"LPT1", u"LPT1", u"brevant 600", u"Other", &other, 0), -904);
  EXPECT_EQ(other, nullptr);

  uint32_t value = 0;
  VirtualPrinter* got = nullptr;
  // Finding an existing printer adds a holder and returns the number stored at creation, here 42.
  // From here on two VPDestroy calls are needed.
  ASSERT_EQ(VPGetPointer(u"LPT1:", u"LPT1:", u"Brevant 600", u"Office", &got, &value), 0);
  EXPECT_EQ(got, vp);
  EXPECT_EQ(value, 42u);
  EXPECT_EQ(VPDestroy(vp), 0);  // one of two holders
  EXPECT_EQ(VPFindPointer(u"Brevant 600", u"LPT1", &got), 0);
  EXPECT_EQ(VPDestroy(vp), 0);
  EXPECT_EQ(VPFindPointer(u"Brevant 600", u"LPT1", &got), -903);
  // An address that was never registered must be refused without being read as a printer: an int
  // is far smaller than a VirtualPrinter.
  int not_a_printer = 0;
  EXPECT_EQ(VPDestroy(reinterpret_cast<VirtualPrinter*>(&not_a_printer)), -904);
  EXPECT_EQ(VPDestroy(nullptr), -904);
}

// Jobs started together in one root, each in a process of its own, all get
// the printer of their model and port (with their status monitors beside
// them, more processes than a handful hold it at once).
TEST_F(Registry, EveryProcessThatStartsAJobTogetherGetsThePrinter) {
  constexpr int kProcesses = 16;
  // All children share one pipe and write one byte each, so the parent can count answers in
  // whatever order they arrive.
  int answers[2];
  ASSERT_EQ(::pipe(answers), 0);
  std::vector<pid_t> jobs;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      VirtualPrinter* vp = nullptr;
      uint32_t value = 0;
      // The child reports its result as a byte instead of using a gtest check, since a failure
      // recorded in its copy of the process would not reach the parent.
      const char ok = VPGetPointer(u"LPT1:", u"LPT1:", u"Brevant 600", u"Office", &vp, &value) == 0 ? 1 : 0;
      // The child leaves through _exit, so it never returns into the test runner or runs the
      // fixture's teardown a second time.
      if (::write(answers[1], &ok, 1) != 1) ::_exit(1);
      ::pause();  // holds the printer until the test has every answer
      ::_exit(0);
    }
    jobs.push_back(pid);
  }
  int got = 0;
  for (int i = 0; i < kProcesses; ++i) {
    char ok = 0;
    // Each byte is 1 or 0, so the sum is the number of children that got the printer; 16 is a
    // pass.
    if (::read(answers[0], &ok, 1) == 1) got += ok;
  }
  // The children wait in pause, so a signal has to end them. All are killed before the first wait,
  // and waitpid then reaps each one.
  for (pid_t pid : jobs) ::kill(pid, SIGKILL);
  for (pid_t pid : jobs) ::waitpid(pid, nullptr, 0);
  ::close(answers[0]);
  ::close(answers[1]);
  EXPECT_EQ(got, kProcesses);
}

TEST_F(Registry, TenPrintersFitAndAnEleventhIsRefused) {
  VirtualPrinter* made[10] = {};
  for (int i = 0; i < 10; ++i) {
    // Only the port differs, LPT0 to LPT9, which is enough to make ten separate entries of the one
    // model.
    const std::u16string port = u"LPT" + std::u16string(1, char16_t(u'0' + i));
    ASSERT_EQ(VPCreate(port.c_str(), port.c_str(), u"M", u"P", &made[i], 0), 0) << i;
  }
  VirtualPrinter* eleventh = nullptr;
  // Starts at 7 so that the later check for 0 proves the failed call cleared it.
  uint32_t value = 7;
  // The full table gives -904 from VPCreate but -903 from VPGetPointer, so callers cannot compare
  // the two by one number.
  EXPECT_EQ(VPCreate(u"COM1", u"COM1", u"M", u"P", &eleventh, 0), -904);
  EXPECT_EQ(VPGetPointer(u"COM1", u"COM1", u"M", u"P", &eleventh, &value), -903);
  EXPECT_EQ(eleventh, nullptr);
  EXPECT_EQ(value, 0u);
  // A freed slot takes the next one.
  ASSERT_EQ(VPDestroy(made[3]), 0);
  // With no COM1 entry to find, VPGetPointer creates one, which works now that LPT3 has gone.
  EXPECT_EQ(VPGetPointer(u"COM1", u"COM1", u"M", u"P", &eleventh, &value), 0);
  EXPECT_NE(eleventh, nullptr);
  // made[3] was destroyed above and its pointer is stale, so it is left out.
  for (int i = 0; i < 10; ++i)
    if (i != 3) VPDestroy(made[i]);
  VPDestroy(eleventh);
}

TEST_F(Registry, APrinterWithoutCapabilitiesIsNotCreated) {
  // Takes away the capability object that the fixture serves, so construction cannot succeed and
  // no entry may remain.
  ServedCaps() = nullptr;
  VirtualPrinter* vp = nullptr;
  uint32_t value = 0;
  EXPECT_EQ(VPCreate(u"LPT1", u"LPT1", u"M", u"P", &vp, 0), -904);
  EXPECT_EQ(VPGetPointer(u"LPT1", u"LPT1", u"M", u"P", &vp, &value), -903);
  EXPECT_EQ(vp, nullptr);
}

// 900 means busy and 901 not busy. A printer that is not registered reads as not busy, whereas a
// null port is an error.
TEST_F(Registry, BusyMarks) {
  EXPECT_EQ(VPIsVPBusy(u"LPT1", u"M"), 901);  // never registered
  EXPECT_EQ(VPIsVPBusy(nullptr, u"M"), -903);
  EXPECT_EQ(VPSetVPBusy(u"LPT1", u"M"), 0);  // no entry: nothing happens
  EXPECT_EQ(VPIsVPBusy(u"LPT1", u"M"), 901);
  VirtualPrinter* vp = nullptr;
  ASSERT_EQ(VPCreate(u"LPT1", u"LPT1", u"M", u"P", &vp, 0), 0);
  EXPECT_EQ(VPSetVPBusy(u"lpt1:", u"m"), 0);
  EXPECT_EQ(VPIsVPBusy(u"LPT1", u"M"), 900);
  EXPECT_EQ(VPSetVPNotBusy(u"LPT1", u"M"), 0);
  EXPECT_EQ(VPIsVPBusy(u"LPT1", u"M"), 901);
  VPDestroy(vp);
}

TEST_F(Registry, CancelStatesOfBothHalves) {
  // The 5 shows that the out-value is reset to 0 even when the call fails with -4.
  int32_t state = 5;
  EXPECT_EQ(TlxGetCancelState(u"M", u"LPT1", 1, &state), -4);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(TlxSetCancelState(u"M", u"LPT1", 1, 1), -4);

  VirtualPrinter* vp = nullptr;
  ASSERT_EQ(VPCreate(u"LPT1:", u"LPT1:", u"Brevant 600", u"Office", &vp, 0), 0);
  // The back end names the model, the front end the printer.
  EXPECT_EQ(TlxSetCancelState(u"Brevant 600", u"LPT1", 1, 1), 0);
  EXPECT_EQ(TlxGetCancelState(u"BREVANT 600", u"lpt1:", 1, &state), 0);
  EXPECT_EQ(state, 1);
  // The third argument picks the half, 1 for the back end and 0 for the front end. Cancelling one
  // leaves the other at 0.
  EXPECT_EQ(TlxGetCancelState(u"Brevant 600", u"LPT1", 0, &state), 0);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(TlxSetCancelState(u"Office", u"LPT1:", 0, 1), 0);
  // The state was set under the printer name and is read under the model name: both names lead to
  // the same entry.
  EXPECT_EQ(TlxGetCancelState(u"Brevant 600", u"LPT1", 0, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(TlxGetCancelState(u"Office", u"LPT2", 0, &state), -4);
  VPDestroy(vp);
}

// A job context on the registered printer, in either half.
class Yield : public EngineTest {
 protected:
  // The printer has to be added before DCCreate, which names it by printer name and port.
  void SetUp() override {
    EngineTest::SetUp();
    AddPrinter(u"Office", u"LPT1:", u"Brevant 600");
    DCSETUP s{};
    s.xRes = s.yRes = 600;
    s.paperSize1 = s.paperSize2 = 1;
    ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &job, u"Office", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
  }
  // Undoes SetUp in reverse: the context goes first, while the fixture it was made in still
  // stands.
  void TearDown() override {
    DCDestroy(&job, kDCRelease);
    EngineTest::TearDown();
  }
  // The tests change driverMode on this one context to act as either half.
  DeviceContext job;
};

TEST_F(Yield, AnswersCancelledOnlyForTheContextsHalf) {
  EXPECT_EQ(TlxYield(nullptr, 0, 0), 0);
  EXPECT_EQ(TlxYield(&job, 0, 0), 0);
  ASSERT_EQ(TlxSetCancelState(u"Brevant 600", u"LPT1", 1, kCancelled), 0);
  EXPECT_EQ(TlxYield(&job, 0, 0), 0);  // the front end runs on
  job.driverMode = kBackEnd;
  EXPECT_EQ(TlxYield(&job, 20, 0), -6);
  // The cancelled answer is not latched: once the state is back to running, the same context may
  // go on.
  ASSERT_EQ(TlxSetCancelState(u"Brevant 600", u"LPT1", 1, kRunning), 0);
  EXPECT_EQ(TlxYield(&job, 0, 0), 0);

  job.driverMode = kFrontEnd;
  ASSERT_EQ(TlxSetCancelState(u"Office", u"LPT1", 0, kCancelled), 0);
  EXPECT_EQ(TlxYield(&job, 0, 0), -6);
  job.driverMode = 7;  // no half: nothing is asked
  EXPECT_EQ(TlxYield(&job, 0, 0), 0);

  // A context that never went through DCCreate is refused with -4, unlike a null one, which
  // answers 0.
  DeviceContext blank;
  EXPECT_EQ(TlxYield(&blank, 0, 0), -4);
}

// The status monitor's thread cancels; the job's thread sees it at its next
// check.
TEST_F(Yield, ACancelFromAnotherThreadStopsTheJob) {
  // Set before the thread starts, because driverMode is read there without a lock.
  job.driverMode = kBackEnd;
  std::atomic<bool> looping{false};
  std::atomic<int32_t> seen{0};
  std::thread printing([&] {
    looping = true;
    // The bound ends the loop if the cancel is never seen; seen then stays 0 and the test fails
    // instead of hanging.
    for (int band = 0; band < 1000000; ++band) {
      const int32_t st = TlxYield(&job, 0, 0);
      if (st < 0) {
        seen = st;
        return;
      }
      std::this_thread::yield();
    }
  });
  while (!looping) std::this_thread::yield();
  // EXPECT, not ASSERT: returning before the join would destroy a joinable thread and terminate
  // the process.
  EXPECT_EQ(TlxSetCancelState(u"Brevant 600", u"LPT1:", 1, kCancelled), 0);
  printing.join();
  EXPECT_EQ(seen.load(), -6);
}

}  // namespace
