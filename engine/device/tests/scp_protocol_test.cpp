/*
 * Tests the SCP protocol classes by the bytes they send and the status they report. Everything
 * sent is framed: 24, a type byte (1 for a command, 0 for data), a 16-bit big-endian length, then
 * the content. The write-only tests send through an IOMan into a recording log, the others into an
 * AnsweringLink that replies from a table. In the other direction raw status words are converted,
 * compared with the words kept so far, and passed to Reports when a watched bit changed. Taken
 * empties the recorded stream, so an expectation covers just what was sent since the call before.
 */
#include "engine/device/scp_protocol.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/common/settings_store.h"
#include "engine/device/tests/answering_link.h"
#include "engine/ioman.h"
#include "engine/tests/recording_path.h"
#include "engine/tests/test_bytes.h"
#include "platform/printer/command_stream.h"
#include "platform/testing/root_fixture.h"

namespace {

using engine_test::AnsweringLink;
using engine_test::Bytes;
using engine_test::Cat;
using engine_test::Hex;
using engine_test::ItemReply;
using printer::FrameType;

// Status words the protocol reported.
struct Reports {
  // Pairs of word 1 and word 2, in the order of the calls.
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  // A plain function, as the protocol takes one with a context pointer; the context must be the
  // Reports object that collects the words.
  static void Callback(void* context, uint32_t word1, uint32_t word2) {
    static_cast<Reports*>(context)->seen.emplace_back(word1, word2);
  }
};

// Splits a recorded stream into its frames. A malformed stream fails the test but does not stop
// it, so callers that index the result check its size first where it matters.
std::vector<printer::StreamItem> Read(const Bytes& stream) {
  const auto r = printer::ReadCommandStream(stream.data(), stream.size());
  EXPECT_TRUE(r.ok()) << r.message;
  return r.items;
}

std::vector<uint16_t> Codes(const Bytes& stream) {
  std::vector<uint16_t> codes;
  for (const auto& item : Read(stream)) codes.push_back(item.type == FrameType::Command ? item.command.code : 0);
  return codes;
}

// The write-only protocol over the engine's own channel and a recording path.
class WriteOnlyTest : public testing_support::RootTest {
 protected:
  // The protocol gets a plain pointer to the IOMan, which owns the recording path. The log is
  // shared with that path, so the test can read and empty it while the channel is in use.
  void SetUp() override {
    RootTest::SetUp();
    bool ok = false;
    io_ = std::make_unique<IOMan>(std::make_unique<engine_test::RecordingPath>(log_), nullptr, &ok);
    ASSERT_TRUE(ok);
    protocol_ = std::make_unique<SCPWriteOnlyProtocol>(io_.get());
    protocol_->SetStatusCallback(Reports::Callback, &reports_);
  }
  void TearDown() override {
    // The protocol goes first because it still points to the IOMan, and both are gone before the
    // root they ran in is torn down.
    protocol_.reset();
    io_.reset();
    RootTest::TearDown();
  }
  // Bytes written since the last call.
  Bytes Taken() {
    Bytes out = log_->stream;
    log_->stream.clear();
    return out;
  }

