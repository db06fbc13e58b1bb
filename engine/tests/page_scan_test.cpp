/*
 * Tests the page scan, a coarse map of a page that keeps bit planes of square cells, by
 * registering rectangles of content and asking which planes are marked where. Other tests search
 * the map for strips of black free of colour, and send it through a spool file and back. The
 * fixture holds one marked context and the scans made through it, so a scan stays valid until the
 * test ends. The order matters in the spool tests: the front-end object is destroyed before the
 * back end opens the same file by name.
 */
#include "engine/page_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "engine/dev_cont.h"
#include "engine/spoolfil.h"
#include "platform/testing/root_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The printable area is the sheet less its margins, so 5,100 dots with 150 on either side leave
// 4,800. Coordinates in the tests count from the corner of that area. The defaults describe an
// upright page at 600 dpi without margins; the landscape test changes orientation and angle
// afterwards.
PUBLICPAGEDATA Page(uint16_t width, uint16_t height, uint16_t left = 0, uint16_t right = 0, uint16_t top = 0,
                    uint16_t bottom = 0) {
  PUBLICPAGEDATA p{};
  p.sheet = {width, height, left, right, top, bottom, left, right, top, bottom, 0, 90};
  p.xRes = p.yRes = 600;
  p.orientation = 1;
  return p;
}

// Edges are inclusive: 0, 0, 7, 7 is exactly one 8-pixel cell. The flags are indexed by kind and
// start at zero, so an object without kinds serves as a plain rectangle for a query.
PSIOBJECT Obj(int16_t l, int16_t t, int16_t r, int16_t b, std::initializer_list<PSIKind> kinds = {}) {
  PSIOBJECT o{l, t, r, b, {}};
  for (PSIKind k : kinds) o.flags[k] = 1;
  return o;
}

class PageScanTest : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    // PSICreate refuses a context that lacks this mark with -4, so it must be set before the first
    // Make.
    context_.sizeMark = kDCStoredSize;
  }
  void TearDown() override {
    // The scans go first, while the context and the base fixture are still up. A null left by a
    // failed creation does no harm here, as PSIDestroy answers it with -4.
    for (PageScanInfo* p : made_) PSIDestroy(&context_, p);
    RootTest::TearDown();
  }

  // The fixture keeps the pointer and destroys it in TearDown, so a test must not destroy it as
  // well. The check is an EXPECT because a fatal assertion cannot be used in a function that
  // returns a value.
  PageScanInfo* Make(PUBLICPAGEDATA& page) {
    PageScanInfo* p = nullptr;
    EXPECT_EQ(PSICreate(&context_, &page, &p), 0);
    made_.push_back(p);
    return p;
  }

  // The object is taken by value, so the clamped edges are written to a copy. Tests that look at
  // the clamping call PSIRegisterObject themselves.
  void Register(PageScanInfo* p, PUBLICPAGEDATA& page, PSIOBJECT o) {
    ASSERT_EQ(PSIRegisterObject(p, &o, &context_, &page), 0);
  }

  // The planes that have a mark inside the rectangle, as a bit set.
  uint32_t Kinds(PageScanInfo* p, PUBLICPAGEDATA& page, int16_t l, int16_t t, int16_t r, int16_t b) {
    // The query starts with no flags, so whatever is set afterwards came from the planes. Flag k
    // becomes bit k, which lets one comparison cover both the marks expected and the marks that
    // must be absent.
    PSIOBJECT o = Obj(l, t, r, b);
    EXPECT_EQ(PSIGetAreaInfo(p, &o, &context_, &page), 0);
    uint32_t kinds = 0;
    for (uint32_t k = 0; k < kPSIKinds; ++k) kinds |= o.flags[k] ? 1u << k : 0;
    return kinds;
  }

  DeviceContext context_;
  std::vector<PageScanInfo*> made_;
};

constexpr uint32_t kBlackBit = 1u << kPSIBlack, kColourBit = 1u << kPSIColour, kGreyBit = 1u << kPSIGrey;

