#include <gtest/gtest.h>

#include <string>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "watcher/lib/job_status_text.h"

namespace {

TEST(JobStatusText, KindAndCodeFollowTheMessage) {
  EXPECT_EQ(FormatJobStatusText(u"Printing", 0, 0), u"Printing [00]00000000");
  EXPECT_EQ(FormatJobStatusText(u"Cancelled", 10, 0x221b0052), u"Cancelled [10]221b0052");
  EXPECT_EQ(FormatJobStatusText(u"Out of paper", 30, 0xA1100034), u"Out of paper [30]a1100034");
  EXPECT_EQ(FormatJobStatusText(nullptr, 20, 0x40100001), u" [20]40100001");
  // A long message is cut, never the kind and code.
  const std::u16string text = FormatJobStatusText(std::u16string(400, u'x').c_str(), 30, 0x12345678);
  EXPECT_EQ(text.size(), kJobTextMax);
  EXPECT_EQ(text.substr(text.size() - 13), u" [30]12345678");
}

TEST(JobStatusText, TheCodeIsReadAfterTheLastBracket) {
  struct Case {
    const char16_t* text;
    uint32_t code;
  } cases[] = {
      {u"Out of paper [30]a1100034", 0xA1100034},
      {u"a [b] c [30]0000001f", 0x1F},
      {u"short [30]12", 0x12},            // fewer than ten characters: what is there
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
  const uint16_t byDialogKind[] = {0, 392, 374, 374, 398, 397, 399, 395, 395, 395, 0, 0};
  for (uint32_t kind = 0; kind < std::size(byDialogKind); ++kind)
    EXPECT_EQ(JobTextStringId(20, 0x40000000 | (kind << 20) | 0x1234), byDialogKind[kind]) << kind;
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
  EXPECT_EQ(ReadJobStatusCode(h, job + 100), 0u);  // not a job of this printer
  EXPECT_FALSE(WriteJobStatusText(h, job + 100, u"x [30]1"));
  spl::EndDocPrinter(h);
  spl::ClosePrinter(h);
}

}  // namespace