  std::shared_ptr<engine_test::PathLog> log_ = std::make_shared<engine_test::PathLog>();
  std::unique_ptr<IOMan> io_;
  std::unique_ptr<SCPWriteOnlyProtocol> protocol_;
  Reports reports_;
};

// The marker goes out twice: as a data frame of four bytes, then as a marker command that names
// the same value and gives 00000004 as its data length. Together that is 8 + 28 = 36 bytes.
const Bytes kJobStartMarker = Hex(
    "24 00 00 04 DE AD BE EF"
    "24 01 00 18 01 8F 00 18 07 00 00 02 00000004 01040000 DE AD BE EF 02 00 00 00");

// With no reply to wait for, the write-only start is a fixed sequence: timer 500 of kind 1 on
// channel 16, job mode 01 01, then the marker. The timer belongs to the job start here, while the
// reply protocol sends it when attaching.
TEST_F(WriteOnlyTest, JobStartSendsTimerJobModeAndMarker) {
  EXPECT_EQ(protocol_->Attach(), 0);
  EXPECT_TRUE(Taken().empty()) << "attaching a write-only link sends nothing";
  EXPECT_EQ(protocol_->StartJob(), 0);
  EXPECT_EQ(Taken(), Cat({Hex("24 01 00 18 01 86 00 18 07 00 00 10 00000000 01040000 00 00 01 F4 01 00 00 00"
                              "24 01 00 14 01 A1 00 14 07 00 00 01 00000000 01040000 01 01 00 00"),
                          kJobStartMarker}));
  EXPECT_TRUE(protocol_->job_started());
  EXPECT_EQ(protocol_->job_number(), 0) << "only a link that answers numbers its jobs";
}

// Cancel and purge each end with a marker of their own, BE EF FE ED and BE EF FA DE, sent as data
// and then as a command like the one at job start.
TEST_F(WriteOnlyTest, CancelPurgeFillerAndEjectSequences) {
  EXPECT_EQ(protocol_->SendCancelSequence(), 0);
  EXPECT_EQ(Taken(), Hex("24 01 00 14 01 8E 00 14 03 00 00 02 00000000 01040000 00 01 00 01"
                         "24 00 00 04 BE EF FE ED"
                         "24 01 00 18 01 8F 00 18 07 00 00 02 00000004 01040000 BE EF FE ED 02 00 00 00"));

  EXPECT_EQ(protocol_->SendPurge(), 0);
  Bytes purge = Hex("24 01 00 10 01 A3 00 10 07 00 00 02 00000000 01040000");
  // The purge command is followed by 128 data frames of 128 zeros, 16384 bytes in all. They are
  // data frames, unlike the filler below, whose zeros travel inside eight command packets.
  for (int i = 0; i < 128; ++i) purge = Cat({purge, Hex("24 00 00 80"), Bytes(128, 0)});
  purge = Cat({purge, Hex("24 00 00 04 BE EF FA DE"
                          "24 01 00 18 01 8F 00 18 07 00 00 02 00000004 01040000 BE EF FA DE 02 00 00 00")});
  EXPECT_EQ(Taken(), purge);

  EXPECT_EQ(protocol_->SendFiller(), 0);
  const Bytes filler = Cat({Hex("24 01 00 90 01 8C 00 90 07 00 00 01 00000000 01040000"), Bytes(128, 0)});
  EXPECT_EQ(Taken(), Cat({filler, filler, filler, filler, filler, filler, filler, filler}));

  // The eject is a paper move of kind 2 with the distance 2400, which is 09 60.
  EXPECT_EQ(protocol_->SendEject(), 0);
  EXPECT_EQ(protocol_->SendPageAbortCode(15), 0);
  EXPECT_EQ(Taken(), Hex("24 01 00 14 01 81 00 14 07 00 00 02 00000000 01040000 02 01 09 60"
                         "24 01 00 14 01 84 00 14 06 00 00 02 00000000 01040000 0F 00 00 00"));
}

TEST_F(WriteOnlyTest, MaintenanceOptionsModeParametersAndTimers) {
  // Levels 0 to 3 are sent as 2 to 5, and 7 goes out unchanged, so the number passed in is not
  // always the number on the wire.
  for (uint32_t level : {0u, 1u, 2u, 3u, 7u}) EXPECT_EQ(protocol_->SetMaintenanceLevel(level), 0);
  std::vector<uint32_t> levels;
  for (const auto& item : Read(Taken())) levels.push_back(item.command.U8(0));
  EXPECT_EQ(levels, (std::vector<uint32_t>{2, 3, 4, 5, 7}));

  // Every option command carries all seven pairs. Option 2 is flagged with its value, and the last
  // pair is flagged as well; its value is the job number, which stays 0 on this link.
  EXPECT_EQ(protocol_->SetOption(2, 0x80), 0);
  EXPECT_EQ(Taken(), Hex("24 01 00 20 01 90 00 20 07 00 00 01 00000000 01040000 "
                         "07 00 00 00 00 00 01 80 00 00 00 00 00 00 01 00"));
  // Options run from 0 to 6, so 7 is refused with -4 before anything is written.
  EXPECT_EQ(protocol_->SetOption(7, 1), -4);
  EXPECT_TRUE(Taken().empty());

  const uint8_t media[12] = {40, 45, 55, 56, 61, 71, 56, 61, 71, 56, 61, 71};
  EXPECT_EQ(protocol_->SendModeParameters(media), 0);
  EXPECT_EQ(Taken(), Hex("24 01 00 20 01 83 00 20 05 00 00 01 00000000 01040000 "
                         "28 2D 00 37 38 3D 00 47 38 3D 00 47 38 3D 00 47"));

  // The low byte of the mode goes out first: 0x0001 becomes 01 00 and reads back as 0x0100. The
  // 0x0101 of the job start looks the same in both orders and could not show this.
  EXPECT_EQ(protocol_->SendJobMode(0x0001), 0);
  // The middle argument is sent unchanged as the 32-bit value at parameter byte 4. Byte 8 is a
  // translated code: this call gives 6, while the call with nines gives 9.
  EXPECT_EQ(protocol_->SendStatusReporting(1, 250, 1), 0);
  EXPECT_EQ(protocol_->SendStatusReporting(9, 0, 9), 0);
  const auto items = Read(Taken());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].command.U16(0), 0x0100u);
  EXPECT_EQ(items[1].command.U32(4), 250u);
  EXPECT_EQ(items[1].command.U8(8), 6u);
  EXPECT_EQ(items[2].command.U8(8), 9u);
}

