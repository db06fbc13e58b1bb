// Named events, objects that live while held, and shared sections, seen
// from several processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/testing/root_fixture.h"
#include "platform/win/atoms.h"
#include "platform/win/clock.h"
#include "platform/win/last_error.h"
#include "platform/win/named_event.h"
#include "platform/win/named_mutex.h"
#include "platform/win/process.h"
#include "platform/win/tests/helper_process.h"
#include "platform/win/shared_memory.h"
#include "platform/win/shared_section.h"

namespace {

using testing_support::RootTest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using helper_process::AwaitFile;
using helper_process::Helper;

// Gives the first line of the file, trying again while it is missing or still empty, since its
// writer is another process. After 1000 tries 2 ms apart, about two seconds, it returns an empty
// string and the caller's comparison fails.
std::string ReadWhole(const fs::path& p) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(p);
    std::getline(in, text);
    if (!text.empty()) break;
    std::this_thread::sleep_for(2ms);
  }
  return text;
}

// Runs the helper program with "helper" as argv[0], then the verb and its operands. EXPECT is used
// because ASSERT can't return from a function that gives back a value.
std::unique_ptr<win::Process> Start(const std::vector<std::string>& args) {
  std::unique_ptr<win::Process> p;
  std::vector<std::string> argv{"helper"};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_EQ(win::Process::Start(Helper(), argv, &p), win::Status::Ok);
  return p;
}

TEST(LastError, IsKeptPerThread) {
  win::SetLastError(win::kErrorInvalidParameter);
  // The new thread starts at success although 87 is already set here, and the 512 it sets must not
  // reach this thread. The join comes first, so the check below runs after that set.
  std::thread([] {
    EXPECT_EQ(win::GetLastError(), win::kErrorSuccess);
    win::SetLastError(win::kErrorPrinterTimeout);
  }).join();
  EXPECT_EQ(win::GetLastError(), 87u);
  EXPECT_EQ(win::kErrorPrinterTimeout, 512u);
}

TEST_F(RootTest, AnEventSetInOneProcessWakesOneWaiterInAnotherAndIsReset) {
  win::NamedEvent event(u"UGLOBAL400000");
  ASSERT_TRUE(event.valid());
  const fs::path out1 = root() / "out1", out2 = root() / "out2";
  auto a = Start({"wait-event", "UGLOBAL400000", (root() / "ready1").string(), out1.string()});
  auto b = Start({"wait-event", "UGLOBAL400000", (root() / "ready2").string(), out2.string()});
  // Both helpers must have reported ready before the set; with only one of them there, a single
  // file would not prove that one waiter was chosen out of two.
  ASSERT_TRUE(AwaitFile(root() / "ready1"));
  ASSERT_TRUE(AwaitFile(root() / "ready2"));
  ASSERT_EQ(event.Set(), win::Status::Ok);
  // Up to 2500 pauses of 2 ms, about five seconds, for whichever waiter wins.
  for (int i = 0; i < 2500 && !fs::exists(out1) && !fs::exists(out2); ++i) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(50ms);  // a second waiter released by the same set would show by now
  EXPECT_NE(fs::exists(out1), fs::exists(out2)) << "one set, one waiter";
  EXPECT_EQ(ReadWhole(fs::exists(out1) ? out1 : out2), "set");
  ASSERT_EQ(event.Set(), win::Status::Ok);  // the other one
  EXPECT_EQ(a->Wait(10000), 0);
  EXPECT_EQ(b->Wait(10000), 0);
  EXPECT_EQ(ReadWhole(out1), "set");
  EXPECT_EQ(ReadWhole(out2), "set");
  EXPECT_EQ(event.Wait(0), win::Status::Timeout);  // each signal was taken
}

