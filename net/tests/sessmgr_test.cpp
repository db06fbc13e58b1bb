/*
 * Checks the session manager from the bottom up: first how an NcbPeerOp fills its NCB and how
 * names and string pairs are laid out, then the table of sessions and their Connex records, and
 * last the fixed memory blocks. The first tests only prepare NCBs and compare fields. Those on the
 * SessMgr fixture work on tables that SetUp creates after an adapter reset and TearDown cleans up,
 * and some submit real operations to the adapter. Poll tests write slot states and completion
 * codes by hand, so they set the slots back to idle before they end.
 */
#include "net/sessmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "net/net_strings.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/clock.h"
#include "platform/win/last_error.h"

namespace {

using testing_support::RootTest;

// Takes all 16 bytes, NULs included, so a cleared field compares as 16 zeros and not as an empty
// string.
std::string Field(const uint8_t* f) { return std::string(reinterpret_cast<const char*>(f), 16); }
// The text must have at most 16 characters, since the subtraction is unsigned.
std::string Pad(const std::string& s) { return s + std::string(16 - s.size(), ' '); }

// The NCB fields each operation prepares.
TEST(NcbPeerOp, PreparesTheNcbOfEachOperation) {
  // Static, so that the lambdas below can use it without a capture and still convert to the plain
  // function type.
  static uint8_t buffer[32];
  struct Case {
    const char* what;
    std::function<void(NcbPeerOp&)> prepare;
    // The high bit of a command makes it asynchronous: 0x36 for a group name becomes 0xB6, and
    // 0x20 for a send becomes 0xA0.
    uint8_t command, lana, num;
    std::string name, callname;
    uint8_t* buffer;
    uint16_t length;
    uint32_t async;
  };
  // A field the operation leaves cleared holds NULs, which differ from the blanks that pad a name.
  const std::string none(16, '\0');
  // Each case starts from an operation whose local name is "LOCAL", remote
  // name "REMOTE", name number 7 and LANA 0.
  const Case cases[] = {
      {"unique name", [](NcbPeerOp& o) { o.AddName("UNIQUE", kUniqueName, 0, 0); }, 0x30, 0, 0, Pad("UNIQUE"), none,
       nullptr, 0, 0},
      {"group name, asynchronous", [](NcbPeerOp& o) { o.AddName("GROUP", kGroupName, 1, 3); }, 0xB6, 3, 0,
       Pad("GROUP"), none, nullptr, 0, 0},
      {"call", [](NcbPeerOp& o) { o.Call("PARTNER"); }, 0x10, 0, 0, Pad("LOCAL"), Pad("PARTNER"), nullptr, 0, 0},
      {"listen", [](NcbPeerOp& o) { o.Listen("*"); }, 0x11, 0, 0, Pad("LOCAL"), Pad("*"), nullptr, 0, 0},
      {"send, asynchronous", [](NcbPeerOp& o) { o.DatagramSend(buffer, 5, 1); }, 0xA0, 0, 7, none, Pad("REMOTE"),
       buffer, 5, 1},
      {"send", [](NcbPeerOp& o) { o.DatagramSend(buffer, 6, 0); }, 0x20, 0, 7, none, Pad("REMOTE"), buffer, 6, 0},
      {"receive, asynchronous", [](NcbPeerOp& o) { o.DatagramReceive(buffer, 9, 1); }, 0xA1, 0, 7, none, none,
       buffer, 9, 1},
      {"reset of a named operation", [](NcbPeerOp& o) { o.Reset(); }, 0xB1, 0, 7, Pad("LOCAL"), none, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    NcbPeerOp op;
    op.local_name.Set("LOCAL");
    op.remote_name.Set("REMOTE");
    op.name_number = 7;
    // Both codes start with a value no case expects, so the zeros checked below prove that
    // preparing an operation clears them.
    op.ncb.ncb_retcode = op.ncb.ncb_cmd_cplt = 0x55;
    c.prepare(op);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(op.ncb.ncb_command, c.command);
    EXPECT_EQ(op.ncb.ncb_lana_num, c.lana);
    EXPECT_EQ(op.ncb.ncb_num, c.num);
    EXPECT_EQ(Field(op.ncb.ncb_name), c.name);
    EXPECT_EQ(Field(op.ncb.ncb_callname), c.callname);
    EXPECT_EQ(op.ncb.ncb_buffer, c.buffer);
    EXPECT_EQ(op.ncb.ncb_length, c.length);
    EXPECT_EQ(op.ncb.ncb_retcode, 0);
    EXPECT_EQ(op.ncb.ncb_cmd_cplt, 0);
    EXPECT_EQ(op.async, c.async);
    // Number 7 was never added to an adapter, so the operation must not go out of scope still
    // holding it.
    op.name_number = 0;
  }
}

TEST(NcbPeerOp, AddNameRefusesOtherTypesAndResetForgetsTheName) {
  NcbPeerOp op;
  // Cleared first, so that the 87 (invalid parameter) below can only come from the refused
  // AddName.
  win::SetLastError(0);
  EXPECT_FALSE(op.AddName("X", 3, 0, 0));
  // The type is checked before the NCB is touched.
  EXPECT_EQ(op.ncb.ncb_command, 0);
  EXPECT_EQ(win::GetLastError(), 87u);
  EXPECT_TRUE(op.AddName("NAME", kGroupName, 1, 2));
  EXPECT_EQ(std::string(op.LocalName().text), Pad("NAME"));
  EXPECT_EQ(op.lana, 2);

  // Without a name number, Reset leaves the NCB alone.
  op.ncb.ncb_command = 0x42;
  // AddName above only prepared the NCB and nothing was submitted, so the operation still has no
  // name number.
  op.async = 1;
  op.Reset();
  EXPECT_EQ(op.ncb.ncb_command, 0x42);
  EXPECT_EQ(op.lana, 0);
  EXPECT_EQ(op.async, 0u);

  // The member-wise copy never takes the NCB.
  NcbPeerOp other;
  other.name_number = 4, other.lana = 1, other.async = 1;
  other.remote_name.Set("R");
  other.ncb.ncb_command = 0x99;
  op = other;
  EXPECT_EQ(op.name_number, 4);
  EXPECT_EQ(op.async, 1u);
  EXPECT_EQ(op.remote_name, other.remote_name);
  EXPECT_EQ(op.ncb.ncb_command, 0x42);
  op.name_number = other.name_number = 0;
}

TEST(NcbName, IsSixteenCharactersBlankPaddedAndNulTerminated) {
  NcbName n;
  n.Set("A NAME LONGER THAN SIXTEEN");
  EXPECT_EQ(std::string(n.text), "A NAME LONGER TH");
  // Set stops at the first NUL: "CD" is dropped and "AB" is followed by 14 blanks.
  n.Set("AB\0CD");
  EXPECT_EQ(std::string(n.text), Pad("AB"));
  // The terminator is a 17th byte, outside the 16 characters of the name.
  EXPECT_EQ(n.text[16], 0);
}

TEST(NetStrings, JoinSplitAndDuplicate) {
  std::string joined = JoinStrings("LOCAL", "REMOTE");
  // 5 + 1 + 6 + 1 = 13 bytes. The explicit length keeps the NULs that a plain literal would end
  // at.
  EXPECT_EQ(joined, std::string("LOCAL\0REMOTE\0", 13));
  std::string a, b;
  EXPECT_TRUE(SplitStrings(reinterpret_cast<const uint8_t*>(joined.data()), joined.size(), &a, &b));
  EXPECT_EQ(a, "LOCAL");
  EXPECT_EQ(b, "REMOTE");
  // Texts without their NUL are refused.
  EXPECT_FALSE(SplitStrings(reinterpret_cast<const uint8_t*>(joined.data()), joined.size() - 1, &a, &b));
  EXPECT_FALSE(SplitStrings(reinterpret_cast<const uint8_t*>("LOCAL"), 5, &a, &b));
  // A null source gives null whatever the length says.
  EXPECT_EQ(DuplicateBytes(nullptr, 4), nullptr);
  auto copy = DuplicateBytes(reinterpret_cast<const uint8_t*>("abc"), 3);
  EXPECT_EQ(std::memcmp(copy.get(), "abc", 3), 0);
}

class SessMgr : public RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // The adapter is reset before the manager starts, so that names left by an earlier test cannot
    // make a later AddName fail as a duplicate.
    ASSERT_EQ(NcbReset(0), nb::NRC_GOODRET);
    MNGInit();
  }
  void TearDown() override {
    MNGCleanup();
    RootTest::TearDown();
  }
  // Answers null when no session is left; the pointer starts as null so that a failure shows.
  Session* NewS() {
    Session* s = nullptr;
    NewSession(s);
    return s;
  }
  // Answers 0 when no Connex could be made, which cannot be confused with an id because ids start
  // at 1.
  uint8_t NewC(uint8_t session) {
    Connex* c = nullptr;
    NewConnex(session, c);
    return c ? c->id : 0;
  }
  // Adds a group name through the adapter; answers its number.
  static uint8_t AddGroupName(NcbPeerOp& op, const char* name) {
    op.AddName(name, kGroupName, 1, 0);
    nb::Netbios(&op.ncb);
    WaitWhilePending(op, 5000);
    op.OnComplete();
    return op.name_number;
  }
  // Leaves a receive pending in the operation's NCB.
  static void PendingReceive(NcbPeerOp& op, uint8_t name_number) {
    // Static because the adapter may still write to the buffer after this function has returned.
    static uint8_t buffer[16];
    op.name_number = name_number;
    op.DatagramReceive(buffer, sizeof buffer, 1);
    nb::Netbios(&op.ncb);
  }
};

