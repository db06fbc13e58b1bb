/*
 * Checks the assistant's rules as plain functions, mostly with tables of inputs and expected
 * results, and the shared instance table on a test root. Page records are built byte by byte so
 * that the decoder is tested against the layout itself and not against a matching encoder. The
 * instance table test opens the same memory through two table objects and once as raw bytes, so a
 * change of layout shows even if reading and writing still agree with each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/ui/window.h"
#include "tools/jobmate/lib/assistant_pages.h"
#include "tools/jobmate/lib/assistant_rules.h"
#include "tools/jobmate/lib/instance_table.h"

namespace {

// A page record written byte by byte from the record's offsets.
std::vector<uint8_t> Record(uint16_t caption, uint16_t icon, uint16_t flags,
                            std::vector<std::array<uint32_t, 4>> topics) {
  std::vector<uint8_t> r(108, 0xEE);  // unused bytes carry noise
  // Stores the low 16 bits of the value, low byte first; higher bits are dropped.
  auto put16 = [&](size_t at, uint32_t v) { r[at] = uint8_t(v), r[at + 1] = uint8_t(v >> 8); };
  put16(0, caption);
  put16(6, icon);
  put16(10, flags);
  for (size_t t = 0; t < 8; ++t) {
    // Topics not given are written as zeros, not left as noise, because a title of 0 means there
    // is no topic.
    const std::array<uint32_t, 4> v = t < topics.size() ? topics[t] : std::array<uint32_t, 4>{};
    put16(12 + 12 * t, v[0]);
    put16(14 + 12 * t, v[1]);
    put16(18 + 12 * t, v[2]);
    // The 32-bit status is written in two halves: 0x10001 puts 1 at offset 20 and 1 at offset 22
    // of the first topic.
    put16(20 + 12 * t, v[3]);
    put16(22 + 12 * t, v[3] >> 16);
  }
  return r;
}

TEST(AssistantPages, RecordsAreDecodedByOffsetsAndOnlyWholeOnesCount) {
  // The status 0x10001 has a bit set in each half, so a decoder that reads only 16 bits fails.
  std::vector<uint8_t> data = Record(2563, 3203, 1, {{2652, 153, 3220, 0x10001}, {2653, 151, 3217, 0}});
  const std::vector<uint8_t> second = Record(2561, 3201, 0, {{2640, 10, 3210, 0}});
  data.insert(data.end(), second.begin(), second.end());
  // One byte short of a record: 2 * 108 + 107 = 323 bytes must still give two pages.
  data.insert(data.end(), 107, 0x55);  // a partial third record
  const auto pages = DecodePages(data);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].caption, 2563);
  EXPECT_EQ(pages[0].icon, 3203);
  EXPECT_EQ(pages[0].flags, 1);
  EXPECT_EQ(pages[0].topics[0].title, 2652);
  EXPECT_EQ(pages[0].topics[0].link, 153);
  EXPECT_EQ(pages[0].topics[0].image, 3220);
  EXPECT_EQ(pages[0].topics[0].status, 0x10001u);
  EXPECT_EQ(pages[0].topics[1].link, 151);
  EXPECT_EQ(pages[0].topics[2].title, 0) << "no topic";
  EXPECT_EQ(pages[1].caption, 2561);
  // The start of a valid record is not enough; a single missing byte gives no page at all.
  EXPECT_TRUE(DecodePages(std::span<const uint8_t>(data.data(), 107)).empty());
}

TEST(AssistantPages, CaptionsSelectPagesAndTheirTexts) {
  struct Case {
    uint16_t caption, page, status, info;
  } cases[] = {{2561, 3012, 2565, 2569}, {2562, 3011, 2566, 2570}, {2563, 3010, 2567, 2571}, {2564, 3013, 2568, 2572}};
  for (const Case& k : cases) {
    const auto kind = PageOfCaption(k.caption);
    ASSERT_TRUE(kind.has_value()) << k.caption;
    EXPECT_EQ(kind->page, k.page);
    EXPECT_EQ(kind->statusText, k.status);
    EXPECT_EQ(kind->infoText, k.info);
  }
  // The neighbours just outside 2561 to 2564. 2565 is also the first page's status text, which
  // must not be taken for a caption.
  EXPECT_FALSE(PageOfCaption(2560).has_value());
  EXPECT_FALSE(PageOfCaption(2565).has_value());
}

TEST(AssistantRules, CommandLine) {
  // The last case starts with a blank, so its "/I" is not at the very start and stays in the model
  // name.
  struct Case {
    const char16_t* line;
    bool minimised;
    const char16_t* model;
  } cases[] = {
      {u"/i  CV Brevant C10 Printer", true, u"CV Brevant C10 Printer"},
      {u"/I\tQRT VX40 Printer", true, u"QRT VX40 Printer"},
      {u"CV Pellam Printer", false, u"CV Pellam Printer"},
      {u"", false, u""},
      {u"/I", true, u""},
      {u" /I model", false, u"/I model"},
  };
  for (const Case& k : cases) {
    const AssistantCommand c = ParseAssistantCommand(k.line);
    // Narrowing each char16_t to char is enough for the failure text, as the cases hold only
    // ASCII.
    EXPECT_EQ(c.minimised, k.minimised) << std::string(k.line, k.line + std::char_traits<char16_t>::length(k.line));
    EXPECT_EQ(c.model, k.model);
  }
}

TEST(AssistantRules, IndicatorTable) {
  // Topics 0 and 1 can light up. Topic 2 has the pen link but status 0, and topic 3 has a status
  // but another link, so both must stay dark in every case.
  PrinterDataPage page;
  page.topics[0] = {2652, kLinkCableTest, 3220, 1};
  page.topics[1] = {2653, kLinkPenAlignment, 3217, 1};
  page.topics[2] = {2654, kLinkPenAlignment, 3221, 0};  // no status check
  page.topics[3] = {2655, 40, 3222, 1};                  // no indicator for other links
  const std::u16string aligned = u"MFG:CV;VSTATUS:$HB0$NC0,ff,DN,IDLE,CUT,K0,C0,DP,NR,KP000,CP000;";
  // The commas after $NC0, ff, DN, IDLE and CUT are the five to pass, which leaves the scan at
  // "A0". The aligned text has "K0" in that place.
  const std::u16string misaligned = u"MFG:CV;VSTATUS:$HB0$NC0,ff,DN,IDLE,CUT,A0,C0;";
  // The facts are listed as directPort, bidi, cableTest and deviceId. The "not a direct port" case
  // has both an unpassed cable test and a misaligned ID, so only the port keeps its two indicators
  // dark. The last two cases end the text inside or just before "A0", where the comparison must
  // stop at the end.
  struct Case {
    const char* what;
    IndicatorFacts facts;
    bool cable, pens;
  } cases[] = {
      {"cable test not passed", {true, 1, 0, aligned}, true, false},
      {"cable test passed", {true, 1, 2, aligned}, false, false},
      {"bidi off", {true, 0, 0, aligned}, false, false},
      {"not a direct port", {false, 1, 0, misaligned}, false, false},
      {"A0 after five commas", {true, 1, 2, misaligned}, false, true},
      {"no DeviceID", {true, 1, 2, u""}, false, false},
      {"no VSTATUS", {true, 1, 2, u"MFG:CV;STATUS:,,,,,A0"}, false, false},
      {"four commas", {true, 1, 2, u"VSTATUS:,,,,A0"}, false, false},
      {"A0 last", {true, 1, 2, u"VSTATUS:,,,,,A0"}, false, true},
      {"A cut at the end", {true, 1, 2, u"VSTATUS:,,,,,A"}, false, false},
      {"five commas end the text", {true, 1, 2, u"VSTATUS:,,,,,"}, false, false},
  };
  for (const Case& k : cases) {
    const auto lit = Indicators(page, k.facts);
    EXPECT_EQ(lit[0], k.cable) << k.what;
    EXPECT_EQ(lit[1], k.pens) << k.what;
    EXPECT_FALSE(lit[2]) << k.what;
    EXPECT_FALSE(lit[3]) << k.what;
  }
}

TEST(AssistantRules, TopicsRunForThePrinterTextOrTheChosenPrinter) {
  // Links 10 to 149, 170 to 179 and 200 to 210 run for the printer text whatever the port. Links
  // 150 to 153 and 159 give the message on a file port; the others use the selected printer, as
  // 154 does even on "FILE". The port counts as a file port by its first four letters in either
  // case: "Files" matches, "FIL" does not.
  struct Case {
    uint16_t link;
    const char16_t* port;
    bool message;
    const char16_t* printer;
  } cases[] = {
      {10, u"LPT1", false, u"CV Brevant C10 Printer"},   {149, u"FILE", false, u"CV Brevant C10 Printer"},
      {175, u"LPT1", false, u"CV Brevant C10 Printer"},  {205, u"LPT1", false, u"CV Brevant C10 Printer"},
      {151, u"FILE", true, u"CV Brevant C10 Printer"},   {151, u"file:", true, u"CV Brevant C10 Printer"},
      {159, u"Files", true, u"CV Brevant C10 Printer"},  {154, u"FILE", false, u"Office"},
      {151, u"LPT1", false, u"Office"},                  {151, u"FIL", false, u"Office"},
      {160, u"LPT1", false, u"Office"},                  {250, u"LPT1", false, u"Office"},
      // Both ends of each range.
      {9, u"LPT1", false, u"Office"},                    {169, u"LPT1", false, u"Office"},
      {170, u"LPT1", false, u"CV Brevant C10 Printer"},  {179, u"LPT1", false, u"CV Brevant C10 Printer"},
      {180, u"LPT1", false, u"Office"},                  {199, u"LPT1", false, u"Office"},
      {200, u"LPT1", false, u"CV Brevant C10 Printer"},  {210, u"LPT1", false, u"CV Brevant C10 Printer"},
      {211, u"LPT1", false, u"Office"},                  {150, u"FILE", true, u"CV Brevant C10 Printer"},
      {153, u"FILE", true, u"CV Brevant C10 Printer"},
  };
  for (const Case& k : cases) {
    // The two names differ, so the result shows which of them was picked.
    const TopicRun run = PrinterForTopic(k.link, u"CV Brevant C10 Printer", u"Office", k.port);
    EXPECT_EQ(run.showFileMessage, k.message) << k.link;
    EXPECT_EQ(run.printer, k.printer) << k.link;
  }
  std::u16string printer, port;
  ASSERT_TRUE(SplitListEntry(ListEntry(u"Office", u"LPT2"), &printer, &port));
  EXPECT_EQ(ListEntry(u"Office", u"LPT2"), u"Office, LPT2");
  EXPECT_EQ(printer, u"Office");
  EXPECT_EQ(port, u"LPT2");
  // The separator is a comma and a blank; a comma alone does not split.
  EXPECT_FALSE(SplitListEntry(u"Office,LPT2", &printer, &port));
}

using Instances = testing_support::RootTest;

TEST_F(Instances, SlotsHoldTheirBytesAndAreFreedWhenTheirWindowIsGone) {
  AssistantInstances table;
  ASSERT_TRUE(table.Valid());
  EXPECT_EQ(table.Count(), 0);
  // Four different bytes in the window value make the byte order visible in the raw check below.
  // The first free slot is used, hence 0 and then 1.
  EXPECT_EQ(table.Take(0x11223344, 3, true), 0);
  EXPECT_EQ(table.Take(0x55, 1, false), 1);
  // Must change the request field alone; the other fields of slot 0 are compared below.
  table.SetRequest(0);
  // Another process's view of the same bytes.
  AssistantInstances other;
  EXPECT_EQ(other.Find(3), 0);
  EXPECT_EQ(other.Find(1), 1);
  EXPECT_EQ(other.Find(2), -1);
  EXPECT_EQ(other.Count(), 2);
  const AssistantInstances::Slot s = other.Read(0);
  EXPECT_EQ(s.window, 0x11223344u);
  EXPECT_EQ(s.model, 3);
  EXPECT_EQ(s.request, 1u);
  EXPECT_EQ(s.busy, 0u);
  EXPECT_EQ(s.system, 1u);
  // The bytes other programs read.
  int32_t err = 0;
  CSSharedMemBlock raw(&err, u"JOBMATEInst", 73);
  ASSERT_EQ(err, 0);
  const auto* bytes = static_cast<const uint8_t*>(raw.Lock());
  // In order: window 0x11223344 low byte first, model 3, request 1, busy 0, system 1.
  const uint8_t slot0[18] = {0x44, 0x33, 0x22, 0x11, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(bytes, slot0, 18), 0);
  // Slot 1 begins at byte 18 and its model lies 4 bytes further, at 22.
  EXPECT_EQ(bytes[18], 0x55);
  EXPECT_EQ(bytes[22], 1);
  EXPECT_EQ(bytes[72], 2);

  EXPECT_EQ(table.Take(0x66, 4, false), 2);
  EXPECT_EQ(table.Take(0x77, 5, false), 3);
  EXPECT_EQ(table.Take(0x88, 0, false), -1) << "four slots";
  // Dropped through one object and checked through the other: only window 0x55 is reported gone,
  // so the count falls from 4 to 3 and model 1 is no longer found.
  other.DropDeadSlots([](uint32_t window) { return window != 0x55; });
  EXPECT_EQ(table.Count(), 3);
  EXPECT_EQ(table.Find(1), -1);
  EXPECT_TRUE(table.Free(0x66));
  // Freeing again finds no slot and must leave the count alone, so it ends at 2 and not 1.
  EXPECT_FALSE(table.Free(0x66));
  EXPECT_EQ(table.Count(), 2);
}

}  // namespace

namespace {

TEST(AssistantRules, TheSavedChoiceThenTheDefaultPrinterIsPreselected) {
  // "Pool" stands on two ports, so a match on the printer name alone would choose the wrong entry.
  const std::vector<std::u16string> entries = {u"Office, LPT1", u"Pool, LPT1", u"Pool, LPT2"};
  EXPECT_EQ(ChooseEntry(entries, u"Pool, LPT2", u"Pool, LPT1"), 2);
  // The saved entry is no longer listed, so the default printer's entry at index 1 is taken.
  EXPECT_EQ(ChooseEntry(entries, u"Gone, LPT1", u"Pool, LPT1"), 1);
  EXPECT_EQ(ChooseEntry(entries, u"", u"Other, LPT3"), 0);
  EXPECT_EQ(ChooseEntry({}, u"Pool, LPT2", u""), -1);
  // The driver in the middle is dropped and the colon cut, which gives the same form as ListEntry
  // so that ChooseEntry can compare the two.
  EXPECT_EQ(DefaultPrinterEntry(u"Pool,CV Brevant C10 Printer,LPT2:"), u"Pool, LPT2");
  EXPECT_EQ(DefaultPrinterEntry(u"Pool,CV Brevant C10 Printer"), u"");
  EXPECT_EQ(DefaultPrinterEntry(u",x,LPT1:"), u"");
  EXPECT_EQ(DefaultPrinterEntry(u""), u"");
}

}  // namespace