TEST_F(RootTest, AnEventIsMadeNotSignalledAndKeepsOneSignalForTheNextWaiter) {
  // Starts as the opposite of what is expected, so the check fails if the constructor leaves it
  // unwritten.
  bool existed = true;
  win::NamedEvent e(u"UPORTS1", &existed);
  EXPECT_FALSE(existed);
  EXPECT_EQ(e.Wait(0), win::Status::Timeout);
  e.Set();
  e.Set();  // still one signal
  // A second object of the same name reaches the same event: its wait takes the one signal, and
  // the first object then finds none.
  win::NamedEvent same(u"UPORTS1", &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(same.Wait(0), win::Status::Ok);
  EXPECT_EQ(e.Wait(0), win::Status::Timeout);
}

TEST_F(RootTest, AnObjectOpenedAsExistingIsFoundOnlyWhileSomeProcessHoldsIt) {
  // The helper verb that holds an object, the object's name, and a probe that tells whether it can
  // be opened as existing.
  struct Kind {
    const char* verb;
    const char* name;
    std::function<bool(std::u16string_view, win::Status*)> open;
  };
  // The probes hand back only whether the object was found. One kept open here would still hold
  // the name after the helper's end and spoil the last check.
  const Kind kinds[] = {
      {"hold-mutex", "Mutex_LPT1",
       [](std::u16string_view n, win::Status* s) { return win::NamedMutex::OpenExisting(n, s) != nullptr; }},
      {"hold-event", "ULPT1GLOBAL",
       [](std::u16string_view n, win::Status* s) { return win::NamedEvent::OpenExisting(n, s) != nullptr; }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.verb);
    // Widens character by character, which is right only while the names are ASCII.
    const std::u16string name(k.name, k.name + std::strlen(k.name));
    win::Status why = win::Status::Ok;
    EXPECT_FALSE(k.open(name, &why));
    EXPECT_EQ(why, win::Status::NotFound);
    const fs::path ready = root() / (std::string(k.verb) + ".ready");
    auto holder = Start({k.verb, k.name, ready.string()});
    ASSERT_TRUE(AwaitFile(ready));
    EXPECT_TRUE(k.open(name, &why));
    EXPECT_EQ(why, win::Status::Ok);
    holder->Kill();
    // The kill only starts the ending; the name counts as unheld once the process is really gone.
    holder->Wait(10000);
    EXPECT_FALSE(k.open(name, &why));  // its last holder ended
    EXPECT_EQ(why, win::Status::NotFound);
  }
  // Within one process: found while an object of that name is alive.
  auto m = std::make_unique<win::NamedMutex>(u"Mutex_PORTLINK");
  EXPECT_NE(win::NamedMutex::OpenExisting(u"Mutex_PORTLINK"), nullptr);
  m.reset();
  EXPECT_EQ(win::NamedMutex::OpenExisting(u"Mutex_PORTLINK"), nullptr);
}

TEST_F(RootTest, AMutexMadeAfreshForgetsAnOwnerOfAnEarlierSession) {
  auto ready = root() / "ready";
  auto holder = Start({"hold-mutex", "MAPMEM_GLOBAL", ready.string()});
  // The kill has to come after the helper has the mutex, or there would be no earlier owner to
  // forget.
  ASSERT_TRUE(AwaitFile(ready));
  holder->Kill();
  holder->Wait(10000);
  win::NamedMutex m(u"MAPMEM_GLOBAL");  // nobody held it any more: a new mutex
  // Bounded, so that a leftover owner shows as a timeout instead of a hang.
  EXPECT_EQ(m.Acquire(1000), win::Status::Ok);
  EXPECT_EQ(m.Release(), win::Status::Ok);
}

TEST_F(RootTest, APageCommittedInOneProcessIsCommittedInTheOtherAndReadsZeroAfterADecommit) {
  bool created = false;
  auto s = win::SharedSection::Open(u"MapFile_LPT1", 65536, &created);
  ASSERT_TRUE(s);
  EXPECT_TRUE(created);
  EXPECT_FALSE(s->IsCommitted(0));
  const fs::path ready = root() / "ready", go = root() / "go", out = root() / "out";
  auto other = Start({"section", "MapFile_LPT1", ready.string(), go.string(), out.string()});
  ASSERT_TRUE(AwaitFile(ready));
  // The helper has committed the second page, bytes 4096 to 8191. The bytes just outside it, 4095
  // and 8192, stay uncommitted.
  EXPECT_TRUE(s->IsCommitted(4096));
  EXPECT_TRUE(s->IsCommitted(8191));
  EXPECT_FALSE(s->IsCommitted(8192));
  EXPECT_FALSE(s->IsCommitted(4095));
  EXPECT_EQ(s->data()[5000], 0x5A);
  // 4100 / 4096 is page 1, so byte 5000 goes with it although the call names a single byte.
  ASSERT_EQ(s->Decommit(4100, 1), win::Status::Ok);  // the whole page that byte is in
  EXPECT_FALSE(s->IsCommitted(4096));
  EXPECT_EQ(s->data()[5000], 0);
  // Lets the helper look again, now after the decommit; its answer shows that its own view changed
  // too.
  std::ofstream(go) << "go";
  EXPECT_EQ(other->Wait(10000), 0);
  EXPECT_EQ(ReadWhole(out), "0 0");
}

TEST_F(RootTest, ASectionRefusesCommitsPastItsSizeAndVanishesWithItsLastHolder) {
  auto s = win::SharedSection::Open(u"MAPMEM", 10000);  // raised to three pages
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 12288u);
  // 8192 + 4097 = 12289, one byte past the end. The next two calls try a start at the very end and
  // an empty range.
  EXPECT_EQ(s->Commit(8192, 4097), win::Status::Invalid);
  EXPECT_EQ(s->Commit(12288, 1), win::Status::Invalid);
  EXPECT_EQ(s->Commit(0, 0), win::Status::Invalid);
  EXPECT_FALSE(s->IsCommitted(8192));  // the refused commit changed nothing
  EXPECT_EQ(s->Commit(0, 12288), win::Status::Ok);
  EXPECT_FALSE(s->IsCommitted(12288));
  s->data()[100] = 7;
  bool created = true;
  auto again = win::SharedSection::Open(u"MAPMEM", 65536, &created);
  ASSERT_TRUE(again);
  EXPECT_FALSE(created);
  EXPECT_EQ(again->size(), 12288u);  // the size it was made with
  EXPECT_EQ(again->data()[100], 7);
  // Both objects hold the section, so both must go before the name is free.
  again.reset();
  s.reset();
  EXPECT_EQ(win::SharedSection::OpenExisting(u"MAPMEM"), nullptr);
  auto fresh = win::SharedSection::Open(u"MAPMEM", 10000, &created);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(created);
  EXPECT_FALSE(fresh->IsCommitted(0));
  // Held 7 in the earlier section of this name; the new one starts from zero.
  EXPECT_EQ(fresh->data()[100], 0);
}

