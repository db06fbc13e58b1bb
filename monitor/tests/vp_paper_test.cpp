/*
 * Checks the arithmetic that turns paper records, kept in 1/2400 inch, into dots, margins,
 * billboard page limits and paper lists. Each test picks a few records, has WithPapers write them
 * into a CVC file and queries the object made from it. The records are chosen so that one rule
 * shows at a time: rounding, alignment, turning to landscape, or a replaced custom size. Lengths
 * are cut to whole dots, so 20400 at 75 dpi is 637.5 and counts as 637.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor/tests/cap_test_support.h"
#include "monitor/vp_cap.h"

namespace {

using captest::CapImage;
using Record = std::vector<uint16_t>;

// Lengths in 1/2400 inch: id, width, height, min left/right/top/bottom,
// left/right/top/bottom, portrait and landscape angle.
const Record kLetter = {0, 20400, 26400, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90};
// 2600 dots wide at 300 dpi with minimum margins of 48 and 55 dots: 2497 printable.
const Record kOdd = {1, 20800, 26400, 384, 440, 96, 1104, 384, 480, 600, 1200, 0, 90};
// The right margins (2 dots) cannot give up the 3 dots that alignment asks.
const Record kNarrowRight = {2, 20856, 26400, 0, 16, 96, 1104, 0, 16, 600, 1200, 0, 90};
// 2480 dots wide at 300 dpi with 75 on each side leaves 2330. Alignment to 8 needs 2336, so the
// right margin drops to 69.
const Record kA4 = {3, 19843, 28063, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90};
// So small that the margins use it up: at 600 dpi 17 becomes 4 dots and each margin 2, which
// leaves a printable length of 0. The billboard limit must cope with that and still answer 5.
const Record kTiny = {5, 17, 17, 8, 8, 8, 8, 8, 8, 8, 8, 0, 90};
// The only record here that turns by 270 degrees, which swaps the ends in landscape: the left
// margin comes from the paper's bottom, where at 90 degrees it comes from the top.
const Record kEnvelope = {6, 9900, 22800, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 270};
// Printable lengths of 5,000 and 9,000 dots at 600 dpi.
const Record kBill5000 = {10, 20000, 21600, 600, 600, 800, 800, 600, 600, 800, 800, 0, 90};
const Record kBill9000 = {11, 20000, 37600, 600, 600, 800, 800, 600, 600, 800, 800, 0, 90};
// The left margin of 500 is smaller than the minimum of 600, which makes the record invalid.
const Record kBadMargins = {12, 20400, 26400, 600, 600, 96, 1104, 500, 600, 600, 1200, 0, 90};
const Record kCustom = {19, 20400, 33600, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90};

class PaperTest : public captest::CapTest {
 protected:
  // Custom width 3 to 8.5 inch (or to max_width, in 1/2400 inch).
  VPCapabilities* WithPapers(const std::vector<Record>& papers, uint16_t max_width = 20400) {
    // The custom limits are four words of the block: smallest and largest width, then smallest and
    // largest height. 7200 / 2400 is 3 inches, which is 900 dots at 300 dpi.
    CapImage img;
    img.Papers(papers);
    img.Block16(278, 7200);
    img.Block16(280, max_width);
    img.Block16(282, 12000);  // custom height 5 to 14 inch
    img.Block16(284, 33600);
    WriteDriverFile("MODCAP1.CVC", img.Bytes());
    return Model(u"CV Brevant B87 Printer");
  }
};

// Custom sizes are given in dots at 300 dpi whatever the resolution, so 1200 x 2000 asked for at
// 600 dpi must come back as 2400 x 4000.
struct FormatCase {
  const char* what;
  uint16_t paper, x, y, orientation, custom_w, custom_h;
  PAPERFORMAT want;  // width, height, min l/r/t/b, l/r/t/b, angles
};

// The printable width is rounded up to a multiple of 8 dots at 300 dpi and of 16 at 600, at the
// cost of the right margins. 2497 becomes 2504, taking 7 dots; 4994 becomes 5008, taking 14. At 75
// dpi the 601 dots stay as they are. In landscape the same edge of the paper is adjusted, as in
// the 270 case, where it is the bottom margin that falls from 75 to 74. Width and height of a
// custom size are judged separately, so one can be replaced while the other is kept.
const FormatCase kFormats[] = {
    {"letter 300", 0, 300, 300, 1, 0, 0, {2550, 3300, 75, 75, 12, 138, 75, 75, 75, 150, 0, 90}},
    {"letter 600 x 300", 0, 600, 300, 1, 0, 0, {5100, 3300, 150, 150, 12, 138, 150, 150, 75, 150, 0, 90}},
    {"letter 75", 0, 75, 75, 1, 0, 0, {637, 825, 18, 18, 3, 34, 18, 18, 18, 37, 0, 90}},
    {"paper 17 is letter without top and bottom", 17, 300, 300, 1, 0, 0, {2550, 3300, 75, 75, 0, 0, 75, 75, 0, 0, 0, 90}},
    {"paper 18 is A4 without top and bottom", 18, 300, 300, 1, 0, 0, {2480, 3507, 75, 69, 0, 0, 75, 69, 0, 0, 0, 90}},
    {"printable 2497 loses 7 dots on the right", 1, 300, 300, 1, 0, 0, {2600, 3300, 48, 48, 12, 138, 48, 53, 75, 150, 0, 90}},
    {"the same at 600 loses 14", 1, 600, 600, 1, 0, 0, {5200, 6600, 96, 96, 24, 276, 96, 106, 150, 300, 0, 90}},
    {"a margin too small ends at zero", 2, 300, 300, 1, 0, 0, {2607, 3300, 0, 0, 12, 138, 0, 0, 75, 150, 0, 90}},
    {"landscape at 90", 0, 300, 300, 2, 0, 0, {3300, 2550, 12, 138, 75, 75, 75, 150, 75, 75, 0, 90}},
    {"landscape at 270", 6, 300, 300, 2, 0, 0, {2850, 1237, 138, 12, 75, 74, 150, 75, 75, 74, 0, 270}},
    {"custom below the smallest width", 19, 300, 300, 1, 600, 3000, {2550, 3000, 75, 75, 12, 138, 75, 75, 75, 150, 0, 90}},
    {"custom height outside", 19, 300, 300, 1, 1200, 9000, {1200, 3300, 75, 69, 12, 138, 75, 69, 75, 150, 0, 90}},
    {"custom in range at 600", 19, 600, 600, 1, 1200, 2000, {2400, 4000, 150, 138, 24, 276, 150, 138, 150, 300, 0, 90}},
};

TEST_F(PaperTest, FormatsByResolutionOrientationAndKind) {
  VPCapabilities* caps = WithPapers({kLetter, kOdd, kNarrowRight, kA4, kEnvelope, kCustom});
  ASSERT_NE(caps, nullptr);
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.what);
    PAPERFORMAT f;
    ASSERT_EQ(caps->GetPaperFormat(&f, c.paper, c.x, c.y, c.orientation, c.custom_w, c.custom_h), 0);
    uint16_t got[12], want[12];
    // Both structures are copied into arrays of twelve 16-bit words, so that a mismatch is
    // reported by the position of its field.
    std::memcpy(got, &f, sizeof got);
    std::memcpy(want, &c.want, sizeof want);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
  }
}

// A custom size on either bound of its range is kept; one dot past it
// becomes the default 2550 x 3300. The widest custom paper is 8 inches here,
// so that the kept width differs from the default.
TEST_F(PaperTest, CustomSizeKeptOnItsBoundsAndReplacedPastThem) {
  VPCapabilities* caps = WithPapers({kCustom}, 19200);
  ASSERT_NE(caps, nullptr);
  struct {
    uint16_t width, height, want_width, want_height;
  } const kCases[] = {
      {900, 1500, 900, 1500},    // the smallest width and height
      {899, 1499, 2550, 3300},   // one below each
      {2400, 4200, 2400, 4200},  // the largest
      {2401, 4201, 2550, 3300},  // one above each
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    PAPERFORMAT f;
    ASSERT_EQ(caps->GetPaperFormat(&f, 19, 300, 300, 1, c.width, c.height), 0);
    EXPECT_EQ(uint16_t{f.width}, c.want_width);
    EXPECT_EQ(uint16_t{f.height}, c.want_height);
  }
}

TEST_F(PaperTest, Failures) {
  VPCapabilities* caps = WithPapers({kLetter, kBadMargins});
  ASSERT_NE(caps, nullptr);
  PAPERFORMAT f;
  EXPECT_EQ(caps->GetPaperFormat(&f, 0, 100, 300, 1, 0, 0), -802);
  EXPECT_EQ(caps->GetPaperFormat(&f, 0, 300, 1199, 1, 0, 0), -802);
  // Paper 3 is a known size, but this file has no record for it, which gives -801. A record that
  // is there but inconsistent gives -805 instead.
  EXPECT_EQ(caps->GetPaperFormat(&f, 3, 300, 300, 1, 0, 0), -801);
  EXPECT_EQ(caps->GetPaperFormat(&f, 12, 300, 300, 1, 0, 0), -805);
  EXPECT_EQ(caps->GetPaperFormat(nullptr, 0, 300, 300, 1, 0, 0), -4);

  PAPERRANGE r;
  EXPECT_EQ(caps->GetCustomPaperRange(&r, 100, 300), -802);
  // Widths follow the first resolution and heights the second: 7200 x 600 / 2400 = 1800, but 12000
  // x 300 / 2400 = 1500.
  ASSERT_EQ(caps->GetCustomPaperRange(&r, 600, 300), 0);
  EXPECT_EQ(r.minWidth, 1800);
  EXPECT_EQ(r.maxWidth, 5100);
  EXPECT_EQ(r.minHeight, 1500);
  EXPECT_EQ(r.maxHeight, 4200);
}

TEST_F(PaperTest, BillboardLimits) {
  VPCapabilities* caps = WithPapers({kLetter, kTiny, kBill5000, kBill9000});
  ASSERT_NE(caps, nullptr);
  struct {
    uint16_t paper, pages;
  } const kCases[] = {{10, 5}, {11, 3}, {0, 5}, {5, 5}};
  for (const auto& c : kCases) {
    uint16_t pages = 0;
    ASSERT_EQ(caps->GetBillboardMaxSize(&pages, c.paper, 0, 0), 0) << c.paper;
    EXPECT_EQ(pages, c.pages) << c.paper;
  }
  // On failure the caller's value must survive, hence a number that is no valid answer.
  uint16_t pages = 7;
  EXPECT_EQ(caps->GetBillboardMaxSize(&pages, 3, 0, 0), -801);
  EXPECT_EQ(pages, 7);
  EXPECT_EQ(caps->GetBillboardMaxSize(nullptr, 0, 0, 0), -4);
}

TEST_F(PaperTest, ListsByClass) {
  // Four copies of the Letter record with other ids. Their sizes are all the same, so the lists
  // can only differ by id.
  Record a3 = kLetter, tabloid = kLetter, c_size = kLetter, statement = kLetter;
  a3[0] = 21, tabloid[0] = 20, c_size[0] = 29, statement[0] = 6;
  VPCapabilities* caps = WithPapers({kLetter, kA4, tabloid, a3, c_size, statement});
  ASSERT_NE(caps, nullptr);
  struct {
    uint16_t paper_class;
    std::vector<uint32_t> ids;
  } const kCases[] = {
      {0x8020, {20, 21}}, {32, {0, 3}},     {1, {0, 3}},          {0x8001, {20, 21}},
      {4, {0, 3}},        {0x40, {0, 3, 6}},          {0x300, {0, 3, 20, 21, 6}},
      {0, {0, 3, 20, 21, 29, 6}},           {0x8010, {0, 3, 20, 21}},
      {0x0400, {0, 3, 20, 21}},       {0x4000, {0, 3, 20, 21, 29, 6}},
  };
  for (const auto& c : kCases) {
    PAPERLIST list;
    // Filling the structure with 0xEE first makes the check for cleared slots mean something. The
    // class is set afterwards because it is the input, and the call must leave it unchanged.
    std::memset(&list, 0xEE, sizeof list);
    list.paperClass = c.paper_class;
    ASSERT_EQ(caps->GetPaperList(&list), 0);
    EXPECT_EQ(uint16_t{list.paperClass}, c.paper_class);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < list.count; ++i) ids.push_back(list.ids[i]);
    EXPECT_EQ(ids, c.ids) << std::hex << c.paper_class;
    for (size_t i = list.count; i < 32; ++i) EXPECT_EQ(uint32_t{list.ids[i]}, 0u);  // the rest is cleared
  }
}

TEST_F(PaperTest, AFullTableListsEveryPaper) {
  std::vector<Record> all;
  // 32 records are the most a file may hold and also the number of slots in PAPERLIST, so the last
  // id must land in the last slot.
  for (uint16_t id = 0; id < 32; ++id) {
    all.push_back(kLetter);
    all.back()[0] = id;
  }
  VPCapabilities* caps = WithPapers(all);
  ASSERT_NE(caps, nullptr);
  PAPERLIST list{};
  ASSERT_EQ(caps->GetPaperList(&list), 0);
  ASSERT_EQ(list.count, 32u);
  EXPECT_EQ(uint32_t{list.ids[31]}, 31u);
}

}  // namespace