TEST_F(SessMgr, IdsAreHandedOutFromNineDown) {
  Session* s = NewS();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->id, 1);
  EXPECT_EQ(NewS()->id, 2);
  // The table holds two sessions, so the third request fails.
  EXPECT_EQ(NewS(), nullptr);
  for (uint8_t want : {9, 8, 7, 6, 5}) EXPECT_EQ(NewC(1), want);
  // A freed id goes to the back of the line: 5 comes again only after 4, 3, 2 and 1.
  EXPECT_EQ(DeleteConnex(1, 5), 1);
  for (uint8_t want : {4, 3, 2, 1, 5}) EXPECT_EQ(NewC(1), want);
  EXPECT_EQ(NewC(1), 0);  // nine ids, though a tenth record is free
  EXPECT_EQ(NewC(3), 0);

  // Id 0 names nothing.
  Session* none = s;
  GetSession(0, none);
  EXPECT_EQ(none, nullptr);
  Connex* c = &s->connexes[9];
  GetConnex(1, 0, c);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(DeleteConnex(1, 0), 0);
  EXPECT_EQ(DeleteSession(0), 0);
  EXPECT_EQ(DeleteSession(7), 0);
  GetConnex(1, 9, c);
  // Id 9 was the first handed out and sits in the first record: ids run down while records fill
  // upwards.
  EXPECT_EQ(c, &s->connexes[0]);
}