// The outputs are filled with other values beforehand, so a zero afterwards proves that the method
// wrote it. The return values differ: device information, version and echo give kSCPNotAvailable,
// while the sweep shift and the status query give 0 along with their zeros.
TEST_F(WriteOnlyTest, AnswersWithZerosWhatItCannotAsk) {
  uint32_t info[10];
  std::fill(std::begin(info), std::end(info), 0xAAAAAAAAu);
  EXPECT_EQ(protocol_->GetDeviceInfo(info), kSCPNotAvailable);
  for (uint32_t v : info) EXPECT_EQ(v, 0u);
  // A fixed size stands in here, as no printer can be asked for one.
  EXPECT_EQ(protocol_->GetBufferSizeK(), 480u);
  uint32_t version = 9;
  EXPECT_EQ(protocol_->GetProtocolVersion(&version), kSCPNotAvailable);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(protocol_->Echo(4, nullptr, 0), kSCPNotAvailable);
  int8_t shift = 5;
  EXPECT_EQ(protocol_->GetSweepShift(&shift), 0);
  EXPECT_EQ(shift, 0);
  uint32_t status[3] = {1, 1, 1};
  EXPECT_EQ(protocol_->QueryStatus(status), 0);
  EXPECT_EQ(status[0] | status[1] | status[2], 0u);
  uint8_t flags[7] = {1, 1, 1, 1, 1, 1, 1};
  protocol_->GetFlagInfo(flags);
  for (uint8_t f : flags) EXPECT_EQ(f, 0);
  uint8_t page[2] = {1, 1};
  protocol_->GetPageAlignment(page);
  EXPECT_EQ(page[0] | page[1], 0);
  SCPExtendedInfo ext{1, 1, 1, 1, 1};
  protocol_->GetExtendedInfo(&ext);
  EXPECT_EQ(ext.first_high | ext.second_low | ext.third_top, 0);
  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_EQ(protocol_->SendByteSetting(1, 2), 0);
  EXPECT_EQ(protocol_->SendFourByteSetting(four), 0);
  EXPECT_TRUE(Taken().empty()) << "nothing is asked of a link that cannot answer";
}

// Both masks start at 0, so page notices are dropped until a bit is watched. Pages are counted all
// the same: pages_sent is 2 after two starts, although just the second was reported.
TEST_F(WriteOnlyTest, PageNoticesReachTheCallbackOnlyWhenWatched) {
  EXPECT_EQ(protocol_->StartPage(), 0);
  EXPECT_EQ(protocol_->EndPage(), 0);
  EXPECT_TRUE(reports_.seen.empty()) << "nothing is watched at first";

  protocol_->WatchStatusBits(0, kSCPPageStarted | kSCPPageDone);
  protocol_->SetProgress(7);
  EXPECT_EQ(protocol_->GetProgress(), 7u);
  // Starting a page also sets the progress back to 0.
  EXPECT_EQ(protocol_->StartPage(), 0);
  EXPECT_EQ(protocol_->GetProgress(), 0u);
  EXPECT_EQ(protocol_->EndPage(), 0);
  EXPECT_EQ(protocol_->pages_sent(), 2);
  EXPECT_EQ(reports_.seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0, kSCPPageStarted}, {0, kSCPPageDone}}));
  EXPECT_EQ(protocol_->status_word2(), 0u) << "page bits are never kept";

  protocol_->UnwatchStatusBits(0, kSCPPageStarted);
  EXPECT_EQ(protocol_->status_mask2(), kSCPPageDone);
  protocol_->StartPage();
  EXPECT_EQ(reports_.seen.size(), 2u);
  // Page done is still being watched at this point, so the missing report comes from OnAutoStatus
  // itself and not from a closed mask.
  protocol_->OnAutoStatus(nullptr, 0, 0, kSCPPageDone);
  EXPECT_EQ(reports_.seen.size(), 2u) << "the write-only link has no status of its own";
  Taken();
}

TEST_F(WriteOnlyTest, PenAlignmentIsSentKeptAndReadBackFromTheSettings) {
  uint8_t alignment[2] = {9, 9};
  EXPECT_EQ(protocol_->GetAlignment(alignment), 0);
  EXPECT_EQ(alignment[0], 0) << "256 by default: step 0";
  EXPECT_EQ(alignment[1], 0);

  // Gives 1, not 0, after sending the steps as signed bytes (-2 is FE) and storing them.
  EXPECT_EQ(protocol_->SetPenAlignment(-2, 1), 1);
  EXPECT_EQ(Taken(), Hex("24 01 00 14 01 8D 00 14 07 00 00 01 00000000 01040000 FE 01 00 00"));
  int32_t status = -1;
  DeviceSettings settings(&status, u"SCPALIGNMENT");
  ASSERT_EQ(status, 0);
  // The settings hold 256 plus the step, so that a negative step fits an unsigned word: -2 is
  // stored as 254 and 1 as 257. Reading subtracts 256 again, and a missing entry counts as 256.
  EXPECT_EQ(settings.RetrieveWord(u"XAxis"), 254);
  EXPECT_EQ(settings.RetrieveWord(u"YAxis"), 257);

  // Another job's protocol finds the steps in the settings.
  SCPWriteOnlyProtocol later(io_.get());
  EXPECT_EQ(later.GetAlignment(alignment), 0);
  EXPECT_EQ(static_cast<int8_t>(alignment[0]), -2);
  EXPECT_EQ(alignment[1], 1);
}

