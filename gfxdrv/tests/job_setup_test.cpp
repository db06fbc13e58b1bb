// The job-setup record from a device mode, field by field, and the port
// pool walk.
#include "gfxdrv/job_setup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "gfxdrv/pooled_ports.h"
#include "gfxdrv/tests/stream_builder.h"

namespace {

using namespace gfxtest;

// Precondition: b holds at least sizeof(DRIVERDEVMODE) bytes, because memcpy reads that many
// without looking at the vector's length. The result is a copy, so words set in b afterwards do
// not reach it.
DRIVERDEVMODE Of(const Bytes& b) {
  DRIVERDEVMODE dm;
  std::memcpy(&dm, b.data(), sizeof dm);
  return dm;
}

// Every word the record takes, set to a value of its own at its offset.
Bytes Marked() {
  // Offsets missing from the two tables stay zero. The word at 248 is one of them, so a test that
  // needs it sets it itself.
  Bytes d(1374, 0);
  // Where the value equals the offset, a failed expectation names the word that was read instead.
  // Small values such as 1 at 76 or 2 at 790 stand where the result depends on the value.
  const std::pair<size_t, uint16_t> words[] = {
      {76, 1},    {78, 9},    {86, 3},    {92, 2},    {94, 1},     {100, 0xFFFF}, {224, 224}, {226, 2},
      {228, 0x0C05}, {230, 230}, {232, 0x0104}, {234, 234}, {240, 1}, {262, 262}, {264, 264}, {790, 2},
      {792, 792}, {794, 794}, {796, 796}, {798, 798}, {828, 828}, {834, 834}, {1362, 1362}, {1364, 1364}};
  for (auto [at, v] : words) SetWord(d, at, v);
  // The hex digits spell the decimal offset: 0x1346 lies at 1346, and 0x236236 at 236 fills both
  // halves, so a read of only 16 bits would show.
  const std::pair<size_t, uint32_t> dwords[] = {{236, 0x236236}, {244, 0x244}, {800, 0x800800}, {830, 0x830830},
                                                {1346, 0x1346}, {1350, 0x1350}, {1354, 0x1354}, {1366, 0x1366}};
  for (auto [at, v] : dwords) SetDword(d, at, v);
  return d;
}

TEST(JobSetup, EveryFieldInTheRecordsOrder) {
  DeviceContext dc;
  dc.options = 0x12345;
  dc.largestPageWidth = 77, dc.largestPageHeight = 88;
  DCSETUP s;
  // The 0xEE fill keeps a field that FillJobSetup leaves unwritten from passing as one of the
  // zeros expected below.
  std::memset(&s, 0xEE, sizeof s);
  FillJobSetup(Of(Marked()), kNewJob, dc, 21, Res_2d{600, 300}, &s);
  EXPECT_EQ(s.quality, 2);
  EXPECT_EQ(s.pageWord2, 230);
  // The word at 232 is 0x0104. Its low byte 0x04 joined with 0x02 gives 0x06, and the high byte is
  // dropped.
  EXPECT_EQ(s.pageFlags, 0x06) << "colour mode's low byte with 0x02";
  EXPECT_EQ(s.paperSize1, 9);
  EXPECT_EQ(s.orientation, 1);
  EXPECT_EQ(s.customWidth, 262);
  EXPECT_EQ(s.customHeight, 264);
  EXPECT_EQ(s.media, 0x0C05);
  EXPECT_EQ(s.pageWord24, 828);
  EXPECT_EQ(s.colourSelector, 21);
  EXPECT_EQ(s.engineCopies, 1);
  EXPECT_EQ(s.duplexMode, 1);
  EXPECT_EQ(s.layoutMode, 2);
  EXPECT_EQ(s.enlargeFactor, 792);
  EXPECT_EQ(s.reserved, 796);
  EXPECT_EQ(s.nUpChoice, 794);
  EXPECT_EQ(s.paperSize2, 798);
  EXPECT_EQ(s.paperSize3, 9);
  EXPECT_EQ(s.bookletOrder, 834);
  EXPECT_EQ(s.pageFrame, 0x800800u);
  EXPECT_EQ(s.carried1970, 0u);
  EXPECT_EQ(s.thirdPaperSwitch, 0u);
  EXPECT_EQ(s.options, 0u) << "a new job starts without options";
  EXPECT_EQ(s.mirror, 0x244u);
  EXPECT_EQ(s.carried2028, 0u);
  // The word at 100 is 0xFFFF, which is -1 as a signed 16-bit value. Widening without the sign
  // would give 0x0000FFFF.
  EXPECT_EQ(s.copyMode, 0xFFFFFFFFu) << "collation sign-extended";
  EXPECT_EQ(s.copyCount, 3);
  EXPECT_EQ(s.xRes, 600) << "layout 2 takes the capability file's resolution";
  EXPECT_EQ(s.yRes, 300);
  EXPECT_EQ(s.halftoning, 0x236236u);
  EXPECT_EQ(s.intensity, 234);
  EXPECT_EQ(s.bookletFit, 0x1354u);
  EXPECT_EQ(s.largestPageWidth, 0u);
  EXPECT_EQ(s.largestPageHeight, 0u);
  EXPECT_EQ(s.tileMaskLeft, 0x830830u);
  EXPECT_EQ(s.tileMaskSetUp, 0x830830u);
  EXPECT_EQ(s.carried2126, 0x1350u);
  EXPECT_EQ(s.setupFlags, 0x1346u);
  EXPECT_EQ(s.carried1976, 224);
  EXPECT_EQ(s.report600Dpi, 0x1366u);
  EXPECT_EQ(s.secondPass, 0u);
  EXPECT_EQ(s.duplexValue, 1);

  // The record and s are the same as before and only the reason differs. The new job left zeros in
  // these three fields, so the values below must come from dc in this call.
  FillJobSetup(Of(Marked()), kDevModeChange, dc, 21, Res_2d{600, 300}, &s);
  EXPECT_EQ(s.options, 0x12345u) << "a device-mode change keeps the job's options";
  EXPECT_EQ(s.largestPageWidth, 77u);
  EXPECT_EQ(s.largestPageHeight, 88u);
}

TEST(JobSetup, RulesThatDependOnTheLayoutAndOtherFields) {
  DeviceContext dc;
  DCSETUP s{};
  struct Case {
    const char* name;
    // Offset and value pairs laid over Marked(). Words not named keep their marks, so the layout
    // is 2 unless a case sets 790.
    std::vector<std::pair<size_t, uint16_t>> words;
    std::function<void(const DCSETUP&)> check;
  };
  const Case cases[] = {
      {"layout 32: dm 798 paper, engine copies, long-edge two-sided", {{790, 32}, {240, 0}, {94, 1}},
       [](const DCSETUP& s) {
         EXPECT_EQ(s.paperSize1, 798);
         // Word 240 is 0 in this case, so the 1 is not copied from it.
         EXPECT_EQ(s.engineCopies, 1);
         // The same orientation 1 and dmDuplex 1 give duplex mode 1 under layout 2 in the test
         // above; here the layout raises it to 2.
         EXPECT_EQ(s.duplexMode, 2);
         EXPECT_EQ(s.xRes, 1362) << "its own resolution";
       }},
      {"layout 256 takes dm 798", {{790, 256}}, [](const DCSETUP& s) { EXPECT_EQ(s.paperSize1, 798); }},
      {"layout 512 with paper 3: the third-paper switch", {{790, 512}, {798, 3}},
       [](const DCSETUP& s) { EXPECT_EQ(s.thirdPaperSwitch, 1u); }},
      {"layout 512 with paper 8", {{790, 512}, {798, 8}}, [](const DCSETUP& s) { EXPECT_EQ(s.thirdPaperSwitch, 1u); }},
      {"layout 2 with paper 3 has no switch", {{790, 2}, {798, 3}},
       [](const DCSETUP& s) { EXPECT_EQ(s.thirdPaperSwitch, 0u); }},
      {"landscape dmDuplex 2", {{76, 2}, {94, 2}}, [](const DCSETUP& s) { EXPECT_EQ(s.duplexMode, 3); }},
      {"portrait dmDuplex 2", {{76, 1}, {94, 2}}, [](const DCSETUP& s) { EXPECT_EQ(s.duplexMode, 2); }},
      {"portrait dmDuplex 3", {{76, 1}, {94, 3}}, [](const DCSETUP& s) { EXPECT_EQ(s.duplexMode, 3); }},
      {"landscape dmDuplex 3", {{76, 2}, {94, 3}}, [](const DCSETUP& s) { EXPECT_EQ(s.duplexMode, 2); }},
      {"dmDuplex 0", {{94, 0}}, [](const DCSETUP& s) { EXPECT_EQ(s.duplexMode, 1); }},
      {"monochrome asks for grey", {{92, 1}, {232, 0}}, [](const DCSETUP& s) { EXPECT_EQ(s.pageFlags, 3); }},
      {"colour mode 0 stays 0", {{92, 2}, {232, 0}}, [](const DCSETUP& s) { EXPECT_EQ(s.pageFlags, 0); }},
      {"media with low byte 6 is special", {{228, 0x0306}},
       [](const DCSETUP& s) { EXPECT_EQ(s.mirror, 1u); }},
      {"dm 230 of 0: halftoning and intensity 2", {{230, 0}},
       [](const DCSETUP& s) {
         // Both fields lose their marks: 0x236236 from offset 236 and 234 from offset 234 are
         // replaced by 2.
         EXPECT_EQ(s.halftoning, 2u);
         EXPECT_EQ(s.intensity, 2);
       }},
      {"layout 4 takes its own resolution", {{790, 4}},
       [](const DCSETUP& s) {
         EXPECT_EQ(s.xRes, 1362);
         EXPECT_EQ(s.yRes, 1364);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record for each case keeps one case's words out of the next. The output s is shared,
    // so a check relies on FillJobSetup writing the field it reads.
    Bytes d = Marked();
    for (auto [at, v] : c.words) SetWord(d, at, v);
    FillJobSetup(Of(d), kNewJob, dc, 21, Res_2d{600, 300}, &s);
    c.check(s);
  }
  // The layouts that answer false here, 0, 4, 32 and 64, include the two whose cases above took
  // 1362 from the record instead of the 600 passed in.
  for (uint16_t layout : {0, 1, 2, 4, 8, 16, 32, 64, 256, 512})
    EXPECT_EQ(UsesCapabilityResolution(layout), layout == 1 || layout == 2 || layout == 8 || layout == 16 ||
                                                    layout == 256 || layout == 512)
        << layout;
}

TEST(JobSetup, TheSwitchAt248RemapsThreePaperCodes) {
  struct Case {
    uint16_t switch_value, paper;
    int16_t expected;
  } cases[] = {{1, 1, 274}, {1, 8, 287}, {1, 9, 275}, {1, 5, 5}, {0, 9, 9}, {2, 9, 9}};
  // Only a switch of exactly 1 remaps: 9 becomes 275 under 1 but stays 9 under 0 and 2. Code 5 has
  // no replacement and passes through.
  for (auto [switch_value, paper, expected] : cases) {
    Bytes d = Marked();
    SetWord(d, 248, switch_value);
    SetWord(d, 78, paper);
    DRIVERDEVMODE dm = Of(d);
    // The remap works in place, so the result is read back from the same dm.
    RemapPaperCodes(dm);
    EXPECT_EQ(dm.dmPublic.dmPaperSize, expected) << switch_value << " " << paper;
  }
}

TEST(PooledPorts, TheListIsWalkedByPosition) {
  struct Case {
    std::u16string list;
    std::vector<std::u16string> walk;  // first, then each next until empty
  } cases[] = {
      {u"LPT1:,LPT2:", {u"LPT1:", u"LPT2:"}},
      {u"LPT10:,LPT1:,LPT2:", {u"LPT10:", u"LPT1:", u"LPT2:"}},  // LPT1 is inside LPT10
      {u"LPT1:,LPT1:", {u"LPT1:", u"LPT1:"}},
      {u"A,,B", {u"A"}},
      {u"A,", {u"A"}},
      {u"LPT1:", {u"LPT1:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list.begin(), c.list.end()));
    // A comma alone decides this. "A," counts as pooled although its walk yields a single port.
    EXPECT_EQ(HasPooledPorts(c.list), c.list.find(u',') != std::u16string::npos);
    // FirstPooledPort takes no position. The walk starts at 0, and the first NextPooledPort call
    // from there gives the second port.
    std::vector<std::u16string> walk{FirstPooledPort(c.list)};
    size_t position = 0;
    // The bound turns a walk that never ends into a failed comparison instead of a hang. The
    // longest list here has three ports.
    for (int guard = 0; guard < 10; ++guard) {
      std::u16string next = NextPooledPort(c.list, &position);
      if (next.empty()) break;
      walk.push_back(next);
    }
    EXPECT_EQ(walk, c.walk);
    // The position must not move past an empty entry: with "A,,B" another call still gives nothing
    // rather than B.
    EXPECT_EQ(NextPooledPort(c.list, &position), u"") << "stays at the end";
  }
}

}  // namespace
