/*
 * Checks how a BITMAP_OBJ is built, how its row cursor moves and who frees its memory. A bitmap
 * made here takes its header from a CSMemCollection, passed directly or reached through a
 * DeviceContext, and the pool's InUse and BytesLeft show whether the header came back. The
 * attached form works on a header and bits of the caller's instead. The cursor is moved with
 * SetRow and NextRow and read through GetRow, GetPrevRow and GetNextRow, which answer null where
 * there is no such row or plane.
 */
#include "engine/common/bitmap_obj.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// The engine's job record stands here as just its bitmap pool: all the
// bitmap asks of a context.
struct DeviceContext {
  CSMemCollection pool;
};
CSMemCollection* DCBitmapPool(DeviceContext* dc) { return &dc->pool; }

namespace {

struct Shape {
  uint16_t width, height;
  uint8_t planes, bits;
  uint16_t widthBytes;
};

TEST(BitmapObjTest, HeaderDescribesTheFlatBlock) {
  // The last number is the row size in bytes, padded to a multiple of 4: 33 pixels of 1 bit need 5
  // bytes and take 8. 16383 pixels of 32 bits take 65532, the largest multiple of 4 that 16 bits
  // hold.
  const Shape shapes[] = {
      {1, 1, 1, 1, 4},       {32, 2, 1, 1, 4},     {33, 2, 1, 1, 8},     {5, 4, 3, 8, 8},
      {100, 3, 3, 8, 100},   {16383, 1, 1, 32, 65532},
  };
  for (const auto& s : shapes) {
    DeviceContext dc;
    // No test expects -99, so a constructor that leaves the status unwritten is noticed.
    int32_t st = -99;
    // The 0 after the bit depth is the reserved argument, 0x5A the fill byte, and the final 1
    // makes the bitmap the owner of its memory.
    BITMAP_OBJ bmp(&dc, s.width, s.height, s.planes, s.bits, 0, &st, 0x5A, 1);
    ASSERT_EQ(st, 0) << s.width;
    const DEVBITMAP* h = bmp.header;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, 0);
    EXPECT_EQ(h->width, s.width);
    EXPECT_EQ(h->height, s.height);
    EXPECT_EQ(h->widthBytes, s.widthBytes) << s.width << " x " << int{s.bits};
    EXPECT_EQ(h->planes, s.planes);
    EXPECT_EQ(h->bitsPixel, s.bits);
    EXPECT_EQ(h->planeSize, uint32_t{s.widthBytes} * s.height);
    EXPECT_EQ(h->device, &dc);
    EXPECT_EQ(h->segmentIndex, 0);
    EXPECT_EQ(h->rowsPerSegment, s.height);
    // The OR is 0 only if the three fields are all 0.
    EXPECT_EQ(h->segmentFill | h->currentRow | h->reserved, 0);
    EXPECT_EQ(bmp.segmented, 0u);
    EXPECT_EQ(dc.pool.InUse(), 1);  // the header came from the context's pool
    // Every byte of every plane holds the fill byte; the cursor is on row 0.
    std::vector<uint8_t> want(size_t{h->planeSize} * h->planes, 0x5A);
    EXPECT_EQ(std::vector<uint8_t>(h->bits, h->bits + want.size()), want);
    EXPECT_EQ(bmp.GetRow(0), h->bits);
    EXPECT_EQ(bmp.FillBits(0xFF), 0);
    // An answer of 0 stands for a match here: the block was just filled with 0xFF.
    EXPECT_EQ(CSIsAllFFs(h->bits, h->planeSize * h->planes), 0);
  }
}