// Bit 12 of raw word 1 is inverted, and bits 13 and 14 are always cleared, which turns 0xFFFFFFFF
// into 0xFFFF8FFF. A top byte of 0, 1 or 2 in raw word 2 becomes bit 29, 28 or 27 of word 2. The
// fourth and fifth rows share raw word 1: outside a job its bit 16 disappears and word 2 has bit
// 26; inside a job the bit stays and bit 26 is not set.
TEST(ScpStatusConversion, WordsFromRawStatus) {
  AnsweringLink link;
  SCPProtocol protocol(&link);
  struct Case {
    uint32_t raw1, raw2;
    bool job;
    uint32_t word1, word2;
  } cases[] = {
      {0x00000000, 0x00000000, false, 0x00001000, 1u << 29},            // bit 12 set from a clear bit 12
      {0x00001000, 0x01000000, false, 0x00000000, 1u << 28},
      {0x00006000, 0x02000000, false, 0x00001000, 1u << 27},            // 13 and 14 dropped
      {0x00010000, 0x03000000, false, 0x00001000, 1u << 26},            // 16 goes to word 2 outside a job
      {0x00010000, 0x030000E0, true, 0x00011000, 0xE0},                 // ... and stays in a job; r2 bits 5-7
      {0xFFFFFFFF, 0x0000FF1F, true, 0xFFFF8FFF, 1u << 29},
  };
  for (const Case& c : cases) {
    // The job state changes how bit 16 is converted, so each row sets it anew and does not depend
    // on the row before.
    if (c.job) protocol.StartJob();
    else protocol.EndJob();
    uint32_t w1 = 0, w2 = 0;
    protocol.ConvertStatus(c.raw1, c.raw2, &w1, &w2);
    EXPECT_EQ(w1, c.word1) << std::hex << c.raw1;
    EXPECT_EQ(w2, c.word2) << std::hex << c.raw2;
  }
}

TEST(ScpStatusConversion, HandleStatusReportsWatchedChangesAndKeepsTheWords) {
  AnsweringLink link;
  SCPProtocol protocol(&link);
  Reports reports;
  protocol.SetStatusCallback(Reports::Callback, &reports);
  // Raw 0x1000 converts to word 1 = 0, and the top byte 01 to bit 28. The words are kept even
  // though no mask lets them be reported.
  protocol.HandleStatus(0x1000, 0x01000000, 0);
  EXPECT_TRUE(reports.seen.empty()) << "masks start closed";
  EXPECT_EQ(protocol.status_word2(), 1u << 28);

  protocol.WatchStatusBits(0x1, 0);
  protocol.HandleStatus(0x1001, 0x01000000, 0);
  protocol.HandleStatus(0x1001, 0x02000000, 0);  // only an unwatched bit changed
  // A report carries both complete words, not just the watched bits: bit 28 is there although only
  // bit 0 of word 1 is watched.
  EXPECT_EQ(reports.seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0x1, 1u << 28}}));
  EXPECT_EQ(protocol.status_word2(), 1u << 27);
}

// The reply protocol against a link that answers.
class ReplyTest : public testing_support::RootTest {
 protected:
  // The table is keyed by item number, with 0 for the version query, which has no item. The
  // version 0x01040003 and a status block are what StartJob asks for, so each test begins with a
  // link that can start a job.
  void SetUp() override {
    RootTest::SetUp();
    protocol_ = std::make_unique<SCPReplyProtocol>(&link_);
    protocol_->SetStatusCallback(Reports::Callback, &reports_);
    link_.replies[0] = ItemReply(257, 20, 0x01040003, {});
    link_.replies[kSCPItemStatus] = ItemReply(393, 32, kSCPItemStatus, {0x1000, 0x01000000, 0});
  }
  std::vector<uint16_t> TakenCodes() {
    auto codes = Codes(link_.stream);
    link_.stream.clear();
    return codes;
  }
  Bytes Taken() {
    Bytes out = link_.stream;
    link_.stream.clear();
    return out;
  }

  // Declared before the protocol and so destroyed after it, because the protocol keeps a pointer
  // to the link.
  AnsweringLink link_;
  std::unique_ptr<SCPReplyProtocol> protocol_;
  Reports reports_;
};

// The nine commands are the timer, one command for each of the seven options, and the status
// reporting. None of them is a query, so attaching works without any reply.
TEST_F(ReplyTest, AttachSetsTimerOptionsAndStatusReporting) {
  EXPECT_EQ(protocol_->Attach(), 0);
  EXPECT_TRUE(protocol_->attached());
  const auto items = Read(Taken());
  ASSERT_EQ(items.size(), 9u);
  EXPECT_EQ(items[0].command.code, kSCPTimer);
  EXPECT_EQ(items[0].command.U32(0), 500u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(items[1 + i].command.code, kSCPOptions);
    // Pair i sits at parameter bytes 2 + 2 * i and 3 + 2 * i, behind the count and a zero byte.
    EXPECT_EQ(items[1 + i].command.U8(2 + 2 * i), 1u) << "option " << i << " is set";
    EXPECT_EQ(items[1 + i].command.U8(3 + 2 * i), 0u);
  }
  EXPECT_EQ(items[8].command.code, kSCPStatusReporting);
  EXPECT_EQ(items[8].command.U8(8), 4u);
  EXPECT_EQ(link_.callback, SCPAutoStatCB);
  // The link hands this pointer back with each status packet, which is how the free function finds
  // its protocol object.
  EXPECT_EQ(link_.callback_context, protocol_.get());
}