TEST_F(RootTest, WaitsOnAHeldMutexOrAnUnsetEventEndAtTheirBoundOnThePlatformClock) {
  // Held by this thread; the waiter runs on another, since a mutex lets its owner acquire it
  // again.
  win::NamedMutex held(u"RGLOBALGLOBAL");
  ASSERT_EQ(held.Acquire(), win::Status::Ok);
  win::NamedEvent event(u"UGLOBALGLOBAL");
  win::ManualClock clock;
  constexpr uint64_t kStepMs = 100;
  for (uint32_t bound : {uint32_t(500), win::kInfinite}) {
    // Even an infinite wait is expected to time out, at the platform's ceiling.
    const uint64_t limit = bound == win::kInfinite ? win::kWaitCeilingMs : bound;
    // The waiter's clock as each wait began, and how long it waited by its
    // own clock; the mutex's wait, then the event's.
    std::atomic<uint64_t> began[2] = {0, 0};
    // Counts the finished waits, so the clock loop below runs while ended <= wait. The results
    // that are not atomic are read only after the join.
    std::atomic<int> ended{0};
    uint64_t waited[2] = {0, 0};
    win::Status mutex_seen = win::Status::Ok, event_seen = win::Status::Ok;
    std::thread waiter([&] {
      win::NamedMutex m(u"RGLOBALGLOBAL");
      // Anything but zero tells the main thread that this wait is about to begin.
      began[0] = win::GetTickCount64();
      mutex_seen = m.Acquire(bound);
      waited[0] = win::GetTickCount64() - began[0];
      ended = 1;
      began[1] = win::GetTickCount64();
      event_seen = event.Wait(bound);
      waited[1] = win::GetTickCount64() - began[1];
      ended = 2;
    });
    // Each wait: the clock moved at once to a little short of its bound
    // (a wait that ends then ended early), then by steps until it ends.
    for (int wait = 0; wait < 2; ++wait) {
      while (began[wait] == 0) std::this_thread::yield();
      // With a bound of 500 and a start at 5000, near is 5300: a wait that ends there has lasted
      // 300 and fails the check below.
      const uint64_t near = began[wait] + limit - 2 * kStepMs, now = win::GetTickCount64();
      // The values are unsigned, so near - now would wrap if the clock had already passed near.
      if (near > now) clock.Advance(near - now);
      while (ended <= wait) clock.Advance(kStepMs), std::this_thread::sleep_for(1ms);
    }
    waiter.join();
    EXPECT_EQ(mutex_seen, win::Status::Timeout);
    EXPECT_EQ(event_seen, win::Status::Timeout);
    // At least the bound, not exactly: the clock moves in steps of 100 and may overshoot.
    EXPECT_GE(waited[0], limit) << "the mutex's wait ended before its bound";
    EXPECT_GE(waited[1], limit) << "the event's wait ended before its bound";
  }
  EXPECT_EQ(held.Release(), win::Status::Ok);
}

}  // namespace

