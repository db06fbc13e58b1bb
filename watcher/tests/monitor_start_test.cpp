// The status monitor's command line, its instance table and what passes
// through a model's door.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comsvc/cs_memory.h"
#include "platform/testing/bounded_join.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/local_socket.h"
#include "platform/win/root_lock.h"
#include "watcher/lib/door_knock.h"
#include "watcher/lib/door_wire.h"
#include "watcher/lib/monitor_door.h"
#include "watcher/lib/instance_table.h"
#include "watcher/lib/monitor_app.h"
#include "watcher/lib/start_arguments.h"
#include "watcher/tests/monitor_app_fixture.h"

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
    // A pending request keeps the slot from being freed; a request is
    // marked pending by its window's slot, none for a window without one.
    EXPECT_EQ(t.SlotOf(0x10030), 1);
    EXPECT_EQ(t.MarkPending(0x10050), -1);
    t.SetPending(1, 0);
    EXPECT_EQ(t.MarkPending(0x10030), 1);
    EXPECT_EQ(raw.U32(794 + 782), 1u);
    EXPECT_FALSE(t.FreeUnlessPending(1));
    t.SetPending(1, 0);
    EXPECT_TRUE(t.FreeUnlessPending(1));
    EXPECT_EQ(t.Count(), 1u);
    EXPECT_EQ(t.SlotOf(0x10030), -1);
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

// What a start and a monitor say to each other through the model's door,
// at the offsets the records fix: a request, an answer, and the bytes that
// are none.
TEST(DoorWire, RequestAndAnswerLieAtTheirOffsets) {
  const auto u32 = [](const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; };
  const auto text = [](const uint8_t* p, size_t chars) {
    std::u16string s;
    for (size_t i = 0; i < chars && (p[2 * i] | p[2 * i + 1]); ++i) s.push_back(char16_t(p[2 * i] | p[2 * i + 1] << 8));
    return s;
  };
  DoorRequest r;
  r.kind = DoorRequest::kTakeOver;
  r.noArgument = true;
  r.code = -1;
  r.show = 7;
  r.port = u"\\\\srv\\queue:";
  r.printer = u"Desk \u00e9";
  auto bytes = EncodeDoorRequest(r);
  ASSERT_EQ(bytes.size(), 796u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "WDQ1");
  EXPECT_EQ(u32(&bytes[4]), 2u);
  EXPECT_EQ(u32(&bytes[8]), 1u);
  EXPECT_EQ(u32(&bytes[12]), 0xFFFFFFFFu);
  EXPECT_EQ(u32(&bytes[16]), 7u);
  EXPECT_EQ(text(&bytes[20], 260), u"\\\\srv\\queue:");
  EXPECT_EQ(text(&bytes[540], 128), u"Desk \u00e9");
  DoorRequest back;
  ASSERT_TRUE(DecodeDoorRequest(bytes.data(), &back));
  EXPECT_EQ(back.kind, DoorRequest::kTakeOver);
  EXPECT_TRUE(back.noArgument);
  EXPECT_EQ(back.code, -1);
  EXPECT_EQ(back.show, 7);
  EXPECT_EQ(back.printer, r.printer);
  // Texts longer than their fields are cut, each within its own.
  r.port = std::u16string(300, u'p');
  r.printer = std::u16string(300, u'n');
  bytes = EncodeDoorRequest(r);
  EXPECT_EQ(text(&bytes[20], 260).size(), 259u);
  EXPECT_EQ(text(&bytes[540], 128).size(), 127u);
  // Not a request: another mark, a kind outside 1-3, an unknown flag.
  for (auto [at, value] : std::initializer_list<std::pair<size_t, uint8_t>>{{0, 'X'}, {4, 0}, {4, 4}, {8, 3}}) {
    auto bad = EncodeDoorRequest(r);
    bad[at] = value;
    EXPECT_FALSE(DecodeDoorRequest(bad.data(), &back)) << at;
  }

  const auto answer = EncodeDoorAnswer({0x20117C79, u"CV Brevant B87 Printer"});
  ASSERT_EQ(answer.size(), 264u);
  EXPECT_EQ(std::string(answer.begin(), answer.begin() + 4), "WDA1");
  EXPECT_EQ(u32(&answer[4]), 0x20117C79u);
  EXPECT_EQ(text(&answer[8], 128), u"CV Brevant B87 Printer");
  DoorAnswer read;
  ASSERT_TRUE(DecodeDoorAnswer(answer.data(), &read));
  EXPECT_EQ(read.value, 0x20117C79u);
  EXPECT_EQ(read.model, u"CV Brevant B87 Printer");
  auto bad = answer;
  bad[3] = '2';
  EXPECT_FALSE(DecodeDoorAnswer(bad.data(), &read));

  // A task's report: its state, then what it said on each stream.
  const auto report = EncodeDoorReport({DoorReport::kEnded, u"kept as job-2.prn\n", u"failed \u00e9\n"});
  ASSERT_EQ(report.size(), 8200u);
  EXPECT_EQ(std::string(report.begin(), report.begin() + 4), "WDR1");
  EXPECT_EQ(u32(&report[4]), 3u);
  EXPECT_EQ(text(&report[8], 2048), u"kept as job-2.prn\n");
  EXPECT_EQ(text(&report[4104], 2048), u"failed \u00e9\n");
  DoorReport said;
  ASSERT_TRUE(DecodeDoorReport(report.data(), &said));
  EXPECT_EQ(said.state, DoorReport::kEnded);
  EXPECT_EQ(said.out, u"kept as job-2.prn\n");
  EXPECT_EQ(said.err, u"failed \u00e9\n");
  EXPECT_EQ(text(&EncodeDoorReport({DoorReport::kDone, std::u16string(3000, u'o'), u""})[8], 2048).size(), 2047u);
  for (auto [at, value] : std::initializer_list<std::pair<size_t, uint8_t>>{{3, '2'}, {4, 0}, {4, 4}}) {
    auto wrong = report;
    wrong[at] = value;
    EXPECT_FALSE(DecodeDoorReport(wrong.data(), &said)) << at;
  }
}