class BitmapCursorTest : public ::testing::Test {
 protected:
  // 4 rows of 3 planes, 8 bits, 5 pixels (8 bytes a plane row); every byte
  // of row r, plane p holds r * 16 + p.
  void SetUp() override {
    int32_t st = -99;
    bmp_ = std::make_unique<BITMAP_OBJ>(&pool_, nullptr, 5, 4, 3, 8, 0, &st, 0, 1);
    ASSERT_EQ(st, 0);
    // Filling goes through the cursor and leaves it on row 3, so a test has to set its own
    // starting row.
    for (uint32_t r = 0; r < 4; ++r) {
      ASSERT_EQ(bmp_->SetRow(r), 0);
      for (uint32_t p = 0; p < 3; ++p)
        for (int x = 0; x < 8; ++x) bmp_->GetRow(p)[x] = static_cast<uint8_t>(r * 16 + p);
    }
  }
  // Byte 7 is the last of the plane row, behind the 5 pixels, so a row size that left out the
  // padding would show. Real tags are 0 or more, which leaves -1 free for a null row.
  static int Tag(const uint8_t* plane) { return plane ? plane[7] : -1; }
  // The rows the cursor shows through plane 2, as tags: previous, current,
  // next (-1 for none), and the index.
  std::vector<int> Cursor() const {
    return {Tag(bmp_->GetPrevRow(2)), Tag(bmp_->GetRow(2)), Tag(bmp_->GetNextRow(2)), bmp_->rowIndex};
  }

  CSMemCollection pool_;
  std::unique_ptr<BITMAP_OBJ> bmp_;
};

TEST_F(BitmapCursorTest, WalksTheBandForwardAndBackward) {
  ASSERT_EQ(bmp_->SetRow(0), 0);
  EXPECT_EQ(Cursor(), (std::vector<int>{-1, 0x02, 0x12, 0}));
  EXPECT_EQ(bmp_->prevRow, nullptr);
  for (int r = 1; r < 4; ++r) {
    ASSERT_EQ(bmp_->NextRow(), 0);
    // On row 1 this is 2, 18, 34 and index 1.
    EXPECT_EQ(Cursor(), (std::vector<int>{(r - 1) * 16 + 2, r * 16 + 2, r < 3 ? (r + 1) * 16 + 2 : -1, r}));
  }
  EXPECT_EQ(bmp_->nextRow, nullptr);
  // Past the last row the cursor is cleared, and stays so.
  for (int i = 0; i < 2; ++i) {
    // The second round calls NextRow on a cursor that is already cleared.
    EXPECT_EQ(bmp_->NextRow(), BITMAP_OBJ::kPastLastRow);
    EXPECT_EQ(bmp_->prevRow, nullptr);
    EXPECT_EQ(bmp_->currentRow, nullptr);
    EXPECT_EQ(bmp_->nextRow, nullptr);
    // An index of 0 can thus mean row 0 or a cleared cursor; currentRow tells the two apart.
    EXPECT_EQ(bmp_->rowIndex, 0);
    EXPECT_EQ(bmp_->GetRow(0), nullptr);
  }
  for (int r = 3; r >= 0; --r) {
    // SetRow also brings back a cursor that running off the end has cleared.
    ASSERT_EQ(bmp_->SetRow(r), 0);
    EXPECT_EQ(Cursor(), (std::vector<int>{r > 0 ? (r - 1) * 16 + 2 : -1, r * 16 + 2, r < 3 ? (r + 1) * 16 + 2 : -1, r}));
    // Planes of a row follow each other, rows follow each other.
    EXPECT_EQ(bmp_->GetRow(1), bmp_->GetRow(0) + 8);
    // 3 planes of 8 bytes make 24 bytes a row, so row 3 starts at byte 72.
    EXPECT_EQ(bmp_->GetRow(0), bmp_->header->bits + r * 24);
  }
  EXPECT_EQ(bmp_->SetRow(4), BITMAP_OBJ::kPastLastRow);
  EXPECT_EQ(bmp_->currentRow, nullptr);
  EXPECT_EQ(bmp_->SetRow(70000), BITMAP_OBJ::kPastLastRow);  // not taken modulo 65536
  EXPECT_EQ(bmp_->SetRow(1), 0);
  EXPECT_EQ(bmp_->GetRow(3), nullptr);  // no fourth plane
  EXPECT_EQ(bmp_->GetNextRow(3), nullptr);
}