// An atom added by a process that has ended is still there for another
// process of the root: read, and freed by its last delete.
TEST_F(RootTest, AGlobalAtomOutlivesTheProcessThatAddedIt) {
  const fs::path out = root() / "atom.out";
  auto p = Start({"add-atom", "LANAGENT0*Office", out.string()});
  // The adder has to be gone before the atom is looked up; its output file is complete by then
  // too.
  ASSERT_EQ(p->Wait(10000), 0);
  std::string number;
  std::ifstream(out) >> number;
  const win::ATOM atom = static_cast<win::ATOM>(std::stoul(number));
  EXPECT_GE(atom, win::kFirstStringAtom);
  EXPECT_EQ(win::GlobalFindAtomA("lanagent0*OFFICE"), atom) << "names are compared without case";
  // Adds to the count left by the ended process, so two deletes are needed below.
  EXPECT_EQ(win::GlobalAddAtomA("LANAGENT0*Office"), atom) << "a second reference";
  char name[64] = {};
  EXPECT_EQ(win::GlobalGetAtomNameA(atom, name, sizeof name), 16u);
  EXPECT_STREQ(name, "LANAGENT0*Office");
  // A buffer of 5 holds four characters and the terminator; the count returned leaves the
  // terminator out.
  EXPECT_EQ(win::GlobalGetAtomNameA(atom, name, 5), 4u);
  EXPECT_STREQ(name, "LANA");
  EXPECT_EQ(win::GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(win::GlobalFindAtomA("LANAGENT0*Office"), atom);
  EXPECT_EQ(win::GlobalDeleteAtom(atom), 0);
  EXPECT_EQ(win::GlobalFindAtomA("LANAGENT0*Office"), 0) << "the last delete frees it";
  // A delete returns 0 when it worked and the atom itself when there was nothing to delete.
  EXPECT_EQ(win::GlobalDeleteAtom(atom), atom);
  EXPECT_EQ(win::GlobalGetAtomNameA(atom, name, sizeof name), 0u);
}

TEST_F(RootTest, IntegerAtomsAndNamesTheTableRefuses) {
  EXPECT_EQ(win::GlobalAddAtomA("#1234"), 1234);
  char name[16] = {};
  // An integer atom's name is its number written after a '#', here five characters.
  EXPECT_EQ(win::GlobalGetAtomNameA(1234, name, sizeof name), 5u);
  EXPECT_STREQ(name, "#1234");
  EXPECT_EQ(win::GlobalAddAtomA("#0"), 0);
  EXPECT_EQ(win::GlobalAddAtomA("#49152"), 0) << "integer atoms end below 0xC000";
  EXPECT_EQ(win::GlobalAddAtomA(""), 0);
  // One character over the limit; the 255 below are still accepted.
  EXPECT_EQ(win::GlobalAddAtomA(std::string(256, 'a')), 0);
  const win::ATOM a = win::GlobalAddAtomA("#12x");  // not a number: a string atom
  const win::ATOM b = win::GlobalAddAtomA(std::string(255, 'b'));
  EXPECT_GE(a, win::kFirstStringAtom);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(win::GlobalDeleteAtom(a), 0);
  // b still holds a + 1, so the new name fills the gap at a instead of taking a + 2.
  EXPECT_EQ(win::GlobalAddAtomA("another"), a) << "a freed number is given again";
}
