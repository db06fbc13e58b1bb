/*
 * Checks how CVPlaneSetDirty narrows a plane's span to its inked bytes and how CVPlaneMirror turns
 * a row and its span end for end. A Row owns the bytes and makes the THTPlane record that the
 * routines update in place. Besides tables of expected values there are two yardsticks:
 * DesignSetDirty, a model that notes when it reads outside the span, and ExpectSound, which looks
 * for the first and last inked byte itself. The model's result counts only where it kept inside
 * the span; ExpectSound also covers short spans where it did not.
 */
#include "engine/common/cv_plane.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A row in a heap block of exactly its width, so that AddressSanitizer
// reports any read on either side of it.
class Row {
 public:
  explicit Row(const std::vector<uint8_t>& bytes) : width_(bytes.size()), bytes_(new uint8_t[bytes.size()]) {
    for (size_t i = 0; i < width_; ++i) bytes_[i] = bytes[i];
  }
  THTPlane Plane(uint16_t start, uint16_t count) const {
    // The record borrows the row's bytes, so the Row must outlive it. Const or not, this hands out
    // a writable pointer, through which CVPlaneMirror changes the row.
    return THTPlane{bytes_.get(), static_cast<uint16_t>(width_), start, count, 1};
  }
  std::vector<uint8_t> Bytes() const { return {bytes_.get(), bytes_.get() + width_}; }
  uint8_t* data() { return bytes_.get(); }
  size_t width() const { return width_; }

 private:
  size_t width_;
  std::unique_ptr<uint8_t[]> bytes_;
};

// The narrowing exactly as the design states it, reading through a check
// that notes every byte outside the span.
struct DesignResult {
  bool insideSpan = true;
  uint16_t start = 0, count = 0;
};

DesignResult DesignSetDirty(const std::vector<uint8_t>& row, uint16_t start, uint16_t count) {
  DesignResult r{true, start, count};
  if (count == 0) return r;
  // 64 bits keep start + count from wrapping and let an index fall below 0 without becoming a
  // large number.
  const int64_t s0 = start, e0 = int64_t{start} + count;
  // Bytes outside the row read as 0, so the model runs on to a result and merely notes that it
  // left the span.
  auto byte = [&](int64_t i) -> uint8_t {
    if (i < s0 || i >= e0) r.insideSpan = false;
    return i >= 0 && i < int64_t(row.size()) ? row[i] : 0;
  };
  auto zeroWord = [&](int64_t i) { return (byte(i) | byte(i + 1) | byte(i + 2) | byte(i + 3)) == 0; };
  int64_t s = s0;
  for (int n = count / 4; n > 0 && zeroWord(s); --n) s += 4;
  // Reached only by a blank span whose length is a multiple of 4; 1 to 3 bytes left over keep s
  // short of e0.
  if (s == e0) {
    r.start = r.count = 0;
    return r;
  }
  int64_t end = e0;
  for (int n = count / 4; n > 0 && zeroWord(end - 4); --n) end -= 4;
  // Ink in the last word stops this within 3 steps. A blank span has nothing to stop it: for bytes
  // 2 to 7 the words leave end at 4, and the third step reads byte 1, outside the span.
  for (int k = 0; k < 4 && byte(end - 1) == 0; ++k) --end;
  // With ink in byte 13 of the span 10 to 29, s stays 10 and becomes 8, and end comes down to 14,
  // which gives start 8 and count 6.
  s &= ~int64_t{7};
  r.start = static_cast<uint16_t>(s);
  r.count = static_cast<uint16_t>(end - s);
  return r;
}

// What any sound narrowing must give: no span without ink; else a span
// from a multiple of 8 at or below the first inked byte (and not below the
// old start's multiple of 8) to one past the last inked byte.
void ExpectSound(const std::vector<uint8_t>& row, uint16_t start, uint16_t count, const THTPlane& got,
                 const std::string& where) {
  int64_t first = -1, last = -1;
  for (int64_t i = start; i < int64_t{start} + count; ++i)
    if (row[i]) {
      if (first < 0) first = i;
      last = i;
    }
  if (first < 0) {
    EXPECT_EQ(got.dirtyStart, 0) << where;
    EXPECT_EQ(got.dirtyCount, 0) << where;
    return;
  }
  EXPECT_EQ(got.dirtyStart % 8, 0) << where;
  // The start may lie below the first ink, as it is rounded down, while the end checked below must
  // be exact.
  EXPECT_LE(got.dirtyStart, first) << where;
  EXPECT_GE(got.dirtyStart, start & ~7) << where;
  EXPECT_EQ(got.dirtyStart + got.dirtyCount, last + 1) << where;
}

enum class Op { SetDirty, Mirror };

struct PlaneCase {
  const char* name;
  Op op;
  std::vector<uint8_t> row;
  uint16_t start, count;
  uint16_t wantStart, wantCount;
  std::vector<uint8_t> wantRow;  // empty: the row is unchanged
};