TEST_F(SessMgr, DeletedSessionGivesItsIdsBackAndIsReused) {
  ASSERT_NE(NewS(), nullptr);
  EXPECT_EQ(NewC(1), 9);
  EXPECT_EQ(NewC(1), 8);
  EXPECT_EQ(DeleteSession(1), 1);
  Session* again = NewS();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->id, 1);
  std::set<uint8_t> ids;
  // Runs until no id is left. The set drops repeats, so a size of 9 means nine different ids, with
  // 9 and 8 from the deleted session among them.
  for (uint8_t id; (id = NewC(1)) != 0;) ids.insert(id);
  EXPECT_EQ(ids.size(), 9u);
}

TEST_F(SessMgr, PollReportsBusySlotsWithTheirAge) {
  win::ManualClock clock;
  NewS();
  NewC(1);
  Connex* c = nullptr;
  GetConnex(1, 9, c);
  ASSERT_NE(c, nullptr);
  Connex* out = nullptr;
  int status = -1;
  EXPECT_EQ(PollConnex(c, out, status, 0), 0);  // idle
  c->main_slot.state = kSlotSend;
  c->main_slot.start = win::GetTickCount();
  // For an asynchronous operation the status follows ncb_cmd_cplt.
  // PollOpsTakesTheFirstBusySlotInOrder leaves the flag alone and sets ncb_retcode instead.
  c->main_slot.op.async = 1;
  c->main_slot.op.ncb.ncb_cmd_cplt = nb::NRC_PENDING;
  EXPECT_EQ(PollConnex(c, out, status, 0), 1);
  EXPECT_EQ(out, c);
  // The status is 0 while the operation is pending, 1 when it has been pending for more than 10 s,
  // 2 when it completed with code 0 and 3 when it completed with an error.
  EXPECT_EQ(status, 0);
  clock.Advance(10000);
  PollConnex(c, out, status, 0);
  EXPECT_EQ(status, 0);  // exactly 10 s
  // At 10001 ms the limit is passed; the comparison is strict.
  clock.Advance(1);
  PollConnex(c, out, status, 0);
  EXPECT_EQ(status, 1);
  c->main_slot.op.ncb.ncb_cmd_cplt = 0;
  PollConnex(c, out, status, 0);
  EXPECT_EQ(status, 2);
  c->main_slot.op.ncb.ncb_cmd_cplt = nb::NRC_SCLOSED;
  PollConnex(c, out, status, 0);
  EXPECT_EQ(status, 3);
  // The operation was never submitted, so the slot is made idle before the fixture cleans up.
  c->main_slot.state = kSlotIdle;
}