TEST_F(PageScanTest, ALegalPageAt600DpiIsCoveredToItsLastCell) {
  // 5,100 x 8,400 dots less the margins: 4,800 x 7,950 printable, 76 bytes
  // by 994 rows of 8-pixel cells: 75,544 bytes a plane, more than 16 bits
  // can count.
  PUBLICPAGEDATA legal = Page(5100, 8400, 150, 150, 150, 300);
  PageScanInfo* p = Make(legal);
  // The rectangle runs past both far edges, so the edges written back must be the last dots, 4800
  // - 1 and 7950 - 1.
  PSIOBJECT corner = Obj(4790, 7940, 6000, 9000, {kPSIBlack});
  ASSERT_EQ(PSIRegisterObject(p, &corner, &context_, &legal), 0);
  EXPECT_EQ(corner.right, 4799);
  EXPECT_EQ(corner.bottom, 7949);
  Register(p, legal, Obj(0, 0, 7, 7, {kPSIColour}));

  // The last cell lies in row 7949 / 8 = 993, byte 4799 / 64 = 74, at offset 993 * 76 + 74 =
  // 75,542. Cut to 16 bits that is 10,006, or row 131, byte 50: the dots 3200 to 3263 by 1048 to
  // 1055 probed below.
  EXPECT_EQ(Kinds(p, legal, 4799, 7949, 4799, 7949), kBlackBit);
  EXPECT_EQ(Kinds(p, legal, 0, 0, 0, 0), kColourBit);
  // Where a 16-bit plane size would have put the corner's byte.
  EXPECT_EQ(Kinds(p, legal, 3200, 1048, 3263, 1055), 0u);
  EXPECT_EQ(Kinds(p, legal, 8, 8, 4799, 7900), 0u);

  SpoolFile* f = nullptr;
  ASSERT_EQ(SFCreateFrontEndSpoolFile(nullptr, &f, 1, nullptr, nullptr, nullptr, 0, 1, nullptr), 0);
  uint32_t bytes = 0;
  EXPECT_EQ(PSISpoolPSInfo(p, &context_, f, &bytes), 0);
  // A row takes 4800 / 64 + 1 = 76 bytes and a plane 7950 / 8 + 1 = 994 rows. Six planes make
  // 453,264 bytes after the header, so the count needs 32 bits too.
  EXPECT_EQ(bytes, kPSIRecordHeader + 6u * 75544u);
  // The record is the first thing in this file, so the write position equals its length.
  EXPECT_EQ(SFNextWritePosition(f), static_cast<int32_t>(bytes));
  SFDeleteSpoolFile(f), SFDestroySpoolFileObject(f);
}

