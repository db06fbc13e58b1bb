// The status monitor's command line and its instance table.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "comsvc/cs_memory.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/process.h"
#include "platform/win/process_start.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/start_arguments.h"

namespace {

TEST(StartArguments, TheArgumentFollowsTheFirstBlankAfterTheProgramName) {
  EXPECT_EQ(ArgumentOfCommandLine(u"WATCHER.EXE LPT1:,Office"), u"LPT1:,Office");
  EXPECT_EQ(ArgumentOfCommandLine(u"c:\\drivers\\2\\watcher.exe LPT1:,My Printer,-1"), u"LPT1:,My Printer,-1");
  EXPECT_EQ(ArgumentOfCommandLine(u"WATCHER.EXE"), u"") << "no blank after the name";
  EXPECT_EQ(ArgumentOfCommandLine(u"WATCHER.EXE "), u"");
  EXPECT_EQ(ArgumentOfCommandLine(u"MONITOR.EXE LPT1:,Office"), u"") << "no program name";
  // Cut to 256 characters.
  EXPECT_EQ(ArgumentOfCommandLine(u"WATCHER " + std::u16string(300, u'x')).size(), 256u);
  // The command line is read up to 512 characters: an argument ending on
  // the 512th is whole, one past it loses its last character.
  const std::u16string program = u"WATCHER.EXE LPT1:,Office";
  EXPECT_EQ(ArgumentOfCommandLine(std::u16string(512 - program.size(), u'd') + program), u"LPT1:,Office");
  EXPECT_EQ(ArgumentOfCommandLine(std::u16string(513 - program.size(), u'd') + program), u"LPT1:,Offic");
}

TEST(StartArguments, PortPrinterAndCode) {
  struct Case {
    std::u16string argument, port, printer;
    int32_t code;
    bool model;
  } cases[] = {
      {u"LPT1:,Office", u"LPT1", u"Office", 168, false},
      {u"LPT2:,Office,150", u"LPT2", u"Office", 150, false},
      {u"LPT1:,Office,-1", u"LPT1", u"Office", -1, false},
      {u"LPT1:,Office,abc", u"LPT1", u"Office,abc", 168, false},  // not a number: no code
      {u"LPT1:,Office, 2nd floor,157", u"LPT1", u"Office, 2nd floor", 157, false},
      {u"\\\\srv\\queue:,Office", u"\\\\srv\\queue:", u"Office", 168, false},  // keeps its colon
      {u"MODEL?,CV Brevant C10 Printer", u"MODEL?", u"CV Brevant C10 Printer", 168, true},
      {u"LPT1:", u"LPT1", u"", 168, false},
      {u"LPT1:,Office,99999999999", u"LPT1", u"Office,99999999999", 168, false},
  };
  for (const Case& c : cases) {
    const StartArguments a = ParseStartArgument(c.argument);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.printer, c.printer);
    EXPECT_EQ(a.code, c.code);
    EXPECT_EQ(a.modelGiven, c.model);
    EXPECT_FALSE(a.killAll);
  }
  EXPECT_TRUE(ParseStartArgument(u"KillAll").killAll);
  EXPECT_FALSE(ParseStartArgument(u"killall").killAll) << "exact case";
  EXPECT_EQ(ParseStartArgument(u"").code, -1);
}

using InstanceTable = testing_support::RootTest;

// The table's bytes as another process sees them, read at the offsets the
// table's layout fixes.
struct RawTable {
  int32_t err = 0;
  CSSharedMemBlock block{&err, u"WATCHERInst", 3177};
  const uint8_t* p = static_cast<const uint8_t*>(block.Lock());
  uint32_t U32(size_t at) const { return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24; }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
  std::u16string Text(size_t at, size_t chars) const {
    std::u16string s;
    for (size_t i = 0; i < chars && U16(at + 2 * i); ++i) s.push_back(U16(at + 2 * i));
    return s;
  }
};

