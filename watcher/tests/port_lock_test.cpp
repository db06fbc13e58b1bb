/*
 * Checks how PortLockTable groups contexts into slots, moves a slot's lock from one owner to
 * another, and comes to an end when several tables contend for it. AssignIndex gives a context its
 * slot and comes before the first Take. The table takes and releases through the operations it is
 * given, here those of Ops, which change lockHeld and record each call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/bounded_join.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/process.h"
#include "watcher/lib/port_lock.h"
#include "watcher/lib/printer_context.h"
#include "watcher/tests/both_clocks.h"

namespace {

using PortLock = testing_support::RootTest;

std::unique_ptr<PrinterContext> Context(const char16_t* printer, const char16_t* port) {
  auto c = std::make_unique<PrinterContext>();
  c->Attach(printer, port);
  return c;
}

// Taking and releasing at a context as the status dialog does it: a port
// with an open job is kept unless the release is forced.
struct Ops {
  std::vector<std::string> calls;
  std::vector<watchertest::BothClocks> when;  // of each call
  // The operations keep a pointer to this Ops, so it must stay in place and outlive the table;
  // each test declares it before the table.
  PortLockTable::PortOps Make() {
    return {[this](PrinterContext& c, bool) {
              c.lockHeld = 1;
              calls.push_back("take " + Name(c));
              when.emplace_back();
            },
            [this](PrinterContext& c, bool forced) {
              // With an open job and no force, lockHeld stays 1 and so tells of the refusal; the
              // call is recorded either way.
              if (c.lockHeld && (!c.devState.jobOpen || forced)) c.lockHeld = 0;
              calls.push_back("release " + Name(c));
              when.emplace_back();
            }};
  }
  static std::string Name(const PrinterContext& c) {
    std::string s;
    for (const char16_t* p = c.printerName; *p; ++p) s += static_cast<char>(*p);
    return s;
  }
};

TEST_F(PortLock, TheMutexNameCarriesTheFixedInstanceNumber) {
  EXPECT_EQ(PortLockTable::MutexName(), u"CVK4vglprt4194304");
}

TEST_F(PortLock, ContextsOfOneGroupShareASlot) {
  auto a = Context(u"\\\\Server1\\Office", u"LPT1:");
  auto b = Context(u"\\\\SERVER1\\Lab", u"lpt1:");    // same server, same port
  auto c = Context(u"\\\\Server2\\Office", u"LPT1:");  // another server
  auto d = Context(u"Local A", u"LPT1:");
  auto e = Context(u"Local B", u"LPT1:");             // two local printers
  auto f = Context(u"Local C", u"LPT2:");             // another port
  Ops ops;
  PortLockTable table(6, ops.Make());
  ASSERT_TRUE(table.Valid());
  // The list is evaluated before the loop variable exists, so c.get() in it still means the third
  // context. Slots are numbered as groups first appear: b joins slot 0 of a, and c opens slot 1.
  for (auto* c : {a.get(), b.get(), c.get(), d.get(), e.get(), f.get()}) ASSERT_TRUE(table.AssignIndex(*c));
  EXPECT_EQ(a->lockIndex, 0);
  EXPECT_EQ(b->lockIndex, 0);
  EXPECT_EQ(c->lockIndex, 1);
  EXPECT_EQ(d->lockIndex, 2);
  EXPECT_EQ(e->lockIndex, 2);
  EXPECT_EQ(f->lockIndex, 3);
  EXPECT_EQ(table.Used(), 4u);
  EXPECT_EQ(table.Slots()[0].first, a.get());
  EXPECT_EQ(table.Slots()[2].first, d.get());
}

TEST_F(PortLock, TakingAnOwnedLockChangesNothing) {
  win::ManualClock clock;
  auto a = Context(u"Local A", u"LPT1:");
  Ops ops;
  PortLockTable table(1, ops.Make());
  ASSERT_TRUE(table.AssignIndex(*a));
  EXPECT_EQ(table.Take(*a, false), 1u);
  // The context already owns the slot, so no second take is recorded. A refused take returns 0 as
  // well, so 0 alone does not tell whether the context holds the port.
  EXPECT_EQ(table.Take(*a, false), 0u);
  EXPECT_EQ(table.Slots()[0].owner, a.get());
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"take Local A"}));
  EXPECT_TRUE(table.Release(*a, false));
  EXPECT_EQ(table.Slots()[0].owner, nullptr);
}

TEST_F(PortLock, TakingFromAnotherOwnerReleasesItFirst) {
  win::ManualClock clock;
  auto a = Context(u"Local A", u"LPT1:");
  auto b = Context(u"Local B", u"LPT1:");
  Ops ops;
  PortLockTable table(2, ops.Make());
  ASSERT_TRUE(table.AssignIndex(*a) && table.AssignIndex(*b));
  ASSERT_EQ(table.Take(*a, false), 1u);
  EXPECT_EQ(table.Take(*b, false), 1u);
  EXPECT_EQ(a->lockHeld, 0u);
  EXPECT_EQ(table.Slots()[0].owner, b.get());
  // An assertion, because the check below indexes when[1] and when[2], which exist only if all
  // three calls were made.
  ASSERT_EQ(ops.calls, (std::vector<std::string>{"take Local A", "release Local A", "take Local B"}));
  // The owner had its second between its release and the new take: on the
  // manual clock, or in real time where a busy machine turned that clock
  // too slowly.
  EXPECT_GE(watchertest::LongerOf(ops.when[1], ops.when[2]), PortLockTable::kOwnerWaitMs);
}

TEST_F(PortLock, AnOwnerWithAnOpenJobKeepsThePortUnlessForced) {
  win::ManualClock clock;
  auto a = Context(u"Local A", u"LPT1:");
  auto b = Context(u"Local B", u"LPT1:");
  Ops ops;
  PortLockTable table(2, ops.Make());
  ASSERT_TRUE(table.AssignIndex(*a) && table.AssignIndex(*b));
  ASSERT_EQ(table.Take(*a, false), 1u);
  a->devState.jobOpen = 1;
  EXPECT_EQ(table.Take(*b, false), 0u);
  EXPECT_EQ(table.Slots()[0].owner, a.get());
  EXPECT_FALSE(table.Release(*a, false));
  // The force reaches the owner's release: the job of a is still open, and Ops then clears
  // lockHeld only when forced.
  EXPECT_EQ(table.Take(*b, true), 1u);
  EXPECT_EQ(table.Slots()[0].owner, b.get());
  EXPECT_EQ(a->lockHeld, 0u);
}

TEST_F(PortLock, TablesContendingForOneSlotNeverDeadlock) {
  // Two tables stand for two status monitors; each has its own context on
  // the port and takes the lock from the other over and over.
  auto a = Context(u"Local A", u"LPT1:");
  auto b = Context(u"Local B", u"LPT1:");
  // One Ops for each table, as its vectors have no lock and the two threads would otherwise push
  // into the same ones.
  Ops opsA, opsB;
  PortLockTable first(1, opsA.Make()), second(1, opsB.Make());
  ASSERT_TRUE(first.AssignIndex(*a) && second.AssignIndex(*b));
  win::ManualClock clock;
  std::atomic<int> done{0};
  auto run = [&](PortLockTable& t, PrinterContext& c) {
    for (int i = 0; i < 20; ++i) {
      t.Take(c, true);
      t.Release(c, true);
    }
    ++done;
  };
  std::thread one(run, std::ref(first), std::ref(*a)), two(run, std::ref(second), std::ref(*b));
  const auto both = [&] { return done.load() == 2; };
  // The condition covers both threads, so once it holds, the plain join below has only a finished
  // loop to wait for.
  testing_support::JoinWithin(one, both, "two tables taking the port lock from each other 20 times");
  two.join();
  EXPECT_EQ(done.load(), 2);
}

}  // namespace

namespace {

TEST_F(PortLock, MonitorProcessesContendingNeverDeadlock) {
  std::unique_ptr<win::Process> one, two;
  const auto helper = testing_support::TestBinDir() / "watcher_lock_contender";
  ASSERT_TRUE(win::Ok(win::Process::Start(helper, {"watcher_lock_contender", "200"}, &one)));
  ASSERT_TRUE(win::Ok(win::Process::Start(helper, {"watcher_lock_contender", "200"}, &two)));
  // This process contends too.
  auto a = Context(u"Local A", u"LPT1:");
  Ops ops;
  PortLockTable table(1, ops.Make());
  ASSERT_TRUE(table.AssignIndex(*a));
  for (int i = 0; i < 200; ++i) {
    // Each round ends with a release, so this context does not own the slot at the start of the
    // next one and the take must return 1.
    EXPECT_EQ(table.Take(*a, true), 1u);
    EXPECT_TRUE(table.Release(*a, true));
  }
  // An empty result differs from 0 too, so a contender still running after 30 seconds fails the
  // test just as one with another exit code does.
  EXPECT_EQ(one->Wait(30000), std::optional<int>(0));
  EXPECT_EQ(two->Wait(30000), std::optional<int>(0));
}

}  // namespace