TEST_F(PageScanTest, ObjectsAreClampedAndMarkTheirCellsAndThePageFlags) {
  PUBLICPAGEDATA page = Page(800, 600);
  struct Case {
    const char* what;
    PSIOBJECT object;
    PSIOBJECT clamped;    // what the caller sees afterwards
    PSIOBJECT probe;      // a rectangle to ask about
    uint32_t inside;      // the planes marked inside the probe
    uint32_t colour, mono;  // page flags afterwards
  } cases[] = {
      {"negative corner", Obj(-20, -5, 3, 2, {kPSIBlack}), Obj(0, 0, 3, 2), Obj(0, 0, 7, 7), kBlackBit, 0, 1},
      {"beyond the area", Obj(790, 590, 900, 700, {kPSIBlack}), Obj(790, 590, 799, 599), Obj(799, 599, 799, 599),
       kBlackBit, 0, 1},
      {"reversed edges", Obj(30, 30, 17, 17, {kPSIBlack}), Obj(30, 30, 17, 17), Obj(16, 16, 31, 31), kBlackBit, 0, 1},
      {"grey", Obj(0, 0, 5, 5, {kPSIGrey}), Obj(0, 0, 5, 5), Obj(0, 0, 7, 7), kGreyBit, 0, 0},
      {"colour", Obj(0, 0, 5, 5, {kPSIColour}), Obj(0, 0, 5, 5), Obj(0, 0, 7, 7), kColourBit, 1, 0},
      // Black that combines with the destination goes to the colour plane.
      {"black on destination", Obj(0, 0, 5, 5, {kPSIBlack, kPSIDestination}), Obj(0, 0, 5, 5), Obj(0, 0, 7, 7),
       kColourBit | 1u << kPSIDestination, 0, 1},
      {"every flag", Obj(0, 0, 5, 5, {kPSIPresent, kPSIBlackText}), Obj(0, 0, 5, 5), Obj(0, 0, 7, 7),
       1u << kPSIPresent | 1u << kPSIBlackText, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scan for each case, because marks and page flags build up over registrations and would
    // leak into the next row of the table.
    PageScanInfo* p = Make(page);
    PSIOBJECT o = c.object;
    ASSERT_EQ(PSIRegisterObject(p, &o, &context_, &page), 0);
    // Reversed edges come back as they were given, 30 before 17, yet the cells from 16 to 31 are
    // marked. Clamping limits the edges but does not sort them.
    EXPECT_EQ(o.left, c.clamped.left);
    EXPECT_EQ(o.top, c.clamped.top);
    EXPECT_EQ(o.right, c.clamped.right);
    EXPECT_EQ(o.bottom, c.clamped.bottom);
    EXPECT_EQ(Kinds(p, page, c.probe.left, c.probe.top, c.probe.right, c.probe.bottom), c.inside);
    // The page flags do not simply mirror the planes. Grey clears the monochrome flag without
    // setting the colour flag, and black on destination marks the colour plane while the page
    // still counts as monochrome.
    EXPECT_EQ(PSIIsColorOnPage(p), c.colour);
    EXPECT_EQ(PSIIsMonochromePage(p), c.mono);
  }
}

TEST_F(PageScanTest, ARectangleInsideOneCellMarksOnlyThatCell) {
  PUBLICPAGEDATA page = Page(800, 600);
  PageScanInfo* p = Make(page);
  Register(p, page, Obj(9, 9, 14, 14, {kPSIBlack, kPSIColour}));
  EXPECT_EQ(Kinds(p, page, 8, 8, 15, 15), kBlackBit | kColourBit);
  // The neighbours above, below, left and right of the marked cell, and the one diagonally up and
  // left.
  for (auto [l, t] : std::initializer_list<std::pair<int, int>>{{0, 0}, {16, 8}, {0, 8}, {8, 16}, {8, 0}})
    EXPECT_EQ(Kinds(p, page, l, t, l + 7, t + 7), 0u) << l << "," << t;
  // A query reports the clamped rectangle and clears flags it was given.
  PSIOBJECT q = Obj(-3, 100, 2000, 50, {kPSIGrey, kPSIPresent});
  ASSERT_EQ(PSIGetAreaInfo(p, &q, &context_, &page), 0);
  EXPECT_EQ(q.left, 0);
  EXPECT_EQ(q.right, 799);
  EXPECT_EQ(q.flags[kPSIGrey], 0u);
  EXPECT_EQ(q.flags[kPSIPresent], 0u);
}

TEST_F(PageScanTest, BlackOnlyRunsOfAMixedPage) {
  // 800 x 800 printable, 8-pixel strips, rows:
  //   16-39 black text; 96-199 a colour picture; 240-263 black touching
  //   264-303 colour; 400-423 and 480-495 black; the rest empty.
  PUBLICPAGEDATA page = Page(800, 800);
  PageScanInfo* p = Make(page);
  Register(p, page, Obj(40, 16, 700, 39, {kPSIBlack}));
  Register(p, page, Obj(100, 96, 500, 199, {kPSIColour}));
  Register(p, page, Obj(0, 240, 50, 263, {kPSIBlack}));
  Register(p, page, Obj(600, 264, 799, 303, {kPSIGrey}));
  Register(p, page, Obj(10, 400, 20, 423, {kPSIBlack}));
  Register(p, page, Obj(10, 480, 20, 495, {kPSIBlack}));
  struct Case {
    uint16_t start, resolution;
    uint16_t first, last;
  } cases[] = {
      // The text, up to the last empty strip before the picture.
      {0, 600, 16, 88},
      {0, 1200, 32, 176},
      // From inside the text its remainder is passed over; the black that
      // touches colour is no area; the next runs last to the end.
      {24, 600, 400, 800},
      {100, 600, 400, 800},
      {48, 1200, 800, 1600},
      {401, 600, 480, 800},
      {700, 600, 0xFFFF, 0xFFFF},
      // A caller at a lower resolution is taken as the page's.
      {0, 300, 16, 88},
  };
  // The end reported is the start of the last empty strip before colour: the picture begins at 96,
  // so the answer is 96 - 8 = 88. Without colour ahead it is the page end, 800, and the run passes
  // over empty strips on the way. Positions go in and out at the caller's resolution: 48 at 1200
  // dpi is row 24, and 400 comes back as 800. When no area is left, both values are 0xFFFF.
  for (const Case& c : cases) {
    uint16_t first = 0, last = 0;
    ASSERT_EQ(PSIGetNextKArea(p, &page, c.start, &first, &last, c.resolution), 0);
    EXPECT_EQ(first, c.first) << "from " << c.start << " at " << c.resolution;
    EXPECT_EQ(last, c.last) << "from " << c.start << " at " << c.resolution;
  }
  uint16_t row;
  EXPECT_EQ(PSIGetNextKArea(p, &page, 0, &row, nullptr, 600), -4);
  EXPECT_EQ(PSIGetNextKArea(nullptr, &page, 0, &row, &row, 600), -4);
}

TEST_F(PageScanTest, LandscapeAndTurnedSheetsAreSearchedByColumns) {
  // Black in columns 16-31 only; colour in columns 400-799.
  struct Case {
    const char* what;
    uint16_t orientation, landscapeAngle, layout;
    uint16_t first, last;
  } cases[] = {
      {"portrait: rows", 1, 90, 1, 0xFFFF, 0xFFFF},
      {"landscape: columns", 2, 90, 1, 16, 392},
      // Rotated the other way the columns are met from the far edge.
      {"landscape turned 270: mirrored columns", 2, 270, 1, 768, 800},
      {"booklet portrait: columns", 1, 90, 32, 16, 392},
      {"booklet landscape: rows", 2, 90, 32, 0xFFFF, 0xFFFF},
  };
  // Searched by rows, every strip holds both black and colour, so nothing is found. By columns the
  // run starts at 16 and ends at 400 - 8 = 392. Mirrored, columns 16 to 31 become 800 - 32 = 768
  // to 783 and the colour moves to 0 to 399, so the run reaches the end at 800.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PUBLICPAGEDATA page = Page(800, 800);
    page.orientation = c.orientation;
    page.sheet.landscapeAngle = c.landscapeAngle;
    context_.layoutMode = c.layout;
    PageScanInfo* p = Make(page);
    Register(p, page, Obj(16, 0, 31, 799, {kPSIBlack}));
    Register(p, page, Obj(400, 0, 799, 799, {kPSIColour}));
    uint16_t first = 0, last = 0;
    ASSERT_EQ(PSIGetNextKArea(p, &page, 0, &first, &last, 600), 0);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
  }
  // Mirrored, black alone at the left edge is met last, at the far end.
  PUBLICPAGEDATA page = Page(800, 800);
  page.orientation = 2;
  page.sheet.landscapeAngle = 270;
  // The context is shared by the whole test and still holds the booklet layout of the last case,
  // which would swap rows and columns.
  context_.layoutMode = 1;
  PageScanInfo* p = Make(page);
  Register(p, page, Obj(0, 0, 15, 799, {kPSIBlack}));
  uint16_t first = 0, last = 0;
  ASSERT_EQ(PSIGetNextKArea(p, &page, 0, &first, &last, 600), 0);
  // Columns 0 to 15 mirror to 784 to 799.
  EXPECT_EQ(first, 784);
  EXPECT_EQ(last, 800);
}

