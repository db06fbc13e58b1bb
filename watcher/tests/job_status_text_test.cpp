/*
 * Checks the text a print job carries in its status: a message, a two-digit kind in brackets and
 * an eight-digit hex code. The plain tests build that text, read the code back out of it and pick
 * a string number from kind and code, with no spooler involved. The fixture tests write such texts
 * into a job of a printer added for the test and read them back through the spooler calls, so
 * printer, handle and started document must exist first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "monitor/monitor.h"
#include "platform/testing/root_fixture.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/job_status_text.h"

namespace {

TEST(JobStatusText, KindAndCodeFollowTheMessage) {
  EXPECT_EQ(FormatJobStatusText(u"Printing", 0, 0), u"Printing [00]00000000");
  EXPECT_EQ(FormatJobStatusText(u"Cancelled", 10, 0x221b0052), u"Cancelled [10]221b0052");
  EXPECT_EQ(FormatJobStatusText(u"Out of paper", 30, 0xA1100034), u"Out of paper [30]a1100034");
  // A null message counts as empty, yet the space before the bracket stays, so the tail is 13
  // characters here too: one space, four for "[20]", eight digits.
  EXPECT_EQ(FormatJobStatusText(nullptr, 20, 0x40100001), u" [20]40100001");
  // A long message is cut, never the kind and code.
  const std::u16string text = FormatJobStatusText(std::u16string(400, u'x').c_str(), 30, 0x12345678);
  EXPECT_EQ(text.size(), kJobTextMax);
  EXPECT_EQ(text.substr(text.size() - 13), u" [30]12345678");
}

// Zero doubles as "no code", whether the text is null, lacks a bracket or has no hex digit after
// it. Reading also stops at the first character that is not a hex digit, such as the space after
// ABCDEF01.
TEST(JobStatusText, TheCodeIsReadAfterTheLastBracket) {
  struct Case {
    const char16_t* text;
    uint32_t code;
  } cases[] = {
      {u"Out of paper [30]a1100034", 0xA1100034},
      {u"a [b] c [30]0000001f", 0x1F},
      {u"short [30]12", 0x12},            // fewer than ten characters: what is there
      {u"ten [30]00000000ff", 0xFF},      // exactly ten: all of them
      {u"eleven [30]00000000ff7", 0xFF},  // the eleventh is not read
      {u"[30]ABCDEF01 and more", 0xABCDEF01},
      {u"no bracket a1100034", 0},
      {u"no digit [30]zz", 0},
      {u"empty tail [30]", 0},
      {u"", 0},
      {nullptr, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeOfJobParameters(c.text), c.code) << (c.text ? c.text[0] : 0);
}

TEST(JobStatusText, StringsByKindAndDialogKind) {
  EXPECT_EQ(JobTextStringId(0, 0), 1798);
  EXPECT_EQ(JobTextStringId(10, 0x12345678), 1814);
  EXPECT_EQ(JobTextStringId(30, 0), 0);  // the error caption is not a string of this table
  // Indexed by the dialog kind, which sits in the code from bit 20 up: kind 5 gives 0x40501234 and
  // string 397.
  const uint16_t byDialogKind[] = {0, 392, 374, 374, 398, 397, 399, 395, 395, 395, 0, 0};
  for (uint32_t kind = 0; kind < std::size(byDialogKind); ++kind)
    EXPECT_EQ(JobTextStringId(20, 0x40000000 | (kind << 20) | 0x1234), byDialogKind[kind]) << kind;
  // The kind field is wider than the table: 0x81 must give 0, not be cut down to kind 1 and its
  // string 392.
  EXPECT_EQ(JobTextStringId(20, 0x40000000 | (0x81u << 20)), 0);
}

using JobText = testing_support::RootTest;

TEST_F(JobText, WrittenIntoTheJobAndReadBack) {
  ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant", {}, {}}), 0u);
  spl::HANDLE h = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &h, nullptr), 0);
  spl::DOC_INFO_1W doc{u"Letter", nullptr, u"RAW"};
  const uint32_t job = spl::StartDocPrinterW(h, 1, reinterpret_cast<const uint8_t*>(&doc));
  ASSERT_NE(job, 0u);
  EXPECT_EQ(ReadJobStatusCode(h, job), 0u);
  ASSERT_TRUE(WriteJobStatusText(h, job, FormatJobStatusText(u"Out of paper", 30, 0xA1100034)));
  EXPECT_EQ(ReadJobStatusCode(h, job), 0xA1100034u);
  // A read gives 0 for an unknown job as for one without a code; only the write below reports the
  // difference.
  EXPECT_EQ(ReadJobStatusCode(h, job + 100), 0u);  // not a job of this printer
  EXPECT_FALSE(WriteJobStatusText(h, job + 100, u"x [30]1"));
  spl::EndDocPrinter(h);
  spl::ClosePrinter(h);
}


// The texts of each kind as a shown job carries them, with RESPACK's
// strings; the information and error kinds only where this computer serves
// the printer.
class ShownJobText : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    Monitor::MonInit(nullptr);
    ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant", {}, {}}), 0u);
    ASSERT_NE(spl::OpenPrinterW(u"Office", &context.spooler, nullptr), 0);
    spl::DOC_INFO_1W doc{u"Letter", nullptr, u"RAW"};
    context.jobId = static_cast<int32_t>(spl::StartDocPrinterW(context.spooler, 1, reinterpret_cast<const uint8_t*>(&doc)));
    ASSERT_GT(context.jobId, 0);
  }
  // The document ends first, while the context still holds its handle; the root, set up first,
  // goes last.
  void TearDown() override {
    spl::EndDocPrinter(context.spooler);
    context.Destroy();
    Monitor::MonDeInit();
    RootTest::TearDown();
  }
  std::u16string Parameters() {
    uint32_t needed = 0;
    spl::GetJobW(context.spooler, context.jobId, 2, nullptr, 0, &needed);
    // 64-bit words keep the structure aligned, and the extra one keeps the buffer from being
    // empty: 20 bytes needed give 4 words, 0 give 1.
    std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    if (!spl::GetJobW(context.spooler, context.jobId, 2, bytes, needed, &needed)) return u"(unread)";
    const auto* info = reinterpret_cast<const spl::JOB_INFO_2W*>(bytes);
    EXPECT_EQ(std::u16string(info->pStatus ? info->pStatus : u""), std::u16string(info->pParameters ? info->pParameters : u""));
    return info->pParameters ? info->pParameters : u"";
  }
  PrinterContext context;
};

TEST_F(ShownJobText, GoldenTextsPerKind) {
  struct Case {
    int kind;
    uint32_t code;
    const char16_t* text;
  } cases[] = {
      {0, 0, u"OK [00]00000000"},
      {10, 0, u"Print job cancelled [10]00000000"},
      {20, 0x40100005, u"Banner [20]40100005"},
      {20, 0x40500007, u"Booklet [20]40500007"},
      {30, 0xA1100040, u"Printing Error [30]a1100040"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(WriteShownJobText(context, c.kind, c.code)) << c.kind;
    EXPECT_EQ(Parameters(), c.text);
  }
  // A connection to another computer's printer on a network port: only
  // the cleared and cancelled texts.
  context.portType = kPortNetwork;
  context.printerRemote = 1;
  EXPECT_FALSE(WriteShownJobText(context, 30, 0xA1100040));
  EXPECT_FALSE(WriteShownJobText(context, 20, 0x40100005));
  EXPECT_TRUE(WriteShownJobText(context, 10, 0));
  // The job last held the kind 30 text from the loop, so this shows that the write took effect.
  EXPECT_EQ(Parameters(), u"Print job cancelled [10]00000000");
  // Without a shown job even kind 0 is refused.
  context.jobId = -1;
  EXPECT_FALSE(WriteShownJobText(context, 0, 0));
}

}  // namespace
