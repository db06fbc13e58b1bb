/*
 * Checks when a PrinterContext counts as idle and when it may close, along with its starting
 * values and the remote flag that Attach sets. The two rule tests run tables in which each row
 * gets a new context, so that rows cannot affect one another. The wait for a server's job is one
 * sequence on a manual clock, each step building on the time and state left before it.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "watcher/lib/printer_context.h"

namespace {

using Context = testing_support::RootTest;

TEST_F(Context, StartsWithTheOwnNamesAndNoJob) {
  PrinterContext c;
  EXPECT_FALSE(std::u16string(c.jobComputer).empty());
  EXPECT_FALSE(std::u16string(c.jobUser).empty());
  EXPECT_EQ(c.jobId, -1);
  EXPECT_EQ(c.lockIndex, -1);
  EXPECT_EQ(c.portType, kPortParallel);
  c.Attach(u"\\\\SERVER\\Office", u"LPT1:");
  EXPECT_EQ(c.printerRemote, 1u);
  // Attaching again works the flag out afresh, so the remote mark of the first name does not stay.
  c.Attach(u"Office", u"LPT1:");
  EXPECT_EQ(c.printerRemote, 0u);
}

// A context with no change is idle, so a false comes from the row's own change. A noted server job
// counts only on a network port whose printer is not remote. Near pairs mark the limits: activity
// 10 is idle where 9 and 11 are not, and code 0xA1100035 is idle where 0xA1100034 is not.
TEST_F(Context, IdleOnlyWhenNothingRunsOrWaits) {
  using Change = std::function<void(PrinterContext&)>;
  auto dialog = reinterpret_cast<ui::HWND>(uintptr_t{0x10});
  struct Case {
    const char* what;
    Change change;
    bool idle;
  } cases[] = {
      {"nothing", [](PrinterContext&) {}, true},
      {"network", [](PrinterContext& c) { c.portType = kPortNetwork; }, true},
      {"network job notice", [](PrinterContext& c) { c.portType = kPortNetwork, c.networkNotice = 1; }, false},
      {"network USB", [](PrinterContext& c) { c.portType = kPortNetwork, c.usbPort = 1; }, true},
      {"network job at its server", [](PrinterContext& c) { c.portType = kPortNetwork, c.NoteServerJob(); }, false},
      {"connection's job", [](PrinterContext& c) { c.portType = kPortNetwork, c.printerRemote = 1, c.NoteServerJob(); }, true},
      {"parallel port's job", [](PrinterContext& c) { c.NoteServerJob(); }, true},
      {"job", [](PrinterContext& c) { c.activity = 1; }, false},
      {"cleaning", [](PrinterContext& c) { c.activity = 2; }, false},
      {"test page", [](PrinterContext& c) { c.activity = 3; }, false},
      {"busy 8", [](PrinterContext& c) { c.activity = 8; }, false},
      {"cable test", [](PrinterContext& c) { c.activity = 9; }, false},
      {"no status", [](PrinterContext& c) { c.activity = 10; }, true},
      {"pen alignment", [](PrinterContext& c) { c.activity = 11; }, false},
      {"code A1100034", [](PrinterContext& c) { c.devState.eventError = 0xA1100034; }, false},
      {"other code", [](PrinterContext& c) { c.devState.eventError = 0xA1100035; }, true},
      {"sequence", [](PrinterContext& c) { c.sequence = 1; }, false},
      {"control task", [](PrinterContext& c) { c.controlTask = 1; }, false},
      {"open job", [](PrinterContext& c) { c.devState.jobOpen = 1; }, false},
      {"retry timer", [](PrinterContext& c) { c.retryTimer = 3; }, false},
      {"error dialog", [&](PrinterContext& c) { c.errorDialog = dialog; }, false},
      {"information", [&](PrinterContext& c) { c.infoDialog = dialog; }, false},
      {"message box", [&](PrinterContext& c) { c.messageBox = dialog; }, false},
      {"queued jobs", [](PrinterContext& c) { c.queueEmpty = 0; }, false},
  };
  for (const Case& k : cases) {
    PrinterContext c;
    k.change(c);
    EXPECT_EQ(c.Idle(), k.idle) << k.what;
  }
}

// A local printer on a network port waits for its server's word that its
// job is done. Until the server first speaks of the job it waits for ever:
// the job may wait in the server's queue as long as the jobs ahead of it
// move on. Once the server has spoken, 45 minutes of silence (not a
// millisecond less or more) end the wait; each word counts them afresh, a
// new job of this computer waits for the first word again, and the job's
// end ends the wait.
TEST_F(Context, ANetworkPortsJobIsAwaitedUntilItsServerSpeaksThenFortyFiveMinutesSinceItsLastWord) {
  win::ManualClock clock;
  PrinterContext c;
  c.portType = kPortNetwork;
  c.NoteServerJob();
  // This is 259,200,000 ms, 96 times the 45-minute limit, so a limit counted from NoteServerJob
  // would show here.
  clock.Advance(3ull * 24 * 60 * 60 * 1000);
  EXPECT_FALSE(c.Idle()) << "three days in the server's queue";

  c.HearServerJob();
  // 45 * 60 * 1000 is 2,700,000, so this stops one millisecond short.
  clock.Advance(2699999);
  EXPECT_FALSE(c.Idle()) << "44:59.999 after the server's first word";
  // Without a fresh count, the next step would bring the silence to 5,399,998 ms and the context
  // would be idle.
  c.HearServerJob();
  clock.Advance(2699999);
  EXPECT_FALSE(c.Idle()) << "44:59.999 after the server's next word";
  clock.Advance(1);
  EXPECT_TRUE(c.Idle()) << "45:00 after the server's last word";
  // Running out of time does not forget the job, so a word can start the wait again; after
  // ServerJobDone below it cannot.
  c.HearServerJob();
  EXPECT_FALSE(c.Idle()) << "a late word of the job: the server prints it";

  // Drops the word just heard; if it still counted, the 2,700,000 ms that follow would end the
  // wait.
  c.NoteServerJob();
  clock.Advance(2700000);
  EXPECT_FALSE(c.Idle()) << "the next job, not yet spoken of";
  c.ServerJobDone();
  EXPECT_TRUE(c.Idle()) << "the job is done";
  c.HearServerJob();
  EXPECT_TRUE(c.Idle()) << "a word after the end waits for nothing";
}

// On a parallel port bidiEnabled and jobOpen block closing only together, while relock blocks it
// alone. The network and serial rows set all three and may still close, so the port type outweighs
// them.
TEST_F(Context, AParallelPortWithABidirectionalJobOrARelockMayNotClose) {
  struct Case {
    PORTTYPE type;
    uint32_t bidi, jobOpen, relock;
    bool mayClose;
  } cases[] = {
      {kPortParallel, 0, 0, 0, true},  {kPortParallel, 1, 0, 0, true},  {kPortParallel, 0, 1, 0, true},
      {kPortParallel, 1, 1, 0, false}, {kPortParallel, 0, 0, 1, false}, {kPortNetwork, 1, 1, 1, true},
      {kPortSerial, 1, 1, 1, true},
  };
  for (const Case& k : cases) {
    PrinterContext c;
    c.portType = k.type;
    c.bidiEnabled = k.bidi;
    c.devState.jobOpen = k.jobOpen;
    c.relock = k.relock;
    EXPECT_EQ(c.MayClose(), k.mayClose) << k.type << k.bidi << k.jobOpen << k.relock;
  }
}

}  // namespace