TEST(BitmapObjTest, SingleRowHasNoNeighbours) {
  CSMemCollection pool;
  int32_t st = -99;
  BITMAP_OBJ bmp(&pool, nullptr, 8, 1, 1, 1, 0, &st, 0, 1);
  ASSERT_EQ(st, 0);
  EXPECT_NE(bmp.GetRow(0), nullptr);
  EXPECT_EQ(bmp.GetPrevRow(0), nullptr);
  EXPECT_EQ(bmp.GetNextRow(0), nullptr);
  EXPECT_EQ(bmp.NextRow(), BITMAP_OBJ::kPastLastRow);
}

TEST(BitmapObjTest, RefusedOrFailedConstructionLeavesNothingBehind) {
  struct Case {
    const char* name;
    int32_t budget;
    uint16_t width, height;
    uint8_t planes, bits;
    int32_t reserved;
    int32_t want;
  };
  // 65535 pixels of 8 bits pad to 65536 bytes, one more than a 16-bit row size holds. In the last
  // case the row of 65532 bytes is fine and one plane, 4,294,639,620 bytes, still fits 32 bits,
  // but two planes do not.
  const Case cases[] = {
      {"reserved argument set", CSMemCollection::kNoBudget, 8, 8, 1, 1, 1, -5},
      {"plane row of 65,536 bytes", CSMemCollection::kNoBudget, 65535, 1, 1, 8, 0, -14},
      {"plane row of 2 MB", CSMemCollection::kNoBudget, 65535, 1, 1, 255, 0, -14},
      {"spent pool", 8, 8, 8, 1, 1, 0, -3},
      {"pixels beyond 4 GB", CSMemCollection::kNoBudget, 16383, 65535, 2, 32, 0, -3},
  };
  for (const auto& c : cases) {
    CSMemCollection pool(c.budget);
    const int32_t before = pool.BytesLeft();
    {
      int32_t st = -99;
      BITMAP_OBJ bmp(&pool, nullptr, c.width, c.height, c.planes, c.bits, c.reserved, &st, 0, 1);
      EXPECT_EQ(st, c.want) << c.name;
      EXPECT_EQ(bmp.header, nullptr) << c.name;
      EXPECT_EQ(bmp.currentRow, nullptr) << c.name;
      EXPECT_EQ(bmp.pixels, nullptr) << c.name;
      EXPECT_EQ(bmp.GetRow(0), nullptr) << c.name;
      // Without a header the answer is -4 and not kPastLastRow, so a bitmap that was refused
      // differs from one that ran out of rows.
      EXPECT_EQ(bmp.SetRow(0), -4) << c.name;
      EXPECT_EQ(bmp.NextRow(), -4) << c.name;
      EXPECT_EQ(bmp.FillBits(0), -4) << c.name;
      EXPECT_EQ(pool.InUse(), 0) << c.name;  // a header taken is given back
    }
    // The bitmap has been destroyed by now, so this also catches a destructor that gives back too
    // much or too little.
    EXPECT_EQ(pool.BytesLeft(), before) << c.name;
  }
  // Without a pool there is no header to be had.
  int32_t st = -99;
  BITMAP_OBJ none(static_cast<CSMemCollection*>(nullptr), nullptr, 8, 8, 1, 1, 0, &st, 0, 1);
  EXPECT_EQ(st, -4);
}