// The marker comes first here. Frames 0 and 1 are its data and command, followed by job mode,
// status query, version query and two option commands.
TEST_F(ReplyTest, JobStartMarksNumbersQueriesAndClearsPageOptions) {
  EXPECT_EQ(protocol_->StartJob(), 0);
  EXPECT_EQ(protocol_->job_number(), 1);
  const Bytes stream = Taken();
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + kJobStartMarker.size()), kJobStartMarker);
  const auto items = Read(stream);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[2].command.code, kSCPJobMode);
  EXPECT_EQ(items[2].command.U16(0), 0x0100u) << "job mode (1, 0)";
  EXPECT_EQ(items[3].command.code, kSCPQueryItem);
  EXPECT_EQ(items[4].command.code, kSCPVersionQuery);
  for (int i : {5, 6}) {
    EXPECT_EQ(items[i].command.code, kSCPOptions);
    EXPECT_EQ(items[i].command.U8(14), 1u);
    EXPECT_EQ(items[i].command.U8(15), 1u) << "the last pair carries the job number";
  }
  // The table's raw 0x1000 has bit 12 set, which the inversion turns into 0.
  EXPECT_EQ(protocol_->status_word1(), 0u) << "status from the query";
  EXPECT_EQ(protocol_->status_word2(), 1u << 28);

  // Job 1 is already running, so the loop starts 98 more and ends at 99; the next start goes back
  // to 1 and not to 0.
  for (int job = 2; job <= 99; ++job) {
    protocol_->StartJob();
    EXPECT_EQ(protocol_->job_number(), job);
  }
  protocol_->StartJob();
  EXPECT_EQ(protocol_->job_number(), 1) << "numbers run 1 to 99";
}

TEST_F(ReplyTest, AVersionOutsideTheFamilyIsReportedAsStatus) {
  // Bit 24 of word 1 stands for a version that does not fit. 0x01040003 from the setup is
  // accepted, while 0x01050000 sets the bit.
  protocol_->WatchStatusBits(0x01000000, 0);
  link_.replies[0] = ItemReply(257, 20, 0x01050000, {});
  protocol_->StartJob();
  ASSERT_FALSE(reports_.seen.empty());
  EXPECT_EQ(reports_.seen.back(), (std::pair<uint32_t, uint32_t>{0x01000000, 0}));

  // Without an answer the version is 0: also outside.
  link_.replies.erase(0);
  reports_.seen.clear();
  // Puts word 1 back to 0, so the version bit is clear again before the second start. This call
  // can cause a report too, which is why the check looks at the last one.
  protocol_->HandleStatus(0x1000, 0x01000000, 0);
  protocol_->StartJob();
  ASSERT_FALSE(reports_.seen.empty());
  EXPECT_EQ(reports_.seen.back().first, 0x01000000u);
}

TEST_F(ReplyTest, QueriesReadTheirRepliesAndCacheWhatStays) {
  link_.replies[kSCPItemDeviceInfo] = ItemReply(393, 44, kSCPItemDeviceInfo, {0x01040007, 2, 3, 4, 5, 256});
  link_.replies[kSCPItemAlignment] = ItemReply(393, 24, kSCPItemAlignment, {0xFE030000});
  link_.replies[kSCPItemInfoBlock] = ItemReply(393, 36, kSCPItemInfoBlock, {0x400, 2, 3, 4});
  link_.replies[kSCPItemExtended] = ItemReply(393, 32, kSCPItemExtended, {0x00010002, 0x00030004, 0x05000000});
  link_.replies[kSCPItemFlags] = ItemReply(393, 24, kSCPItemFlags, {0xAABBCC0A});
  link_.replies[kSCPItemPageAlignment] = ItemReply(393, 24, kSCPItemPageAlignment, {0x0102FFFF});

  // Four entries longer than the six values of the reply; the rest must be set to zero.
  uint32_t info[10];
  EXPECT_EQ(protocol_->GetDeviceInfo(info), 0);
  EXPECT_EQ((std::vector<uint32_t>(info, info + 10)), (std::vector<uint32_t>{0x01040007, 2, 3, 4, 5, 256, 0, 0, 0, 0}));
  // The buffer size is the sixth value of the device information, so it needs no query of its own.
  EXPECT_EQ(protocol_->GetBufferSizeK(), 256u);
  uint32_t version = 0;
  EXPECT_EQ(protocol_->GetProtocolVersion(&version), 0);
  EXPECT_EQ(version, 0x01040007u) << "from the cached device information";
  EXPECT_EQ(link_.queries, (std::vector<uint32_t>{kSCPItemDeviceInfo})) << "asked once";

  uint8_t alignment[2];
  EXPECT_EQ(protocol_->GetAlignment(alignment), 0);
  EXPECT_EQ(alignment[0], 0xFE);
  EXPECT_EQ(alignment[1], 0x03);
  // The second call is answered from memory: the query count stays at 2, one for the device
  // information and one for the alignment.
  protocol_->GetAlignment(alignment);
  EXPECT_EQ(link_.queries.size(), 2u);

  int8_t shift = 0;
  EXPECT_EQ(protocol_->GetSweepShift(&shift), 0);
  EXPECT_EQ(shift, 1) << "bits 9-10 of 0x400 are 2";
  SCPExtendedInfo ext{};
  EXPECT_EQ(protocol_->GetExtendedInfo(&ext), 0);
  EXPECT_EQ(ext.first_high, 1);
  EXPECT_EQ(ext.first_low, 2);
  EXPECT_EQ(ext.second_high, 3);
  EXPECT_EQ(ext.second_low, 4);
  EXPECT_EQ(ext.third_top, 5);
  uint8_t flags[7];
  EXPECT_EQ(protocol_->GetFlagInfo(flags), 0);
  // The upper three bytes are copied, and the low four bits of the last byte become one flag each,
  // from bit 3 down to bit 0: 0x0A is 1010, giving 1, 0, 1, 0.
  EXPECT_EQ(Bytes(flags, flags + 7), (Bytes{0xAA, 0xBB, 0xCC, 1, 0, 1, 0}));
  uint8_t page[2];
  EXPECT_EQ(protocol_->GetPageAlignment(page), 0);
  // Just the top two bytes of the value are used; the FFFF below them must have no effect.
  EXPECT_EQ(page[0], 1);
  EXPECT_EQ(page[1], 2);
  const auto items = Read(Taken());
  for (const auto& item : items) EXPECT_EQ(item.command.code, kSCPQueryItem);
  EXPECT_EQ(items[2].command.class_byte, 6) << "the info block is asked in class 6";
}