TEST_F(SessMgr, PollOpsTakesTheFirstBusySlotInOrder) {
  NewS();
  NewS();
  for (int k = 0; k < 3; ++k) NewC(1);
  NewC(2);
  Session* s1 = nullptr;
  Session* s2 = nullptr;
  GetSession(1, s1);
  GetSession(2, s2);
  Session* s = nullptr;
  Connex* c = nullptr;
  int status = -1;
  EXPECT_EQ(PollOps(s, c, status), 0);
  // Made busy first and already finished, yet the poll must still prefer session 1: order in the
  // table decides, not age or status.
  s2->connexes[0].auto_slot.state = kSlotAutoReceive;  // done (code 0)
  s1->connexes[2].main_slot.state = kSlotSend;
  s1->connexes[2].main_slot.op.ncb.ncb_retcode = nb::NRC_SCLOSED;
  ASSERT_EQ(PollOps(s, c, status), 1);
  EXPECT_EQ(s, s1);
  EXPECT_EQ(c, &s1->connexes[2]);
  EXPECT_EQ(status, 3);
  // Within a Connex the automatic-receive slot comes first.
  s1->connexes[1].main_slot.state = kSlotSend;
  s1->connexes[1].auto_slot.state = kSlotAutoReceive;
  s1->connexes[1].auto_slot.op.ncb.ncb_retcode = nb::NRC_PENDING;
  s1->connexes[1].auto_slot.start = win::GetTickCount();
  ASSERT_EQ(PollOps(s, c, status), 1);
  EXPECT_EQ(c, &s1->connexes[1]);
  EXPECT_EQ(status, 0);
  // With session 1 idle again, the poll gets as far as the second session.
  s1->connexes[1].auto_slot.state = s1->connexes[1].main_slot.state = kSlotIdle;
  s1->connexes[1].auto_slot.op.ncb.ncb_retcode = 0;
  s1->connexes[2].main_slot.state = kSlotIdle;
  ASSERT_EQ(PollOps(s, c, status), 1);
  EXPECT_EQ(s, s2);
  EXPECT_EQ(c, &s2->connexes[0]);
  EXPECT_EQ(status, 2);
  s2->connexes[0].auto_slot.state = kSlotIdle;
}