TEST_F(InstanceTable, SlotsAreFilledAtTheirOffsetsAndDeadOnesCleared) {
  std::set<uint32_t> alive{0x10020, 0x10030, 0x10040};
  auto is_alive = [&](uint32_t w) { return alive.count(w) != 0; };
  RawTable raw;  // held open throughout, as a running monitor holds it
  ASSERT_EQ(raw.err, 0);
  {
    MonitorInstanceTable t(is_alive);
    ASSERT_TRUE(t.Valid());
    EXPECT_EQ(t.Register(0x10020, 2, false), 0);
    EXPECT_EQ(t.Register(0x10030, 5, true), 1);
    t.SetRequest(1, u"LPT2", u"Desk");
    t.SetPending(1, 1);
    EXPECT_EQ(t.Find(5), 1);
    EXPECT_EQ(t.Find(3), -1);
  }
  EXPECT_EQ(raw.U32(0), 0x10020u);
  EXPECT_EQ(raw.U16(4), 2u);
  EXPECT_EQ(raw.U32(794), 0x10030u);
  EXPECT_EQ(raw.U16(794 + 4), 5u);
  EXPECT_EQ(raw.Text(794 + 6, 260), u"LPT2");
  EXPECT_EQ(raw.Text(794 + 526, 128), u"Desk");
  EXPECT_EQ(raw.U32(794 + 782), 1u);
  EXPECT_EQ(raw.U32(794 + 786), 0u);
  EXPECT_EQ(raw.U32(794 + 790), 1u);
  EXPECT_EQ(raw.p[3176], 2u);

  // A request taken out of the slot is cleared there; an over-long text
  // stays inside its field.
  {
    MonitorInstanceTable t(is_alive);
    std::u16string port, printer;
    EXPECT_TRUE(t.TakeRequest(1, &port, &printer));
    EXPECT_EQ(port, u"LPT2");
    EXPECT_EQ(printer, u"Desk");
    EXPECT_FALSE(t.TakeRequest(1, &port, &printer));
    t.SetRequest(0, std::u16string(400, u'p'), std::u16string(400, u'n'));
    EXPECT_EQ(t.Read(0).port.size(), 259u);
    EXPECT_EQ(t.Read(0).printer.size(), 127u);
    EXPECT_EQ(raw.U32(794), 0x10030u) << "the next slot is untouched";
    // A pending request keeps the slot from being freed.
    EXPECT_FALSE(t.FreeUnlessPending(1));
    t.SetPending(1, 0);
    EXPECT_TRUE(t.FreeUnlessPending(1));
    EXPECT_EQ(t.Count(), 1u);
  }
  // Two monitors that ended without freeing their slots: the next opening
  // clears both and lowers the count by two.
  {
    MonitorInstanceTable t(is_alive);
    EXPECT_EQ(t.Register(0x10040, 1, false), 1);
    EXPECT_EQ(t.Count(), 2u);
  }
  alive = {};
  MonitorInstanceTable t(is_alive);
  EXPECT_EQ(t.Count(), 0u);
  EXPECT_EQ(raw.U32(0), 0u);
  EXPECT_EQ(raw.U32(794), 0u);
  // Four slots at most.
  alive = {1, 2, 3, 4, 5};
  for (uint32_t w = 1; w <= 4; ++w) EXPECT_GE(t.Register(w, uint16_t(w), false), 0);
  EXPECT_EQ(t.Register(5, 5, false), -2);
  // The count byte decides even with a slot free: at 4 the start is
  // refused, at 3 the free slot is taken.
  auto* bytes = const_cast<uint8_t*>(raw.p);
  std::fill_n(bytes + 3 * 794, 4, uint8_t{0});
  EXPECT_EQ(t.Register(6, 6, false), -2);
  bytes[3176] = 3;
  EXPECT_EQ(t.Register(6, 6, false), 3);
  EXPECT_EQ(t.Count(), 4u);
}

