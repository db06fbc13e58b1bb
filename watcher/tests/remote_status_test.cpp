// Status datagrams and connection texts: golden bytes, the receiving
// filters, the pending list and the waiting texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "watcher/lib/printer_context.h"
#include "watcher/lib/remote_pending.h"
#include "watcher/lib/remote_receive.h"
#include "watcher/lib/remote_status.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The record is packed little-endian: the cookie 0x12345678 at 0, the version 2 at 4, the frame at
// 8, the kind at 12, the printer at 14 and the port at 78 (64 bytes each), SIZE at 142 and the
// data from 146. Ten data bytes therefore make 156. Both computers must agree on these offsets, so
// the bytes are spelled out here instead of relying on a round trip, which would still pass if
// builder and parser moved a field together.
TEST(RemoteStatusRecord, TheRecordHasItsFieldsAtTheirOffsets) {
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Bytes r = BuildRemoteStatusRecord(0x01020304, kRemoteStatus, "Office", "LPT1:", data);
  ASSERT_EQ(r.size(), 146u + 10u);
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 14), (Bytes{0x78, 0x56, 0x34, 0x12, 2, 0, 0, 0, 4, 3, 2, 1, 2, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[14])), "Office");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[78])), "LPT1:");
  EXPECT_EQ(Bytes(r.begin() + 142, r.begin() + 146), (Bytes{10, 0, 0, 0}));
  EXPECT_EQ(Bytes(r.begin() + 146, r.end()), data);

  RemoteStatusRecord got;
  ASSERT_TRUE(ParseRemoteStatusRecord(r.data(), r.size(), &got));
  EXPECT_EQ(got.frame, 0x01020304u);
  EXPECT_EQ(got.kind, kRemoteStatus);
  EXPECT_EQ(got.printer, "Office");
  EXPECT_EQ(got.port, "LPT1:");
  EXPECT_EQ(got.data, data);

  // A name longer than its field is cut to 63 characters and its NUL.
  const Bytes cut = BuildRemoteStatusRecord(0, 0, std::string(100, 'p'), "", {});
  ASSERT_TRUE(ParseRemoteStatusRecord(cut.data(), cut.size(), &got));
  EXPECT_EQ(got.printer, std::string(63, 'p'));
}

TEST(RemoteStatusRecord, ForeignOrShortRecordsAreDropped) {
  // 283 data bytes is the length of an encoded notice. It makes SIZE 0x11B, so each case below
  // spoils one property of a record that is otherwise accepted.
  const Bytes good = BuildRemoteStatusRecord(1, kRemoteJobDone, "Office", "LPT1:", Bytes(283, 0));
  RemoteStatusRecord got;
  ASSERT_TRUE(ParseRemoteStatusRecord(good.data(), good.size(), &got));
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
  } cases[] = {
      {"shorter than the header", [](Bytes& b) { b.resize(145); }},
      {"big-endian cookie", [](Bytes& b) { b[0] = 0x12, b[1] = 0x34, b[2] = 0x56, b[3] = 0x78; }},
      {"version 1", [](Bytes& b) { b[4] = 1; }},
      {"SIZE beyond the bytes", [](Bytes& b) { b.resize(146 + 282); }},
      {"SIZE far beyond", [](Bytes& b) { b[145] = 0xFF; }},
      {"printer without its NUL", [](Bytes& b) { std::memset(&b[14], 'x', 64); }},
      {"port without its NUL", [](Bytes& b) { std::memset(&b[78], 'x', 64); }},
  };
  // Each case works on a fresh copy, so its spoiling is the only reason for the refusal. Cutting
  // to 146 + 282 leaves the data one byte short of SIZE, and 0xFF in byte 145, the top byte of
  // SIZE, turns 283 into 0xFF00011B. A name field filled with 64 x's has no end of its own, and
  // reading on would run into the next field.
  for (const Case& c : cases) {
    Bytes b = good;
    c.spoil(b);
    EXPECT_FALSE(ParseRemoteStatusRecord(b.data(), b.size(), &got)) << c.what;
  }
  EXPECT_FALSE(ParseRemoteStatusRecord(nullptr, 0, &got));
  // More bytes than SIZE: only SIZE are data.
  Bytes longer = good;
  longer.push_back(9);
  ASSERT_TRUE(ParseRemoteStatusRecord(longer.data(), longer.size(), &got));
  EXPECT_EQ(got.data.size(), 283u);
}