TEST_F(SessMgr, OnCompleteKeepsWhatSucceededAndResetsWhatFailed) {
  NcbPeerOp added, again;
  uint8_t num = AddGroupName(added, "GROUPNAME");
  EXPECT_NE(num, 0);
  EXPECT_EQ(std::string(added.local_name.text), Pad("GROUPNAME"));
  EXPECT_EQ(AddGroupName(again, "GROUPNAME"), 0);  // a duplicate fails and is reset
  EXPECT_EQ(again.ResultCode(), nb::NRC_DUPNAME);

  NcbPeerOp call;
  call.local_name.Set("GROUPNAME");
  call.Call("PARTNER");
  // The call was never submitted and its code is still 0, which counts as success, so the
  // partner's name is kept.
  call.OnComplete();
  EXPECT_EQ(std::string(call.remote_name.text), Pad("PARTNER"));
  call.name_number = 5;
  // Any error code makes OnComplete reset the operation. The number moves into the NCB for the
  // deletion and the operation's own copy becomes 0.
  call.ncb.ncb_retcode = 0x14;
  call.OnComplete();
  EXPECT_EQ(call.name_number, 0);
  EXPECT_EQ(call.ncb.ncb_command, 0xB1);  // the name's deletion, prepared
  EXPECT_EQ(call.ncb.ncb_num, 5);
  // This name was really added, so it is also removed from the adapter.
  ResetAndDeleteName(added);
}

TEST_F(SessMgr, DeleteSessionWaitsBoundedAndFreesTheNames) {
  NewS();
  NewC(1);
  Connex* c = nullptr;
  GetConnex(1, 9, c);
  ASSERT_NE(c, nullptr);
  // The name goes through the real adapter before the manual clock takes over, so its wait runs in
  // real time.
  uint8_t num = AddGroupName(c->main_slot.op, "WAITING");
  ASSERT_NE(num, 0);
  // Both slots wait on operations that never complete.
  PendingReceive(c->main_slot.op, num);
  c->main_slot.state = kSlotPreCall;
  PendingReceive(c->auto_slot.op, num);
  c->auto_slot.state = kSlotAutoReceive;
  win::ManualClock clock;
  uint32_t t0 = win::GetTickCount();
  EXPECT_EQ(DeleteSession(1), 1);
  uint32_t waited = win::GetTickCount() - t0;
  // The lower bound proves that the deletion gave the pending operations their time before it
  // stopped them.
  EXPECT_GE(waited, 22000u);
  // The names' deletion adds a millisecond of this clock a check while the
  // adapter's thread completes in real time: bounded, however busy the machine.
  EXPECT_LT(waited, 22000u + win::kWaitCeilingMs);
  // The receive must be over before its slot is used again, or the adapter could complete it into
  // a reused NCB.
  EXPECT_NE(nb::NcbCmdCplt(c->auto_slot.op.ncb), nb::NRC_PENDING);
  EXPECT_EQ(c->main_slot.state, kSlotIdle);
  // The group name left the adapter's table.
  NcbPeerOp op;
  // Adding a name that is still in the table would answer 0 as a duplicate, so a number here
  // proves the deletion.
  EXPECT_NE(AddGroupName(op, "WAITING"), 0);
  ResetAndDeleteName(op);
}

TEST_F(SessMgr, FixedMemoryBlocks) {
  // Starts at a value that is not 0, so the handle has to be written by the call.
  uint32_t h = 99;
  uint8_t* p = NMAllocFixed(64, h);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(h, 0u);
  // Touches the last of the 64 bytes to show that the whole block can be written.
  p[63] = 1;
  NMFreeFixed(h);
  EXPECT_EQ(h, 0u);
  NMFreeFixed(h);  // nothing to free
  EXPECT_EQ(NMAllocFixed(-1, h), nullptr);
  EXPECT_EQ(h, 0u);
}

}  // namespace