// A start holds its model's lock before it listens at the door: KillAll
// neither takes such a monitor for none nor for one that ended, and a lock
// let go is no monitor.
using Door = testing_support::RootTest;
TEST_F(Door, KillAllWaitsForALockTakenButNotYetListenedAt) {
  constexpr uint16_t kModel = 2;
  std::unique_ptr<win::RootLock> held;
  ASSERT_EQ(win::RootLock::Take(kMonitorLockKind, MonitorLockName(kModel), &held), win::LockResult::kTaken);
  std::vector<EndedMonitor> asked = EndAllMonitors(200);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].model, kModel);
  EXPECT_FALSE(asked[0].ended) << "it neither listened nor let its lock go within the bound";
  held.reset();
  EXPECT_TRUE(EndAllMonitors(200).empty());
}

// A KillAll that comes after the monitor registered and before it opened
// its door ends it before it is up: the start says so, never that it is
// open (it would say so after KillAll said that it had ended).
using StartingMonitor = watchertest::MonitorAppTest;
TEST_F(StartingMonitor, AKillAllBeforeItsDoorOpensEndsItBeforeItIsUp) {
  app = std::make_unique<StatusMonitorApp>(u"WATCHER.EXE LPT1:,Desk", ui::SW_SHOWNORMAL);
  ASSERT_TRUE(app->StartUp()) << "registered, its own request waiting";
  std::vector<EndedMonitor> ended;
  std::atomic<bool> returned{false};
  std::thread killer([&] {
    ended = EndAllMonitors(StatusMonitorApp::kAnswerWaitMs);
    returned = true;
  });
  EXPECT_TRUE(testing_support::Within([&] { return app->EndAsked(); })) << "KillAll asked it";
  // Its own request is handled, and the door does not open.
  for (int i = 0; i < 100 && !quit; ++i) Ticks(1);
  EXPECT_TRUE(quit) << "it ends";
  EXPECT_TRUE(app->EndedBeforeUp());
  app->ShutDown();
  testing_support::JoinWithin(killer, [&] { return returned.load(); }, "KillAll to return");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_TRUE(ended[0].ended);
}

}  // namespace