TEST_F(ReplyTest, FailedQueriesGiveZerosAndTheAlignmentIsNotAskedAgain) {
  // With an empty table the link answers each query with -1107, which the protocol passes on while
  // zeroing the outputs.
  link_.replies.clear();
  uint32_t info[10];
  std::fill(std::begin(info), std::end(info), 7u);
  EXPECT_EQ(protocol_->GetDeviceInfo(info), -1107);
  for (uint32_t v : info) EXPECT_EQ(v, 0u);
  EXPECT_EQ(protocol_->GetBufferSizeK(), 96u) << "without an answer the base size stands";
  uint8_t alignment[2] = {9, 9};
  EXPECT_EQ(protocol_->GetAlignment(alignment), -1107);
  EXPECT_EQ(alignment[0] | alignment[1], 0);
  const size_t asked = link_.queries.size();
  // A failed alignment query is remembered like a successful one. Device information is not: the
  // calls below reach the link again and see the new replies.
  protocol_->GetAlignment(alignment);
  EXPECT_EQ(link_.queries.size(), asked);

  // A reply of another item, or of a wrong length, gives the reader's status.
  link_.replies[kSCPItemDeviceInfo] = ItemReply(393, 24, kSCPItemAlignment, {1});
  EXPECT_EQ(protocol_->GetDeviceInfo(info), kSCPReplyWrongKind);
  // Five values make 20 + 20 = 40 bytes, four short of what device information needs. Nothing of
  // the partial reply may reach the output.
  link_.replies[kSCPItemDeviceInfo] = ItemReply(393, 40, kSCPItemDeviceInfo, {1, 2, 3, 4, 5});
  EXPECT_EQ(protocol_->GetDeviceInfo(info), kSCPReplyWrongLength);
  EXPECT_EQ(info[0], 0u);
}

TEST_F(ReplyTest, RepliesLongerThanTheBufferAreRefused) {
  // The link refuses a reply the buffer cannot hold ...
  link_.replies[kSCPItemStatus] = ItemReply(393, 200, kSCPItemStatus, {1, 2, 3});
  uint32_t status[3] = {9, 9, 9};
  EXPECT_EQ(protocol_->QueryStatus(status), kIOBadCount);
  EXPECT_EQ(status[0] | status[1] | status[2], 0u);
  // ... and a link that claims more than fits is not believed.
  link_.replies[kSCPItemStatus] = ItemReply(393, 32, kSCPItemStatus, {1, 2, 3});
  // The reply itself is valid this time; only the length the link reports, 181, is over the
  // buffer's 180. The protocol has to check that number itself before reading by it.
  link_.claim_length = kSCPProtocolBufferSize + 1;
  EXPECT_EQ(protocol_->QueryStatus(status), kIOBadCount);
  EXPECT_EQ(status[0] | status[1] | status[2], 0u);
}

// The link calls on_query while the outer query is still waiting, so the inner one arrives in the
// middle of it. It must be turned away, as the outer query has not yet read its reply.
TEST_F(ReplyTest, AQueryAskedFromInsideAQueryIsRefused) {
  int32_t nested = 1;
  uint32_t inner[3];
  bool asked = false;
  link_.on_query = [&] {
    // Lets the nested call happen once, so the last query of the test runs undisturbed.
    if (asked) return;
    asked = true;
    nested = protocol_->QueryStatus(inner);
  };
  uint32_t outer[3];
  EXPECT_EQ(protocol_->QueryStatus(outer), 0);
  EXPECT_EQ(nested, kSCPQueryBusy);
  // QueryStatus returns the raw words: 0x1000 is still there, while the converted word 1 would be
  // 0.
  EXPECT_EQ(outer[0], 0x1000u);
  EXPECT_EQ(protocol_->QueryStatus(outer), 0) << "the flag is cleared again";
}