std::vector<uint8_t> WithInk(size_t width, std::vector<std::pair<size_t, uint8_t>> ink) {
  std::vector<uint8_t> row(width, 0);
  for (auto [at, v] : ink) row[at] = v;
  return row;
}

TEST(CVPlaneTest, NarrowsAndMirrorsAsDesigned) {
  // In the 5-byte mirror case the span 1+2 moves to 5 - 2 - 1 = 2, and 12 34 becomes 2C 48. Byte 0
  // lies outside the span and still lands in byte 4 as 80, since the whole row is turned. In the
  // last case the count of 5 is cut to the 2 bytes left in the row.
  const PlaneCase cases[] = {
      {"zero span becomes blank", Op::SetDirty, WithInk(32, {{2, 9}, {30, 9}}), 4, 24, 0, 0, {}},
      {"ink in byte 13 of 10..29", Op::SetDirty, WithInk(32, {{13, 0x40}}), 10, 20, 8, 6, {}},
      {"empty span left alone", Op::SetDirty, WithInk(16, {{3, 1}}), 5, 0, 5, 0, {}},
      {"whole row inked at both ends", Op::SetDirty, WithInk(16, {{0, 1}, {15, 1}}), 0, 16, 0, 16, {}},
      {"ink only past the whole words", Op::SetDirty, WithInk(16, {{9, 1}}), 0, 10, 8, 2, {}},
      {"zero span of 6 bytes becomes blank", Op::SetDirty, WithInk(16, {{1, 1}}), 2, 6, 0, 0, {}},
      {"zero span of 3 bytes becomes blank", Op::SetDirty, WithInk(8, {}), 0, 3, 0, 0, {}},
      {"5-byte row, span 1+2", Op::Mirror, {0x01, 0x12, 0x34, 0x00, 0x00}, 1, 2, 2, 2,
       {0x00, 0x00, 0x2C, 0x48, 0x80}},
      {"4-byte row, whole span", Op::Mirror, {0x80, 0x03, 0xC0, 0x01}, 0, 4, 0, 4, {0x80, 0x03, 0xC0, 0x01}},
      {"empty span: row untouched", Op::Mirror, {0x01, 0x02, 0x03}, 1, 0, 1, 0, {}},
      {"span past the row is cut at its end", Op::Mirror, {0x01, 0x00, 0x00, 0x02}, 2, 5, 0, 2,
       {0x40, 0x00, 0x00, 0x80}},
  };
  for (const auto& c : cases) {
    Row row(c.row);
    THTPlane plane = row.Plane(c.start, c.count);
    int32_t st = c.op == Op::SetDirty ? CVPlaneSetDirty(&plane) : CVPlaneMirror(&plane);
    EXPECT_EQ(st, 0) << c.name;
    EXPECT_EQ(plane.dirtyStart, c.wantStart) << c.name;
    EXPECT_EQ(plane.dirtyCount, c.wantCount) << c.name;
    // An empty wantRow stands for the row as it was given.
    EXPECT_EQ(row.Bytes(), c.wantRow.empty() ? c.row : c.wantRow) << c.name;
    EXPECT_EQ(plane.row, row.data()) << c.name;
    EXPECT_EQ(plane.width, c.row.size()) << c.name;
  }
}

// Short spans at the very start and end of a row: the design reads outside
// the span there; the routine must not (AddressSanitizer watches the row's
// edges) and must give the sound result.
TEST(CVPlaneTest, ShortSpansAtRowEdgesStayInsideTheRow) {
  constexpr size_t kWidth = 24;
  // Up to 7 bytes hold at most one whole word, so the leftover bytes decide much of the result.
  for (uint16_t count = 1; count <= 7; ++count) {
    // The second start puts the end of the span on the end of the row: 21 for a count of 3.
    for (uint16_t start : {uint16_t{0}, static_cast<uint16_t>(kWidth - count)}) {
      // No ink, one inked byte at each place of the span, ink throughout.
      std::vector<std::vector<uint8_t>> inks(1, std::vector<uint8_t>(kWidth, 0));
      for (uint16_t k = 0; k < count; ++k) inks.push_back(WithInk(kWidth, {{start + k, 0x81}}));
      inks.push_back(std::vector<uint8_t>(kWidth, 0xFF));
      for (const auto& bytes : inks) {
        Row row(bytes);
        THTPlane plane = row.Plane(start, count);
        ASSERT_EQ(CVPlaneSetDirty(&plane), 0);
        std::string where = "count " + std::to_string(count) + " at " + std::to_string(start);
        ExpectSound(bytes, start, count, plane, where);
        DesignResult design = DesignSetDirty(bytes, start, count);
        // Where the model read outside the span its result may rest on foreign bytes, so
        // ExpectSound alone judges.
        if (design.insideSpan) {
          EXPECT_EQ(plane.dirtyStart, design.start) << where;
          EXPECT_EQ(plane.dirtyCount, design.count) << where;
        }
      }
    }
  }
}