// A start is findable from its first look at the table: the model's claim
// makes a later start wait and an earlier one take it over, and a KillAll's
// mark ends the starts that came before it, up or not.
TEST_F(InstanceTable, ClaimsAndTheKillAllMarkOrderStartsByWhenTheyBegan) {
  using Start = MonitorInstanceTable::Start;
  const auto running = [](const std::string& seconds) {
    std::unique_ptr<win::Process> p;
    EXPECT_EQ(win::Process::Start("/bin/sleep", {"sleep", seconds}, &p), win::Status::Ok);
    return p;
  };
  const win::ProcessStart me = win::StartOfProcess(win::CurrentProcessId()).value();
  auto later_process = running("60");
  const win::ProcessStart later = win::StartOfProcess(later_process->pid()).value();
  ASSERT_TRUE(win::StartedBefore(me, later));
  MonitorInstanceTable t([](uint32_t) { return true; });
  int slot = -1;

  // The first to look claims; a later start waits for it, and looking
  // without claiming finds none there.
  EXPECT_EQ(t.StartAs(7, me, false, &slot), Start::kFree);
  EXPECT_EQ(t.StartAs(7, me, true, &slot), Start::kClaimed);
  EXPECT_EQ(t.StartAs(7, later, true, &slot), Start::kWait);
  EXPECT_EQ(t.StartAs(8, later, true, &slot), Start::kClaimed) << "another model's start is its own";
  // Up, but its own request still to come: a later start still waits; once
  // the claim is given up the later start finds the monitor.
  EXPECT_EQ(t.Register(0x10020, 7, false, &later), MonitorInstanceTable::kGaveWay);
  EXPECT_EQ(t.Register(0x10020, 7, false, &me), 0);
  EXPECT_EQ(t.StartAs(7, later, true, &slot), Start::kWait);
  t.EndClaim(7, later);  // not its claim: stays
  EXPECT_EQ(t.StartAs(7, later, true, &slot), Start::kWait);
  t.EndClaim(7, me);
  EXPECT_EQ(t.StartAs(7, later, true, &slot), Start::kRunning);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(t.Register(0x10030, 7, false, &later), MonitorInstanceTable::kGaveWay) << "one monitor per model";

  // A later start that claimed first gives way to an earlier one that comes
  // before it has registered; a claim whose process ended counts for none.
  EXPECT_EQ(t.StartAs(8, me, true, &slot), Start::kClaimed);
  EXPECT_EQ(t.Register(0x10040, 8, false, &later), MonitorInstanceTable::kGaveWay);
  EXPECT_EQ(t.Register(0x10040, 8, false, &me), 1);
  later_process->Kill();
  ASSERT_TRUE(later_process->Wait(20000).has_value());
  EXPECT_EQ(t.StartAs(9, later, true, &slot), Start::kClaimed);
  EXPECT_EQ(t.StartAs(9, me, true, &slot), Start::kClaimed) << "the claim of an ended process";

  // KillAll marks its start and answers every monitor's window; a start
  // before the mark ends, up or not, and one after it goes on. The later
  // of two marks stays, and a mark of another boot marks nothing.
  auto killer_process = running("60");
  const win::ProcessStart killer = win::StartOfProcess(killer_process->pid()).value();
  EXPECT_EQ(t.EndAll(killer), (std::vector<uint32_t>{0x10020, 0x10040}));
  EXPECT_EQ(t.EndAll(me), (std::vector<uint32_t>{0x10020, 0x10040}));
  EXPECT_EQ(t.StartAs(10, me, true, &slot), Start::kEnded);
  EXPECT_EQ(t.Register(0x10050, 10, false, &me), MonitorInstanceTable::kEnded);
  auto after_process = running("60");
  const win::ProcessStart after = win::StartOfProcess(after_process->pid()).value();
  EXPECT_EQ(t.StartAs(10, after, true, &slot), Start::kClaimed);
  EXPECT_EQ(t.Register(0x10050, 10, false, &after), 2);
  win::ProcessStart other_boot = after;
  other_boot.boot = "another-boot";
  other_boot.ticks = 0;
  t.EndAll(other_boot);
  EXPECT_EQ(t.StartAs(11, after, true, &slot), Start::kClaimed);
  killer_process->Kill();
  after_process->Kill();
}

}  // namespace
