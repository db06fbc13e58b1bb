/*
 * Runs TakePortAt and ReleasePortAt on printer contexts, both directly and as the two operations
 * of a PortLockTable. A context is attached to a port, then opens its engine link, and then takes
 * the port. What a take or release did is read back from the context's flags and from the trap
 * window of the engine's printer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/clock.h"
#include "watcher/lib/port_at_context.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/vp_link.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

using enginetest::ServedCaps;
using PortAtContext = watchertest::WatcherTest;

// The dialog is a bare number, not a window, so that a test can recognise it in TrapWindow. A link
// that fails to open is reported, but the context is returned all the same.
std::unique_ptr<PrinterContext> Opened(const char16_t* printer, uintptr_t dialog) {
  auto c = std::make_unique<PrinterContext>();
  c->Attach(printer, u"LPT1:");
  c->statusDialog = reinterpret_cast<ui::HWND>(dialog);
  EXPECT_TRUE(c->OpenEngineLink());
  return c;
}

TEST_F(PortAtContext, TakingFromAnotherOwnerMovesTheTraps) {
  AddPrinter(u"Lab", u"LPT1:", u"Brevant 600");
  win::ManualClock clock;
  auto a = Opened(u"Office", 0x11);
  auto b = Opened(u"Lab", 0x22);
  // Both links must reach one printer object, because the trap window is read through the link of
  // a even after b has taken the port.
  ASSERT_EQ(a->link->Printer(), b->link->Printer());
  VirtualPrinter* printer = a->link->Printer();
  PortLockTable table(2, {TakePortAt, ReleasePortAt});
  ASSERT_TRUE(table.AssignIndex(*a) && table.AssignIndex(*b));
  ASSERT_EQ(a->lockIndex, b->lockIndex);

  EXPECT_EQ(table.Take(*a, false), 1u);
  EXPECT_EQ(printer->TrapWindow(), 0x11u);
  EXPECT_EQ(a->statusReading, 1u);
  EXPECT_EQ(table.Take(*b, false), 1u);
  EXPECT_EQ(printer->TrapWindow(), 0x22u);
  EXPECT_EQ(a->lockHeld, 0u);
  EXPECT_EQ(a->statusReading, 0u);
  EXPECT_FALSE(a->link->TrapsEnabled());
  EXPECT_TRUE(b->link->TrapsEnabled());
  EXPECT_TRUE(table.Release(*b, false));
  EXPECT_EQ(printer->TrapWindow(), 0u);
}

TEST_F(PortAtContext, WithoutALinkTheStatusIsUnavailable) {
  ServedCaps() = nullptr;  // the engine has no printer for the model
  PrinterContext c;
  c.Attach(u"Office", u"LPT1:");
  EXPECT_FALSE(c.OpenEngineLink());
  TakePortAt(c, false);
  EXPECT_EQ(c.lockHeld, 0u);
  EXPECT_EQ(c.devState.eventError, kStatusUnavailable);
}

TEST_F(PortAtContext, APortWithoutStatusTakesNothing) {
  PrinterContext c;
  c.Attach(u"Office", u"COM1:");
  c.OpenEngineLink();
  // Set beforehand so that the take has to clear it; starting from 0, the last check would hold
  // even if nothing happened.
  c.lockHeld = 1;
  TakePortAt(c, true);
  EXPECT_EQ(c.activity, 10);
  EXPECT_EQ(c.lockHeld, 0u);
}

TEST_F(PortAtContext, AnOpenJobKeepsThePortUnlessForced) {
  auto a = Opened(u"Office", 0x11);
  TakePortAt(*a, false);
  ASSERT_EQ(a->lockHeld, 1u);
  a->devState.jobOpen = 1;
  ReleasePortAt(*a, false);
  EXPECT_EQ(a->lockHeld, 1u);
  ReleasePortAt(*a, true);
  EXPECT_EQ(a->lockHeld, 0u);
  EXPECT_EQ(a->link->Printer()->TrapWindow(), 0u);
}

}  // namespace

namespace {

// An idle context lets go of its port; a network printer's keeps it
// between jobs (idle for it only means that the program may end).
TEST_F(PortAtContext, AnIdleContextLetsGoOfThePort) {
  AddPrinter(u"Shared", u"NET1:", u"Brevant 600");
  for (const char16_t* port : {u"LPT1:", u"NET1:"}) {
    const bool network = port[0] == u'N';
    SCOPED_TRACE(network ? "network port" : "parallel port");
    auto a = std::make_unique<PrinterContext>();
    a->Attach(network ? u"Shared" : u"Office", port);
    a->statusDialog = reinterpret_cast<ui::HWND>(uintptr_t{0x11});
    ASSERT_TRUE(a->OpenEngineLink());
    ASSERT_EQ(a->portType, network ? kPortNetwork : kPortParallel);
    PortLockTable table(1, {TakePortAt, ReleasePortAt});
    ASSERT_TRUE(table.AssignIndex(*a));
    ASSERT_EQ(table.Take(*a, false), 1u);
    // A queue that is not empty makes the context busy, so the call returns false and leaves the
    // lock alone.
    a->queueEmpty = 0;
    EXPECT_FALSE(IdleReleasingPort(*a, table));
    EXPECT_EQ(a->lockHeld, 1u);
    a->queueEmpty = 1;
    EXPECT_TRUE(IdleReleasingPort(*a, table));
    // Both ports report idle with true, but the parallel one ends with lock 0 and no owner, the
    // network one with lock 1 and the context still as owner.
    EXPECT_EQ(a->lockHeld, network ? 1u : 0u);
    EXPECT_EQ(table.Slots()[0].owner, network ? a.get() : nullptr);
  }
}

}  // namespace
