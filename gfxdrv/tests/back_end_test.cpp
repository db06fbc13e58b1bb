// What the back-end pass accepts of a spool file before it plays it, and
// the end of a page that has nothing to print.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/spoolfil.h"
#include "gfxdrv/back_end_pass.h"
#include "gfxdrv/band_playback.h"
#include "gfxdrv/tiles.h"
#include "gfxdrv/tests/job_fixture.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

using namespace gfxtest;

// A spool file of one page record of 100 bytes after the first word, the
// context copy, one page-table entry and the copy's offset.
Bytes SpoolFileBytes() {
  Bytes b = {1, 0};
  b.resize(2 + 100, 0xAB);
  const uint32_t at = uint32_t(b.size());
  Bytes context(2186, 0);
  Put16(context, 22, 2186);
  b.insert(b.end(), context.begin(), context.end());
  b.push_back(1), b.push_back(0);  // one page
  Bytes entry(14, 0);
  Put16(entry, 0, 1);
  Put32(entry, 2, 2);
  Put32(entry, 6, 100);
  b.insert(b.end(), entry.begin(), entry.end());
  Bytes offset(4, 0);
  Put32(offset, 0, at);
  b.insert(b.end(), offset.begin(), offset.end());
  return b;
}

class BackEnd : public JobTest {
 protected:
  std::u16string Store(const Bytes& bytes) {
    const auto path = win::SpoolDir() / "~CVKtest.TMP";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    return win::FromUtf8(path.string());
  }
  int32_t Read(const Bytes& bytes, SpoolTrailer* t) {
    SpoolFile* file = nullptr;
    EXPECT_EQ(SFCreateBackEndSpoolFile(&file, Store(bytes).c_str()), 0);
    const int32_t st = ReadSpoolTrailer(file, t);
    SFCloseSpoolFile(file);
    return st;
  }
};

TEST_F(BackEnd, TheTrailerMustFillTheFileAndNameOnlyPageRecords) {
  SpoolTrailer t;
  ASSERT_EQ(Read(SpoolFileBytes(), &t), 0);
  EXPECT_EQ(t.contextAt, 102u);
  EXPECT_EQ(t.pageCount, 1u);
  EXPECT_EQ(t.tableAt, 102u + 2186 + 2);

  const size_t size = SpoolFileBytes().size(), entry = size - 4 - 14;
  const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> bad = {
      {"a byte more", [](Bytes& b) { b.push_back(0); }},
      {"two pages, one entry", [&](Bytes& b) { Put16(b, 102 + 2186, 2); }},
      {"no pages but an entry", [&](Bytes& b) { Put16(b, 102 + 2186, 0); }},
      {"a record at the first word", [&](Bytes& b) { Put32(b, entry + 2, 0); }},
      {"a record into the context copy", [&](Bytes& b) { Put32(b, entry + 6, 101); }},
      {"a record of no bytes", [&](Bytes& b) { Put32(b, entry + 6, 0); }},
      {"a record past the end", [&](Bytes& b) { Put32(b, entry + 2, 0xFFFFFFF0u); }},
      {"an offset past the end", [&](Bytes& b) { Put32(b, size - 4, uint32_t(size)); }},
      {"an offset into the first word", [&](Bytes& b) { Put32(b, size - 4, 1); }},
      {"too short for a trailer", [](Bytes& b) { b.resize(2186); }},
  };
  for (const auto& [what, change] : bad) {
    Bytes b = SpoolFileBytes();
    change(b);
    EXPECT_EQ(Read(b, &t), -1602) << what;
  }
}

TEST_F(BackEnd, AFileNoLiveJobWroteIsRefusedUnread) {
  const std::u16string name = Store(SpoolFileBytes());
  EXPECT_EQ(CreateBackEndSpoolFile(name.c_str(), u"LPT1", u"Desk"), kSFErrCreate);
  EXPECT_TRUE(std::filesystem::exists(win::ToUtf8(name))) << "neither read nor deleted";
  EXPECT_EQ(CreateBackEndSpoolFile(nullptr, u"LPT1", u"Desk"), kSFErrCreate);
}

class PageEnd : public StartedJobTest {};

TEST_F(PageEnd, APageWithoutLayersIsDroppedAndTheNextOneStarts) {
  DDIPage* page = CurrentPageOf(dc);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->BlackLayer, kNoLayer);
  dc->pageCount = 1;
  EXPECT_EQ(FinishPage(dc), -16);
  DDIPage* next = CurrentPageOf(dc);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, page);
  EXPECT_EQ(next->PageNumber, 2);
  EXPECT_EQ(JobDataOf(dc)->head.bandState, 0);
}

TEST(SheetGrid, PagesAndGridsByCode) {
  struct Case {
    uint16_t code, pages, columns, rows, turned_columns, turned_rows;
  };
  const Case cases[] = {{1, 2, 2, 1, 1, 2}, {2, 4, 2, 2, 2, 2}, {3, 8, 4, 2, 2, 4},
                        {4, 16, 4, 4, 4, 4}, {0, 2, 2, 1, 1, 2}, {9, 2, 2, 1, 1, 2}};
  for (const Case& c : cases) {
    const SheetGrid g = GetSheetGrid(c.code);
    EXPECT_EQ(g.pages, c.pages) << c.code;
    EXPECT_EQ(g.columns, c.columns) << c.code;
    EXPECT_EQ(g.rows, c.rows) << c.code;
    EXPECT_EQ(g.turnedColumns, c.turned_columns) << c.code;
    EXPECT_EQ(g.turnedRows, c.turned_rows) << c.code;
  }
}