TEST(RemoteStatusRecord, NoticeBytesAndBounds) {
  RemoteNotice n;
  n.client = 0;
  n.code = 0xA1100034;
  n.stamp = 0x1234;
  n.sender = StatusNetName(2, true);
  n.jobId = "65ab01cdOWNTAG";
  const auto b = EncodeNotice(n);
  // The client takes bytes 0 to 3, the code 4 to 7 and the stamp 8 and 9. The sender's 16 bytes
  // start at 10 with a NUL after them, which puts the job id at 27. With 283 bytes in all, 256
  // remain for the job id.
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), (Bytes{0, 0, 0, 0, 0x34, 0, 0x10, 0xA1, 0x34, 0x12}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[10]), 16), std::string("LANAGENT2      \x81", 16));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[27])), "65ab01cdOWNTAG");
  const RemoteNotice back = DecodeNotice(b);
  EXPECT_EQ(back.code, n.code);
  EXPECT_EQ(back.stamp, n.stamp);
  EXPECT_EQ(back.jobId, n.jobId);

  // A job id text without its NUL ends within its field; a short payload
  // leaves the rest empty.
  Bytes full(283, 'j');
  EXPECT_EQ(DecodeNotice(full).jobId.size(), 255u);
  // Five bytes reach only the lowest byte of the code. The absent ones count as zero, so the code
  // reads as 110, which is kNoErrorCode.
  const RemoteNotice shortOne = DecodeNotice(Bytes{0, 0, 0, 0, 110});
  EXPECT_EQ(shortOne.code, kNoErrorCode);
  EXPECT_TRUE(shortOne.jobId.empty());
}

TEST(RemoteStatusRecord, ProgressBlockLayout) {
  PrinterContext c;
  c.pendingPages = 2;
  c.pagesSent = 3;
  c.progressStart = 0;
  c.progressEnd = 3000;
  c.progressCurrent = 1500;
  CopyBounded(c.documentName, u"Letter");
  c.totalPages = 7;
  const auto b = EncodeProgressBlock(c);
  // The fields are packed without padding, so the 32-bit values lie at odd offsets: the start at
  // 3, the end at 7 (3000 is 0x0BB8) and the current value at 11 (1500 is 0x05DC).
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 15), (Bytes{2, 3, 0, 0, 0, 0, 0, 0xB8, 0x0B, 0, 0, 0xDC, 0x05, 0, 0}));
  EXPECT_EQ(b[15], 'L');
  EXPECT_EQ(b[16], 0);
  // The document name is UTF-16 from byte 15, so the sixth letter of "Letter" is at 15 + 2 * 5 =
  // 25. The name has 128 bytes, up to the page total at 143.
  EXPECT_EQ(b[25], 'r');
  EXPECT_EQ(b[143], 7);
  EXPECT_EQ(Bytes(b.begin() + 145, b.end()), Bytes(443 - 145, 0));
}

TEST(RemoteStatusRecord, NamesAndTexts) {
  // The name is padded with blanks to 15 characters; the 16th byte tells the caller (0x80) from
  // the listener (0x81), and a NUL follows. A two-digit number takes one blank less, so the last
  // byte keeps its place. Comparing 17 bytes checks that NUL as well.
  EXPECT_EQ(std::string(StatusNetName(0, false).data(), 17), std::string("LANAGENT0      \x80\0", 17));
  EXPECT_EQ(std::string(StatusNetName(12, true).data(), 17), std::string("LANAGENT12     \x81\0", 17));
  EXPECT_EQ(StatusClientName(3), u"VGL:Client3");
  EXPECT_EQ(ConnectionText('S', StatusNetName(1, false), "LPT1:", "Office"),
            std::string("S*LANAGENT1      \x80* * *LPT1:*Office"));
  EXPECT_EQ(NoticeText("HOSTB", "Desk", "LPT2:", "NET1:", "Office"), "N*HOSTB*Desk*LPT2:*NET1:*Office");

  ConnectionFields f;
  // The sixth field takes the whole rest of the text, so a printer name may itself contain a star.
  // A text with only five fields, or with more than one character in the first, is refused.
  ASSERT_TRUE(SplitConnectionText("C*LANAGENT1      \x81* * *NET1:*Shared*Printer", &f));
  EXPECT_EQ(f.letter, 'C');
  EXPECT_EQ(f.name, "LANAGENT1      \x81");
  EXPECT_EQ(f.port, "NET1:");
  EXPECT_EQ(f.printer, "Shared*Printer");
  EXPECT_FALSE(SplitConnectionText("S*name* * *LPT1:", &f));
  EXPECT_FALSE(SplitConnectionText("SS*n*a*b*c*d", &f));
}