class PageScanSpoolTest : public PageScanTest {
 protected:
  // The record as a back end finds it: bytes written at the start of a
  // spool file, the file opened for reading.
  SpoolFile* BackEndOf(const Bytes& bytes) {
    SpoolFile* fe = nullptr;
    char16_t name[kSFNameChars] = {};
    EXPECT_EQ(SFCreateFrontEndSpoolFile(nullptr, &fe, 1, nullptr, nullptr, nullptr, 0, 1, name), 0);
    // SFWriteData takes a 16-bit count, so longer records go out in pieces of at most 65,535
    // bytes. An empty record skips the loop and leaves an empty file.
    for (size_t at = 0; at < bytes.size(); at += 0xFFFF) {
      const uint16_t n = static_cast<uint16_t>(std::min<size_t>(bytes.size() - at, 0xFFFF));
      EXPECT_EQ(SFWriteData(nullptr, fe, n, bytes.data() + at, nullptr), n);
    }
    // Only the object goes away here; the file must remain, since the back end opens it by name
    // next. The caller owns the object returned.
    EXPECT_EQ(SFDestroySpoolFileObject(fe), 0);
    SpoolFile* be = nullptr;
    EXPECT_EQ(SFCreateBackEndSpoolFile(&be, name), 0);
    return be;
  }