TEST(BitmapObjTest, OwnerFreesPixelsAndHeaderOthersLeaveThem) {
  CSMemCollection pool(4096);
  const int32_t before = pool.BytesLeft();
  CSMemObject pixels = nullptr;
  {
    int32_t st = -99;
    BITMAP_OBJ owned(&pool, nullptr, 64, 16, 1, 1, 0, &st, 0, 1);
    ASSERT_EQ(st, 0);
    // The handle is copied out so that it can be tested once the bitmap is gone.
    pixels = owned.pixels;
    EXPECT_LT(pool.BytesLeft(), before);
  }
  EXPECT_EQ(CSValidMemory(pixels), 0);
  EXPECT_EQ(pool.InUse(), 0);
  EXPECT_EQ(pool.BytesLeft(), before);

  DEVBITMAP* header = nullptr;
  {
    int32_t st = -99;
    // The final 0 makes this bitmap no owner: its destructor must leave both pixels and header.
    BITMAP_OBJ borrowed(&pool, nullptr, 64, 16, 1, 1, 0, &st, 0xFF, 0);
    ASSERT_EQ(st, 0);
    pixels = borrowed.pixels;
    header = borrowed.header;
  }
  ASSERT_NE(CSValidMemory(pixels), 0);
  EXPECT_EQ(pool.InUse(), 1);
  EXPECT_EQ(header->bits[0], 0xFF);  // still there for whoever owns it
  // The pixels are still locked from the bitmap's use, so the lock is released before the handle
  // is disposed of.
  EXPECT_EQ(CSUnlockMemory(pixels), 0);
  EXPECT_EQ(CSDisposeMemory(pixels), 0);
}

TEST(BitmapObjTest, JobBitmapTakesItsHeaderFromTheContext) {
  DeviceContext dc;
  int32_t st = -99;
  {
    BITMAP_OBJ bmp(&dc, 16, 2, 1, 1, 0, &st, 0, 1);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(bmp.pool, &dc.pool);
    EXPECT_EQ(bmp.header->device, &dc);
    EXPECT_EQ(dc.pool.InUse(), 1);
  }
  // The header went back to the context's pool with the end of the block above.
  EXPECT_EQ(dc.pool.InUse(), 0);
  BITMAP_OBJ none(static_cast<DeviceContext*>(nullptr), 16, 2, 1, 1, 0, &st, 0, 1);
  EXPECT_EQ(st, -4);
}

}  // namespace

namespace {

TEST(BitmapObjTest, AttachedBitmapIsOneSegmentAndOwnsNothing) {
  // 4 bytes a plane row, 3 planes and 6 rows make 72 bytes, each holding its own index.
  std::vector<uint8_t> bits(4 * 3 * 6, 0);
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i);
  DEVBITMAP h{};
  h.width = 4;
  h.height = 6;
  h.widthBytes = 4;
  h.planes = 3;
  h.bitsPixel = 8;
  h.bits = bits.data();
  h.rowsPerSegment = 2;  // a segmented bitmap's header
  h.segmentFill = 7;
  h.currentRow = 5;
  {
    int32_t st = -99;
    BITMAP_OBJ b(&h, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(b.header, &h);
    // Attaching rewrites the caller's header: the 2 rows per segment become the full height of 6,
    // and the fill and current row go to 0.
    EXPECT_EQ(h.rowsPerSegment, 6);
    EXPECT_EQ(h.segmentFill, 0);
    EXPECT_EQ(h.currentRow, 0);
    EXPECT_EQ(b.segmented, 0u);
    EXPECT_EQ(b.owner, 0u);
    EXPECT_EQ(b.GetRow(0), bits.data());
    ASSERT_EQ(b.SetRow(2), 0);
    // Row 2 comes after 6 plane rows, and plane 1 is one further: 7 * 4 = byte 28.
    EXPECT_EQ(b.GetRow(1), bits.data() + (2 * 3 + 1) * 4);
  }
  EXPECT_EQ(bits[5], 5);  // the caller's bits outlive the object

  h.rowsPerSegment = 0;
  int32_t st = -99;
  BITMAP_OBJ unsegmented(&h, &st);
  // A 0 stays 0 and is not raised to the height.
  EXPECT_EQ(h.rowsPerSegment, 0);
  BITMAP_OBJ none(static_cast<DEVBITMAP*>(nullptr), &st);
  EXPECT_EQ(st, -4);
  EXPECT_EQ(none.header, nullptr);
  EXPECT_EQ(none.GetRow(0), nullptr);
}

}  // namespace
