#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "plugins/upscutil/tests/dib.h"
#include "plugins/upscutil/upscutil.h"

namespace {

// A handle as RefinaInit makes it, without the module check.
std::unique_ptr<REFINAHANDLE> NewHandle() {
  auto h = std::make_unique<REFINAHANDLE>();
  h->horizontalCount = 1;
  return h;
}

struct Reduced {
  uint16_t horizontal = 0, pattern = 0, width = 0, height = 0, vertical = 0;
  std::vector<uint16_t> columns, rows;
  Rows picture;
};

// What the recorder does with one piece of a picture placed at destination
// rows destY.. destY + its height.
Reduced Reduce(REFINAHANDLE* h, const Rows& piece, int destY) {
  const Dib dib(piece);
  Reduced r;
  EXPECT_EQ(CheckPixelCounts(h, &r.horizontal, &r.pattern, dib.Top(), dib.bytesPerRow, dib.width, dib.height), 0);
  r.columns.assign(size_t(dib.width), 0xFFFF);
  r.rows.assign(size_t(dib.height), 0xFFFF);
  EXPECT_EQ(SetReplicationArrays(h, &r.width, &r.height, &r.vertical, r.columns.data(), r.rows.data(), dib.Top(),
                                 dib.bytesPerRow, destY, dib.height, dib.width, dib.height),
            0);
  r.columns.resize(r.width);
  r.rows.resize(r.height);
  const int outRow = (3 * r.width + 3) & ~3;
  std::vector<uint8_t> out(size_t(outRow) * r.height + 1);
  EXPECT_EQ(DownSampleDIB(h, r.columns.data(), r.rows.data(), dib.Top(), out.data(), dib.bytesPerRow, outRow), 0);
  r.picture = ReadRows(out.data(), r.width, r.height, outRow);
  return r;
}

std::vector<int> Repeat(int factor, int n) { return std::vector<int>(size_t(n), factor); }
std::vector<uint16_t> Entries(int value, int n) { return std::vector<uint16_t>(size_t(n), uint16_t(value)); }

TEST(Replication, FourTimesEnlargedPictureReducesToItsOriginal) {
  const Rows small = RandomPicture(6, 5, 1);
  auto h = NewHandle();
  const Reduced r = Reduce(h.get(), Replicate(small, Repeat(4, 6), Repeat(4, 5)), 0);
  EXPECT_EQ(r.horizontal, 4);
  EXPECT_EQ(r.vertical, 4);
  EXPECT_EQ(r.columns, Entries(4, 6));
  EXPECT_EQ(r.picture, small);
}

TEST(Replication, MergedRunOfTwiceTheCountGivesTwoEntries) {
  Rows small = RandomPicture(6, 4, 2);
  for (auto& row : small) row[3] = row[2];  // neighbours of one colour in every row
  auto h = NewHandle();
  const Reduced r = Reduce(h.get(), Replicate(small, Repeat(4, 6), Repeat(4, 4)), 0);
  EXPECT_EQ(r.horizontal, 4);
  EXPECT_EQ(r.columns, Entries(4, 6));
  EXPECT_EQ(r.picture, small);
}

TEST(Replication, RunsOfThreeThreeFourHaveCountThreeAndPatternTwo) {
  const std::vector<int> factors = {3, 3, 4, 3, 3, 4, 3, 3, 4};  // 10/3
  const Rows small = RandomPicture(9, 9, 3);
  auto h = NewHandle();
  const Reduced r = Reduce(h.get(), Replicate(small, factors, factors), 0);
  EXPECT_EQ(r.horizontal, 3);
  EXPECT_EQ(r.pattern, 2);
  EXPECT_EQ(r.vertical, 3);
  EXPECT_EQ(std::vector<int>(r.columns.begin(), r.columns.end()), factors);
  EXPECT_EQ(r.picture, small);
}

// The run pattern is measured for counts of 3 to 8 only; past that the
// handle's pattern (0 when new) is answered.
TEST(Replication, TheRunPatternIsMeasuredUpToACountOfEight) {
  for (auto [c, pattern] : {std::pair{8, 2}, {9, 0}}) {
    const std::vector<int> factors = {c, c, c + 1, c, c, c + 1, c, c, c + 1};
    const Dib dib(Replicate(RandomPicture(9, 2, 8), factors, {1, 1}));
    auto h = NewHandle();
    uint16_t count = 0, got = 0;
    ASSERT_EQ(CheckPixelCounts(h.get(), &count, &got, dib.Top(), dib.bytesPerRow, dib.width, dib.height), 0);
    EXPECT_EQ(count, c);
    EXPECT_EQ(got, pattern) << c;
  }
}

TEST(Replication, PicturesWithoutReplicationGetACountAbove200) {
  // A flat picture, and a flat one crossed by a thin line: runs of 30, 2
  // and 32 give 2 changes, no more than 64 / 2 / 2.
  Rows flat(8, std::vector<Colour>(64, Colour{9, 9, 9}));
  Rows line = flat;
  for (auto& row : line) row[30] = row[31] = {200, 0, 0};
  for (const Rows* rows : {&flat, &line}) {
    const Dib dib(*rows);
    auto h = NewHandle();
    uint16_t count = 0, pattern = 0;
    ASSERT_EQ(CheckPixelCounts(h.get(), &count, &pattern, dib.Top(), dib.bytesPerRow, dib.width, dib.height), 0);
    EXPECT_GT(count, 200);
  }
  // Pictures without pixels answer the same, without dividing by zero.
  const uint8_t pixel[3] = {};
  for (auto [w, hgt] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    auto h = NewHandle();
    uint16_t count = 0, pattern = 0;
    ASSERT_EQ(CheckPixelCounts(h.get(), &count, &pattern, pixel, 15, w, hgt), 0);
    EXPECT_GT(count, 200) << w << " x " << hgt;
  }
}

TEST(Replication, TheLastRowIsASample) {
  // Flat but for the last row, of runs of 4: only a sample there counts 4.
  Rows rows(8, std::vector<Colour>(64, Colour{9, 9, 9}));
  for (int x = 0; x < 64; ++x) rows[7][size_t(x)] = (x / 4) % 2 ? Colour{200, 0, 0} : Colour{0, 0, 200};
  const Dib dib(rows);
  auto h = NewHandle();
  uint16_t count = 0, pattern = 0;
  ASSERT_EQ(CheckPixelCounts(h.get(), &count, &pattern, dib.Top(), dib.bytesPerRow, dib.width, dib.height), 0);
  EXPECT_EQ(count, 4);
}

TEST(Replication, BadArgumentsAreRefused) {
  const Dib dib(RandomPicture(4, 4, 4));
  auto h = NewHandle();
  uint16_t a = 0, b = 0, c = 0, cols[4], rows[4];
  EXPECT_EQ(CheckPixelCounts(nullptr, &a, &b, dib.Top(), dib.bytesPerRow, 4, 4), kRefinaBadArgument);
  EXPECT_EQ(CheckPixelCounts(h.get(), &a, &b, nullptr, dib.bytesPerRow, 4, 4), kRefinaBadArgument);
  EXPECT_EQ(CheckPixelCounts(h.get(), &a, &b, dib.Top(), 11, 4, 4), kRefinaBadSize);  // a row of 4 needs 12
  EXPECT_EQ(CheckPixelCounts(h.get(), &a, &b, dib.Top(), dib.bytesPerRow, -1, 4), kRefinaBadSize);
  EXPECT_EQ(CheckPixelCounts(h.get(), &a, &b, dib.Top(), dib.bytesPerRow, 4, 70000), kRefinaBadSize);
  EXPECT_EQ(SetReplicationArrays(h.get(), &a, &b, &c, nullptr, rows, dib.Top(), dib.bytesPerRow, 0, 4, 4, 4),
            kRefinaBadArgument);
  EXPECT_EQ(SetReplicationArrays(h.get(), &a, &b, &c, cols, rows, dib.Top(), 11, 0, 4, 4, 4), kRefinaBadSize);
  uint8_t out[48];
  EXPECT_EQ(DownSampleDIB(h.get(), cols, nullptr, dib.Top(), out, 12, 12), kRefinaBadArgument);
}

TEST(Replication, ArraysThatReachOutsideThePictureWriteNothing) {
  const Rows big = Replicate(RandomPicture(5, 5, 5), Repeat(4, 5), Repeat(4, 5));
  const Dib dib(big);
  auto h = NewHandle();
  uint16_t count, pattern, w, hgt, v;
  std::vector<uint16_t> cols(20), rows(20);
  ASSERT_EQ(CheckPixelCounts(h.get(), &count, &pattern, dib.Top(), dib.bytesPerRow, 20, 20), 0);
  ASSERT_EQ(SetReplicationArrays(h.get(), &w, &hgt, &v, cols.data(), rows.data(), dib.Top(), dib.bytesPerRow, 0, 20,
                                 20, 20),
            0);
  std::vector<uint8_t> out(16 * 5, 0x5A);
  for (auto [columnEntry, rowEntry] : {std::pair{17, 4}, std::pair{4, 17}}) {
    auto c = cols, r = rows;
    c[3] = uint16_t(columnEntry);
    r[2] = uint16_t(rowEntry);
    EXPECT_EQ(DownSampleDIB(h.get(), c.data(), r.data(), dib.Top(), out.data(), dib.bytesPerRow, 16), kRefinaBadSize);
    EXPECT_EQ(out, std::vector<uint8_t>(16 * 5, 0x5A));
  }
  EXPECT_EQ(DownSampleDIB(h.get(), cols.data(), rows.data(), dib.Top(), out.data(), 59, 16), kRefinaBadSize);
  EXPECT_EQ(DownSampleDIB(h.get(), cols.data(), rows.data(), dib.Top(), out.data(), dib.bytesPerRow, 14), kRefinaBadSize);
}

// A run still open at the foot of a piece: up to v + 1 rows it is carried
// whole; longer, it is split and only its last entry is carried.
TEST(Replication, TheLastRunIsCarriedWholeUpToOneRowPastTheCount) {
  const Rows small = RandomPicture(5, 3, 7);
  struct Case {
    int lastRun;
    uint16_t carried;
    std::vector<uint16_t> rows;
  } cases[] = {
      {5, 5, {0, 4, 4}},
      {6, 2, {0, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    auto h = NewHandle();
    const Reduced r = Reduce(h.get(), Replicate(small, Repeat(4, 5), {4, 4, c.lastRun}), 0);
    EXPECT_EQ(r.vertical, 4) << c.lastRun;
    EXPECT_EQ(r.rows, c.rows) << c.lastRun;
    EXPECT_EQ(h->carriedRows, c.carried) << c.lastRun;
  }
}

// A picture delivered in pieces, in the order given by `order` (indexes
// of the pieces from the top), reduces to the rows of the whole picture.
TEST(Replication, PiecesTopFirstAndBottomFirstReduceLikeTheWholePicture) {
  const Rows small = RandomPicture(5, 8, 6);
  const Rows big = Replicate(small, Repeat(4, 5), Repeat(4, 8));
  auto whole = NewHandle();
  ASSERT_EQ(Reduce(whole.get(), big, 0).picture, small);

  struct Case {
    std::vector<int> cuts;  // first rows of the pieces after the first
    bool bottomFirst;
  } cases[] = {
      {{13}, false}, {{14}, false}, {{16}, false}, {{19}, false}, {{9, 21}, false},
      {{13}, true},  {{16}, true},  {{9, 21}, true},
  };
  for (const Case& c : cases) {
    std::vector<int> starts = {0};
    starts.insert(starts.end(), c.cuts.begin(), c.cuts.end());
    std::vector<Rows> reduced(starts.size());
    auto h = NewHandle();
    for (size_t n = 0; n < starts.size(); ++n) {
      const size_t i = c.bottomFirst ? starts.size() - 1 - n : n;
      const int from = starts[i], to = i + 1 < starts.size() ? starts[i + 1] : int(big.size());
      const Rows piece(big.begin() + from, big.begin() + to);
      const Reduced r = Reduce(h.get(), piece, from);
      EXPECT_EQ(r.horizontal, 4);
      EXPECT_EQ(r.vertical, 4);
      reduced[i] = r.picture;
    }
    Rows joined;
    for (const Rows& r : reduced) joined.insert(joined.end(), r.begin(), r.end());
    EXPECT_EQ(joined, small) << (c.bottomFirst ? "bottom first, " : "top first, ") << "first cut " << c.cuts[0];
  }
}

TEST(PixelBorder, RepeatsTheEdgesTwoPixelsDeep) {
  const uint8_t one[3] = {1, 2, 3};
  std::vector<uint8_t> out(15 * 5);
  AddPixelBorder(nullptr, 1, 1, one, out.data(), 4, 15);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], one[i % 3]) << i;

  // Two rows of three pixels: memory row 0 is a, b, c and memory row 1 is
  // d, e, f; output memory rows keep that order.
  const Rows picture = {{{4, 4, 4}, {5, 5, 5}, {6, 6, 6}}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}};
  const Dib dib(picture);
  std::vector<uint8_t> bordered(24 * 6);
  AddPixelBorder(nullptr, 2, 3, dib.bits.data(), bordered.data(), dib.bytesPerRow, 24);
  const Rows got = ReadRows(bordered.data(), 7, 6, 24);
  const std::vector<Colour> low = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}};
  const std::vector<Colour> high = {{4, 4, 4}, {4, 4, 4}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {6, 6, 6}, {6, 6, 6}};
  EXPECT_EQ(got, (Rows{high, high, high, low, low, low}));
}

}  // namespace