  // A record at 16-pixel cells for an 800 x 800 page: 7 bytes by 51 rows.
  static Bytes Record16(uint16_t shift = 4) {
    // The header is ten bytes, low byte first: two for the cell shift (4 gives 1 << 4 = 16
    // pixels), four for the colour flag, set here, and four for the monochrome flag, clear here.
    // Six planes follow, each of (800 / 128 + 1) * (800 / 16 + 1) = 7 * 51 = 357 bytes.
    Bytes r = {static_cast<uint8_t>(shift), 0, 1, 0, 0, 0, 0, 0, 0, 0};
    Bytes planes(6 * 357, 0);
    planes[2 * 357] = 0x80;  // grey in the first cell
    r.insert(r.end(), planes.begin(), planes.end());
    return r;
  }
};

TEST_F(PageScanSpoolTest, APageScanSurvivesTheRoundTripThroughTheSpoolFile) {
  PUBLICPAGEDATA page = Page(5100, 8400, 150, 150, 150, 300);
  PageScanInfo* p = Make(page);
  Register(p, page, Obj(40, 16, 700, 39, {kPSIBlack, kPSIPresent}));
  Register(p, page, Obj(100, 96, 4000, 7000, {kPSIColour, kPSIPresent}));
  Register(p, page, Obj(4700, 7900, 4799, 7949, {kPSIGrey, kPSIBlackText, kPSIDestination}));

  SpoolFile* fe = nullptr;
  char16_t name[kSFNameChars] = {};
  ASSERT_EQ(SFCreateFrontEndSpoolFile(nullptr, &fe, 1, nullptr, nullptr, nullptr, 0, 1, name), 0);
  // Three bytes ahead of the record show that writing and reading start at the current position,
  // and that the byte counts cover the record alone.
  ASSERT_EQ(SFWriteData(nullptr, fe, 3, "pre", nullptr), 3);
  uint32_t written = 0;
  ASSERT_EQ(PSISpoolPSInfo(p, &context_, fe, &written), 0);
  ASSERT_EQ(SFDestroySpoolFileObject(fe), 0);

  SpoolFile* be = nullptr;
  ASSERT_EQ(SFCreateBackEndSpoolFile(&be, name), 0);
  ASSERT_EQ(SFSkipBytes(be, 3), 0);
  PageScanInfo* back = Make(page);
  uint32_t read = 0;
  ASSERT_EQ(PSIUnspoolPSInfo(back, &context_, &page, be, &read), 0);
  EXPECT_EQ(read, written);
  EXPECT_EQ(SFBytesLeft(be), 0);
  SFDestroySpoolFileObject(be);

  EXPECT_EQ(PSIIsColorOnPage(back), 1u);
  EXPECT_EQ(PSIIsMonochromePage(back), 0u);
  // Every cell tells the same story.
  for (int16_t y = 0; y < 7950; y += 8)
    for (int16_t x = 0; x < 4800; x += 256)
      ASSERT_EQ(Kinds(back, page, x, y, x + 255, y + 7), Kinds(p, page, x, y, x + 255, y + 7)) << x << "," << y;
  EXPECT_EQ(Kinds(back, page, 4799, 7949, 4799, 7949), kGreyBit | 1u << kPSIBlackText | 1u << kPSIDestination);
}