// The third status word is the job number, and raw word 2 holds the page number in two parts, with
// the low byte in bits 16-23. For 0x01030000 and job 1 that is page 3.
TEST_F(ReplyTest, FinishedPagesOfThisJobAreReportedDoneOneByOne) {
  protocol_->WatchStatusBits(0, kSCPPageDone);
  protocol_->StartJob();  // job 1
  for (int i = 0; i < 5; ++i) protocol_->StartPage();
  // The job start and the page starts have their own reports and commands; both records are
  // emptied so that the counts below cover the status alone.
  reports_.seen.clear();
  Taken();

  // The printer says page 3 of job 1 is finished: pages 1 and 2 are reported,
  // then the status itself with the page-done bit.
  protocol_->HandleStatus(0x1000, 0x01030000, 1);
  ASSERT_EQ(reports_.seen.size(), 3u);
  for (const auto& r : reports_.seen) EXPECT_EQ(r.second & kSCPPageDone, kSCPPageDone);
  EXPECT_EQ(protocol_->pages_done(), 3);
  // The same page again, another job's page, or page 0 change nothing.
  protocol_->HandleStatus(0x1000, 0x01030000, 1);
  protocol_->HandleStatus(0x1000, 0x01040000, 2);
  protocol_->HandleStatus(0x1000, 0x01000000, 1);
  EXPECT_EQ(protocol_->pages_done(), 3);

  // The page number's bytes: bits 8-15 are the high byte.
  protocol_->HandleStatus(0x1000, 0x01000100, 1);
  // Bits 8-15 are 01 and bits 16-23 are 00, so the page number is 0x0100, or 256.
  EXPECT_EQ(protocol_->pages_done(), 0x0100);

  // SetOption carries the last finished page in options 0 and 1.
  protocol_->SetOption(2, 0x80);
  const auto items = Read(Taken());
  ASSERT_EQ(items.size(), 1u);
  // Options 0 and 1 hold the low and high byte of the page, 00 and 01, with their flags at 0. Just
  // option 2 and the job number in the last pair are flagged.
  EXPECT_EQ(items[0].command.params, Hex("07 00 00 00 00 01 01 80 00 00 00 00 00 00 01 01"));

  // Pages sent but never reported are reported at the next job's start.
  reports_.seen.clear();
  // EndPage sends the number of pages sent, split over two option commands: 5 goes out as 5 and 0.
  protocol_->EndPage();
  const auto end_page = Read(Taken());
  ASSERT_EQ(end_page.size(), 2u);
  EXPECT_EQ(end_page[0].command.U8(2 * 0 + 3), 5u) << "option 0: pages sent, low byte";
  EXPECT_EQ(end_page[1].command.U8(2 * 1 + 3), 0u) << "option 1: high byte";
}

// Three pages were started and one was reported done, so two reports are due when the next job
// starts. They have to come before the counters are set back, or the two pages would be lost.
TEST_F(ReplyTest, PagesNeverReportedAreReplayedAtTheNextJob) {
  protocol_->WatchStatusBits(0, kSCPPageDone);
  protocol_->StartJob();
  for (int i = 0; i < 3; ++i) protocol_->StartPage();
  protocol_->HandleStatus(0x1000, 0x01010000, 1);  // page 1 done
  reports_.seen.clear();
  protocol_->StartJob();
  // At least two, since the status query of the job start may add reports after the replayed ones.
  ASSERT_GE(reports_.seen.size(), 2u);
  EXPECT_EQ(reports_.seen[0].second & kSCPPageDone, kSCPPageDone);
  EXPECT_EQ(reports_.seen[1].second & kSCPPageDone, kSCPPageDone);
  EXPECT_EQ(protocol_->pages_done(), 0) << "the new job counts from 0";
}

TEST_F(ReplyTest, StatusPacketsFromTheLinkReachTheCallback) {
  // Attaching installs the link's callback; without it PushStatus would have nowhere to deliver.
  protocol_->Attach();
  protocol_->WatchStatusBits(0xFFFFFFFF, 0);
  link_.PushStatus(ItemReply(393, 32, kSCPItemStatus, {0x0001, 0, 0}));
  ASSERT_EQ(reports_.seen.size(), 1u);
  // Raw 0x0001 has bit 12 clear, and the inversion sets it: 0x1001.
  EXPECT_EQ(reports_.seen[0].first, 0x1001u);
  link_.PushStatus(ItemReply(393, 24, kSCPItemAlignment, {5}));  // not a status block
  // Carries a different word, 0x0002, which would be reported as a change if the shortened packet
  // were accepted.
  Bytes cut = ItemReply(393, 32, kSCPItemStatus, {0x0002, 0, 0});
  cut.resize(24);  // shorter than its header says
  link_.PushStatus(cut);
  EXPECT_EQ(reports_.seen.size(), 1u);
  Taken();
  protocol_->Detach();
  EXPECT_EQ(link_.callback, nullptr);
  EXPECT_FALSE(protocol_->attached());
}