TEST(RemoteStatusRecord, ButtonSetsFourToSixShowAsThree) {
  struct Case {
    uint32_t in, out;
  } cases[] = {{0x14126221, 0x13126221}, {0x11000040, 0x11000040}, {0x23006020, 0x23006020},
               {0x24006020, 0x23006020}, {0x25000001, 0x23000001}, {0xA6100034, 0xA3100034},
               {0x27000001, 0x27000001}};
  // Only the low digit of the top byte changes: 4, 5 and 6 become 3, while 1, 3 and 7 stay. The
  // high digit and the lower 24 bits are kept, as 0xA6100034 becoming 0xA3100034 shows.
  for (const Case& c : cases) EXPECT_EQ(LimitButtonSet(c.in), c.out) << std::hex << c.in;
}

TEST(RemoteStatusRecord, AtomListsOfFourNumbersOnly) {
  std::array<uint16_t, 4> a{};
  ASSERT_TRUE(ParseAtomList("49152*49153*49154*49155", &a));
  EXPECT_EQ(a, (std::array<uint16_t, 4>{49152, 49153, 49154, 49155}));
  // Zero is refused, and so is 70000, which does not fit the 16 bits of an atom. The number must
  // end where its field ends, so even a trailing blank spoils the list.
  for (const char* bad : {"", "1*2*3", "1*2*3*4*5", "1*2*x*4", "1**3*4", "0*1*2*3", "70000*1*2*3", "1*2*3*4 "})
    EXPECT_FALSE(ParseAtomList(bad, &a)) << bad;
}

TEST(RemotePending, AFailingCallIsDroppedAtItsEleventhFailure) {
  PendingConnections pending;
  PrinterContext a, b;
  const auto callName = StatusNetName(1, false), listenName = StatusNetName(1, true);
  pending.Add(callName, &a);
  pending.Add(listenName, &b);
  PrinterContext* who = nullptr;
  // Failures are counted per name. Ten of them ask for another try and still report the context,
  // which the caller needs in order to repeat the call.
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(pending.Completed(callName, false, &who), PendingConnections::Outcome::Retry) << i;
  EXPECT_EQ(who, &a);
  EXPECT_EQ(pending.Completed(callName, false, &who), PendingConnections::Outcome::Dropped);
  EXPECT_EQ(pending.Size(), 1u);
  // The dropped name is no longer listed, so a late failure for it must not touch the listener
  // that still waits. A success for a name no longer listed is answered differently, with Unknown,
  // at the end.
  EXPECT_EQ(pending.Completed(callName, false, &who), PendingConnections::Outcome::NotFound);
  EXPECT_EQ(pending.Completed(listenName, true, &who), PendingConnections::Outcome::Connected);
  EXPECT_EQ(who, &b);
  EXPECT_EQ(pending.Size(), 0u);
  EXPECT_EQ(pending.Completed(listenName, true, &who), PendingConnections::Outcome::Unknown);
}

TEST(RemotePending, WaitingTextsAreReplayedNewestFirst) {
  WaitingTexts waiting;
  waiting.Add("S*first");
  waiting.Add("C*second");
  waiting.Add("N*third");
  std::vector<std::string> seen;
  // Replay hands over each text once and leaves the list empty, so a second replay would not send
  // them again.
  waiting.Replay([&](const std::string& t) { seen.push_back(t); });
  EXPECT_EQ(seen, (std::vector<std::string>{"N*third", "C*second", "S*first"}));
  EXPECT_EQ(waiting.Size(), 0u);
}