TEST_F(PageEnd, PagesOfASheetTakeTheirCellsInRowOrder) {
  dc->layoutMode = 16;
  dc->nUpChoice = 2;
  PUBLICPAGEDATA& pd = CurrentPageOf(dc)->PageData;
  pd.orientation = 1;
  pd.page.portraitAngle = 0;
  pd.page.width = 100, pd.page.height = 200, pd.page.minLeft = 5, pd.page.minTop = 7;
  struct Case {
    uint16_t counted;
    bool first, last;
    int16_t x, y;
  };
  // The page being started is the next one (band state 0).
  const Case cases[] = {{0, true, false, 5, 7}, {1, false, false, 105, 7}, {2, false, false, 5, 207},
                        {3, false, true, 105, 207}, {4, true, false, 5, 7}};
  for (const Case& c : cases) {
    dc->pageCount = c.counted;
    RECT16 band{};
    bool first = false, last = false;
    uint16_t per_sheet = 0;
    EXPECT_EQ(PlacePageOnSheet(dc, &band, &first, &last, &per_sheet), 0);
    EXPECT_EQ(per_sheet, 4);
    EXPECT_EQ(first, c.first) << c.counted;
    EXPECT_EQ(last, c.last) << c.counted;
    EXPECT_EQ(dc->pageOriginX, c.x) << c.counted;
    EXPECT_EQ(dc->pageOriginY, c.y) << c.counted;
  }
  pd.page.portraitAngle = 90;  // a turned sheet: two columns of two
  dc->pageCount = 1;
  RECT16 band{};
  bool first = false, last = false;
  uint16_t per_sheet = 0;
  PlacePageOnSheet(dc, &band, &first, &last, &per_sheet);
  EXPECT_EQ(dc->pageOriginX, 105);
  dc->nUpChoice = 3;  // eight pages: 4 x 2 upright, 2 x 4 turned
  dc->pageCount = 2;
  PlacePageOnSheet(dc, &band, &first, &last, &per_sheet);
  EXPECT_EQ(per_sheet, 8);
  EXPECT_EQ(dc->pageOriginX, 5);
  EXPECT_EQ(dc->pageOriginY, 207);
}

// A poster tile is a g-th of the printable page; with full-page bands
// (device-mode flag 0x1000) the tile steps by the printable sheet and the
// band is the whole printable page.
TEST_F(PageEnd, PosterTilesAndFullPageBands) {
  dc->layoutMode = 8;
  dc->enlargeFactor = 2;
  PUBLICPAGEDATA& pd = CurrentPageOf(dc)->PageData;
  pd.page.width = 110, pd.page.height = 220, pd.page.left = 5, pd.page.right = 5, pd.page.top = 10,
  pd.page.bottom = 10;  // printable 100 x 200
  pd.sheet.width = 70, pd.sheet.height = 90, pd.sheet.left = 5, pd.sheet.right = 5, pd.sheet.top = 5,
  pd.sheet.bottom = 5;  // printable 60 x 80
  struct Case {
    uint32_t flags;
    RECT16 band;
    int16_t x, y;
  };
  const Case cases[] = {{0, {50, 100, 100, 200}, 50, 100}, {0x1000, {0, 0, 100, 200}, 60, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    dc->setupFlags = c.flags;
    dc->tileMaskLeft = 0x8;  // tile 3: second column, second row
    RECT16 band{};
    bool first = false, last = false;
    uint16_t per_sheet = 0;
    EXPECT_EQ(PlacePageOnSheet(dc, &band, &first, &last, &per_sheet), 0);
    EXPECT_EQ(band.left, c.band.left);
    EXPECT_EQ(band.top, c.band.top);
    EXPECT_EQ(band.right, c.band.right);
    EXPECT_EQ(band.bottom, c.band.bottom);
    EXPECT_EQ(dc->tileOriginX, c.x);
    EXPECT_EQ(dc->tileOriginY, c.y);
  }
  // The last tile of the grid prints, the one past it does not: g x g tiles
  // in a poster, two in the two-up layouts.
  struct Bound {
    uint16_t layout, grid, tile;
    bool prints;
  };
  const Bound bounds[] = {{8, 2, 3, true}, {8, 2, 4, false}, {8, 3, 8, true}, {8, 3, 9, false},
                          {256, 0, 1, true}, {256, 0, 2, false}, {512, 0, 1, true}, {512, 0, 2, false}};
  dc->setupFlags = 0;
  for (const Bound& b : bounds) {
    dc->layoutMode = b.layout, dc->enlargeFactor = b.grid;
    dc->tileMaskLeft = 1u << b.tile;
    RECT16 band{};
    bool first = false, last = false;
    uint16_t per_sheet = 0;
    EXPECT_EQ(PlacePageOnSheet(dc, &band, &first, &last, &per_sheet), 0);
    EXPECT_EQ(!IsRect16Empty(band), b.prints) << b.layout << " grid " << b.grid << " tile " << b.tile;
  }
}

// The tile mask holds 25 tiles: bit 24 is the last tile of a 5 x 5
// poster, and a bit above them is no tile.
TEST(Tiles, TheMaskHoldsTwentyFiveTiles) {
  DeviceContext dc;
  dc.layoutMode = 8;
  dc.enlargeFactor = 5;
  dc.tileMaskLeft = 1u << 24;
  EXPECT_EQ(NextTile(&dc), 24);
  EXPECT_EQ(ClearTile(&dc), 0u);
  dc.tileMaskLeft = 1u << 25;
  EXPECT_EQ(NextTile(&dc), 25) << "none left: past the grid";
  EXPECT_EQ(ClearTile(&dc), 0x2000000u);
}

}  // namespace