TEST_F(PageScanSpoolTest, ARecordOf16PixelCellsIsReadIntoAnObjectOf8) {
  PUBLICPAGEDATA page = Page(800, 800);
  PageScanInfo* p = Make(page);
  Register(p, page, Obj(100, 100, 200, 200, {kPSIBlack}));
  SpoolFile* be = BackEndOf(Record16());
  uint32_t read = 0;
  ASSERT_EQ(PSIUnspoolPSInfo(p, &context_, &page, be, &read), 0);
  EXPECT_EQ(read, kPSIRecordHeader + 6u * 357u);
  SFDestroySpoolFileObject(be);
  // The planes are the record's: a 16 x 16 grey cell and nothing else.
  EXPECT_EQ(Kinds(p, page, 0, 0, 15, 15), kGreyBit);
  // This area includes the black registered at 100 to 200 before the read, so it also shows that
  // the old marks are replaced, not merged.
  EXPECT_EQ(Kinds(p, page, 16, 0, 799, 799), 0u);
  EXPECT_EQ(Kinds(p, page, 0, 16, 15, 799), 0u);
  EXPECT_EQ(PSIIsColorOnPage(p), 1u);
  EXPECT_EQ(PSIIsMonochromePage(p), 0u);
  // Registration goes on at the new cell size.
  Register(p, page, Obj(40, 40, 41, 41, {kPSIBlack}));
  // At 16 pixels a cell, dot 40 falls in cell 2, which covers 32 to 47.
  EXPECT_EQ(Kinds(p, page, 32, 32, 47, 47), kBlackBit);
}

TEST_F(PageScanSpoolTest, ACorruptRecordIsRefusedAndLeavesTheObjectEmpty) {
  const Bytes whole = Record16();
  struct Case {
    const char* what;
    Bytes record;
    int32_t expected;
  } cases[] = {
      {"empty", {}, kSFErrEndOfFile},
      {"no cell shift", {4}, kSFErrEndOfFile},
      {"cell shift 5", Record16(5), -4},
      {"cell shift 0", Record16(0), -4},
      {"flags cut", Bytes(whole.begin(), whole.begin() + 7), kSFErrEndOfFile},
      {"planes cut", Bytes(whole.begin(), whole.end() - 1), kSFErrEndOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PUBLICPAGEDATA page = Page(800, 800);
    PageScanInfo* p = Make(page);
    Register(p, page, Obj(0, 0, 799, 799, {kPSIBlack}));
    SpoolFile* be = BackEndOf(c.record);
    // A value no refusal should leave behind, so the zero expected below must have been written by
    // the call.
    uint32_t read = 99;
    EXPECT_EQ(PSIUnspoolPSInfo(p, &context_, &page, be, &read), c.expected);
    EXPECT_EQ(read, 0u);
    SFDestroySpoolFileObject(be);
    // The emptied object is checked only where the cell shift was complete and accepted and the
    // data then ran out. The whole page was black before, so a single surviving mark would show.
    if (c.expected == kSFErrEndOfFile && c.record.size() > 2) {
      EXPECT_EQ(Kinds(p, page, 0, 0, 799, 799), 0u);
      EXPECT_EQ(PSIIsMonochromePage(p), 1u);
    }
  }
}

TEST_F(PageScanTest, NullArgumentsAreRefused) {
  PUBLICPAGEDATA page = Page(800, 800);
  PageScanInfo* p = nullptr;
  EXPECT_EQ(PSICreate(nullptr, &page, &p), -4);
  EXPECT_EQ(PSICreate(&context_, nullptr, &p), -4);
  // A refused creation leaves the caller's pointer as it was.
  EXPECT_EQ(p, nullptr);
  DeviceContext unmarked;
  EXPECT_EQ(PSICreate(&unmarked, &page, &p), -4);
  p = Make(page);
  PSIOBJECT o = Obj(0, 0, 1, 1);
  uint32_t bytes;
  EXPECT_EQ(PSIRegisterObject(p, &o, nullptr, nullptr), -4);
  EXPECT_EQ(PSIRegisterObject(nullptr, &o, nullptr, &page), -4);
  EXPECT_EQ(PSIGetAreaInfo(p, nullptr, nullptr, &page), -4);
  EXPECT_EQ(PSISpoolPSInfo(p, nullptr, nullptr, &bytes), -4);
  EXPECT_EQ(PSIUnspoolPSInfo(p, nullptr, &page, nullptr, &bytes), -4);
  EXPECT_EQ(PSIDestroy(&context_, nullptr), -4);
}

}  // namespace