// What a received datagram does: the filters of the notices.
TEST(RemoteReceive, KindsAndFilters) {
  PrinterContext office, other;
  office.Attach(u"Office", u"LPT1:");
  std::snprintf(office.netPrinter, sizeof office.netPrinter, "Shared");  // as the partner knows it
  office.connection = 3;
  other.Attach(u"Lab", u"LPT2:");
  // The matching context stands second, so the search has to go past one that does not fit.
  PrinterContext* contexts[] = {&other, &office};
  const std::set<uint32_t> known = {0x11000040, 0x25000001};
  auto notice = [](uint32_t code, const char* job) {
    RemoteNotice n;
    n.code = code;
    n.stamp = 77;
    n.jobId = job;
    const auto b = EncodeNotice(n);
    return Bytes(b.begin(), b.end());
  };
  // The defaults describe a record that is accepted: the local printer name in another case, its
  // port in lower case and the connection of `office`. The partner's name for the printer,
  // "Shared", plays no part in the match.
  auto receive = [&](uint16_t kind, const Bytes& data, const char* printer = "OFFICE", bool nw_jobs = false,
                     uint8_t connection = 3) {
    const Bytes r = BuildRemoteStatusRecord(1, kind, printer, "lpt1:", data);
    return ReceiveRemoteStatus(r.data(), r.size(), contexts, connection, "TAG1", nw_jobs, known);
  };
  EXPECT_EQ(receive(kRemoteRegistered, Bytes(10, 0)).what, RemoteReceipt::kCleared);
  EXPECT_EQ(receive(kRemoteRegistered, Bytes(10, 0)).context, &office);
  EXPECT_EQ(receive(kRemoteRegistered, Bytes(10, 0), "Nobody").what, RemoteReceipt::kDropped);
  EXPECT_EQ(receive(kRemoteProgress, Bytes(443, 0)).what, RemoteReceipt::kIgnored);
  EXPECT_EQ(receive(kRemoteNoOp, {}).what, RemoteReceipt::kIgnored);
  // The connection is checked before the kind: the same no-op is ignored on connection 3 but
  // dropped on 4.
  EXPECT_EQ(receive(kRemoteNoOp, {}, "Office", false, 4).what, RemoteReceipt::kDropped) << "another connection";

  // Neither 110 nor 0x40100005 is in `known`, yet both get through: the set decides only about
  // errors.
  EXPECT_EQ(receive(kRemoteStatus, notice(110, "")).what, RemoteReceipt::kNoError);
  EXPECT_EQ(receive(kRemoteStatus, notice(0x40100005, "")).what, RemoteReceipt::kInformation);
  const RemoteReceipt shown = receive(kRemoteStatus, notice(0x25000001, ""));
  EXPECT_EQ(shown.what, RemoteReceipt::kError);
  EXPECT_EQ(shown.code, 0x23000001u) << "button set 5 shown as 3";
  EXPECT_EQ(office.netStamp, 77);
  EXPECT_EQ(receive(kRemoteStatus, notice(0x21000040, "")).what, RemoteReceipt::kError) << "the modeless form";
  EXPECT_EQ(receive(kRemoteStatus, notice(0x12345678, "")).what, RemoteReceipt::kDropped) << "not the model's";
  // "NwJobs": only for this computer's jobs.
  EXPECT_EQ(receive(kRemoteStatus, notice(0x11000040, "0000abcdTAG2"), "Office", true).what, RemoteReceipt::kDropped);
  EXPECT_EQ(receive(kRemoteStatus, notice(0x11000040, "0000abcdTAG1"), "Office", true).what, RemoteReceipt::kError);

  // A finished job is filtered by its tag even with `nw_jobs` off, unlike the status notices
  // above.
  EXPECT_EQ(receive(kRemoteJobDone, notice(110, "0000abcdTAG2")).what, RemoteReceipt::kDropped);
  const RemoteReceipt done = receive(kRemoteJobDone, notice(110, "0000abcdTAG1"));
  EXPECT_EQ(done.what, RemoteReceipt::kJobDone);
  // The job id starts with eight hex digits, and their value becomes the stamp: "0000abcd" gives
  // 0xABCD. What follows them is the tag compared with "TAG1".
  EXPECT_EQ(office.jobStamp, 0xABCDu);
}

}  // namespace