// Wherever the design stays inside its span, the routine gives its result.
TEST(CVPlaneTest, MatchesTheDesignWhereverItStaysInsideTheSpan) {
  // A fixed seed gives the same rows on each run, so a failing trial number can be found again.
  std::mt19937 rng(1234);
  int compared = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const size_t width = 1 + rng() % 80;
    const uint16_t start = static_cast<uint16_t>(rng() % width);
    // Ranges from 0 to width - start, so the span does not leave the row.
    const uint16_t count = static_cast<uint16_t>(rng() % (width - start + 1));
    std::vector<uint8_t> bytes(width, 0);
    const unsigned inked = rng() % 4;  // sparse rows give long zero runs
    // The value is 1 to 255, so a chosen byte really has ink; two draws may hit the same byte.
    for (unsigned k = 0; k < inked; ++k) bytes[rng() % width] = static_cast<uint8_t>(1 + rng() % 255);
    Row row(bytes);
    THTPlane plane = row.Plane(start, count);
    ASSERT_EQ(CVPlaneSetDirty(&plane), 0);
    std::string where = "trial " + std::to_string(trial);
    // An empty span keeps its start, such as 5 with count 0, where ExpectSound would ask for 0 and
    // 0.
    if (count) ExpectSound(bytes, start, count, plane, where);
    DesignResult design = DesignSetDirty(bytes, start, count);
    if (design.insideSpan) {
      ++compared;
      ASSERT_EQ(plane.dirtyStart, design.start) << where;
      ASSERT_EQ(plane.dirtyCount, design.count) << where;
    }
  }
  // Guards against a test that passes because the model hardly ever stayed inside its span.
  EXPECT_GT(compared, 10000);
}

TEST(CVPlaneTest, MirroringTwiceRestoresRowAndSpan) {
  std::mt19937 rng(77);
  for (size_t width = 1; width <= 40; ++width) {
    std::vector<uint8_t> bytes(width);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    Row row(bytes);
    const uint16_t start = static_cast<uint16_t>(rng() % width);
    // At least 1, because an empty span leaves the row unturned.
    const uint16_t count = static_cast<uint16_t>(1 + rng() % (width - start));
    THTPlane plane = row.Plane(start, count);
    ASSERT_EQ(CVPlaneMirror(&plane), 0);
    // In a row of 10 bytes the span 1+3 moves to 10 - 3 - 1 = 6.
    EXPECT_EQ(plane.dirtyStart, width - count - start);
    // Bit b of byte i lands as bit 7 - b of byte width - 1 - i.
    for (size_t i = 0; i < width; ++i)
      for (int b = 0; b < 8; ++b)
        ASSERT_EQ((bytes[i] >> b) & 1, (row.data()[width - 1 - i] >> (7 - b)) & 1) << width << " " << i;
    ASSERT_EQ(CVPlaneMirror(&plane), 0);
    EXPECT_EQ(row.Bytes(), bytes);
    EXPECT_EQ(plane.dirtyStart, start);
    EXPECT_EQ(plane.dirtyCount, count);
  }
}

TEST(CVPlaneTest, MirrorRasterTurnsEveryPlane) {
  Row a({0x01, 0x00, 0x00});
  Row b({0x00, 0x00, 0x00, 0x03});
  // The planes differ in width, so each start must come from its own: 3 - 1 - 0 = 2 and 4 - 1 - 3
  // = 0.
  THTPlane planes[] = {a.Plane(0, 1), b.Plane(3, 1)};
  THTRaster raster{nullptr, planes, 2, 0, 0, 600};
  EXPECT_EQ(CVMirrorRaster(&raster), 0);
  EXPECT_EQ(a.Bytes(), (std::vector<uint8_t>{0x00, 0x00, 0x80}));
  EXPECT_EQ(planes[0].dirtyStart, 2);
  EXPECT_EQ(b.Bytes(), (std::vector<uint8_t>{0xC0, 0x00, 0x00, 0x00}));
  EXPECT_EQ(planes[1].dirtyStart, 0);

  THTRaster none{nullptr, nullptr, 0, 0, 0, 0};
  // A raster without planes is a success with nothing to do; a missing raster is an error.
  EXPECT_EQ(CVMirrorRaster(&none), 0);
  EXPECT_EQ(CVMirrorRaster(nullptr), -4);
}

TEST(CVPlaneTest, RefusesMissingRecords) {
  EXPECT_EQ(CVPlaneSetDirty(nullptr), -4);
  EXPECT_EQ(CVPlaneMirror(nullptr), -4);
  // The span is not empty, so a routine that went on would read through the null row.
  THTPlane noRow{nullptr, 8, 0, 4, 1};
  EXPECT_EQ(CVPlaneSetDirty(&noRow), -4);
  EXPECT_EQ(CVPlaneMirror(&noRow), -4);
  int x = 0;
  EXPECT_EQ(PassPointer(&x), &x);
}

}  // namespace