// The timeout is multiplied by 1000 on the way out: a stored 30 is sent as 30000, and the default
// 600 as 600000. With AutoPowerOff at 0 no timer is sent.
TEST_F(ReplyTest, DetachSendsThePowerOffDelayFromTheSettings) {
  struct Case {
    int auto_off;  // -1: not stored
    int timeout;   // -1: not stored
    std::vector<uint32_t> timers;
  } cases[] = {
      {-1, -1, {600000}},
      {1, 30, {30000}},
      {0, 30, {}},
  };
  for (const Case& c : cases) {
    int32_t status = -1;
    DeviceSettings settings(&status, u"SCPPOWERCONTROL");
    ASSERT_EQ(status, 0);
    // Detach stores missing keys with their defaults, so without this the first row would leave
    // its values behind for the next ones.
    settings.DeleteSection(u"SCPPOWERCONTROL");
    if (c.auto_off >= 0) settings.StoreWord(u"AutoPowerOff", static_cast<uint16_t>(c.auto_off));
    if (c.timeout >= 0) settings.StoreWord(u"PowerOffTimeout", static_cast<uint16_t>(c.timeout));
    Taken();
    EXPECT_EQ(protocol_->Detach(), 0);
    std::vector<uint32_t> timers;
    const auto items = Read(Taken());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].command.code, kSCPStatusReporting);
    EXPECT_EQ(items[0].command.U8(8), 1u) << "status reporting off";
    for (const auto& item : items) {
      // Skips the status reporting command and collects timers only; an empty list is how the last
      // row shows that none was sent.
      if (item.command.code != kSCPTimer) continue;
      EXPECT_EQ(item.command.U8(4), 2u);
      EXPECT_EQ(item.command.channel, 1);
      timers.push_back(item.command.U32(0));
    }
    EXPECT_EQ(timers, c.timers) << c.auto_off << "," << c.timeout;
  }
  int32_t status = -1;
  DeviceSettings settings(&status, u"SCPPOWERCONTROL");
  settings.DeleteSection(u"SCPPOWERCONTROL");
  protocol_->Detach();
  EXPECT_EQ(settings.RetrieveWord(u"AutoPowerOff"), 1) << "missing keys are stored with their defaults";
  EXPECT_EQ(settings.RetrieveWord(u"PowerOffTimeout"), 600);
}

TEST_F(ReplyTest, EchoAndSettingsGoToTheLink) {
  // An echo reply has no item, so the table is keyed by the command code in the upper half. The
  // reply is the bare 16-byte header.
  link_.replies[389u << 16] = ItemReply(389, 16, 0, {});
  EXPECT_EQ(protocol_->Echo(12, nullptr, 0), 0);
  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_EQ(protocol_->SendByteSetting(0x1234, 9), 0);
  EXPECT_EQ(protocol_->SendFourByteSetting(four), 0);
  const auto items = Read(Taken());
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].command.code, kSCPEcho);
  EXPECT_EQ(items[0].command.U32(0), 12u);
  // Only the low byte of 0x1234 is sent. The write-only protocol accepts the same two calls but
  // sends nothing.
  EXPECT_EQ(items[1].command.params, Hex("34 09 00 00"));
  EXPECT_EQ(items[2].command.params, Hex("01 02 03 04"));
}

// This protocol lies between the other two: it listens for status like the reply protocol, but
// attaching sends nothing and the timer goes out at the job start, as on the write-only link.
TEST(ScpStatusProtocol, InstallsItsCallbackAndStartsJobsWithoutTheWriteOnlyMode) {
  AnsweringLink link;
  SCPStatusProtocol protocol(&link);
  Reports reports;
  protocol.SetStatusCallback(Reports::Callback, &reports);
  EXPECT_EQ(protocol.Attach(), 0);
  EXPECT_EQ(link.callback, SCPAutoStatCB);
  EXPECT_TRUE(link.stream.empty());
  EXPECT_EQ(protocol.StartJob(), 0);
  const auto items = Read(link.stream);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].command.code, kSCPTimer);
  // The job mode is 01 00, where the write-only protocol sends 01 01.
  EXPECT_EQ(items[1].command.params, Hex("01 00 00 00"));
  EXPECT_EQ(items[2].data, Hex("DE AD BE EF"));
  EXPECT_EQ(items[3].command.code, kSCPMarker);

  protocol.WatchStatusBits(0, 1u << 27);
  link.PushStatus(ItemReply(393, 32, kSCPItemStatus, {0x1000, 0x02000000, 0}));
  // Word 1 is 0 by the inversion of bit 12, and the top byte 02 becomes bit 27, the one bit being
  // watched.
  EXPECT_EQ(reports.seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1u << 27}}));
  EXPECT_EQ(protocol.Detach(), 0);
  EXPECT_EQ(link.callback, nullptr);
}

}  // namespace
