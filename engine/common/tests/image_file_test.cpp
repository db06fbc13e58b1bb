/*
 * Tests the image file code from the layout arithmetic up to reading and writing whole files.
 * Images are created in memory or, with a window of some groups, in a temporary file; they are
 * filled with a pattern computed from each byte's position, written, reopened and compared. The
 * same helpers walk windowed and fully loaded images, so both ways of access must give the same
 * rows. Further tests feed in damaged, truncated and hand-made files, and make writes fail part
 * way, to check that a refusal leaves no image and no stray file.
 */
#include "engine/common/image_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/common/tests/image_test_support.h"

namespace {

namespace fs = std::filesystem;
using image_test::ImageDirTest;
using image_test::ReadBytes;
using image_test::WriteBytes;

// The default extra value of 100 is also what Create gives the planes it makes itself, so the
// type-default test can compare against this helper directly.
IPPPLANEINFO Plane(uint32_t levels, uint32_t x, uint32_t y, uint32_t kind, uint32_t extra = 100) {
  return IPPPLANEINFO{levels, x, y, kind, extra};
}

bool SamePlane(const IPPPLANEINFO& a, const IPPPLANEINFO& b) {
  return a.levels == b.levels && a.xRes == b.xRes && a.yRes == b.yRes && a.colorKind == b.colorKind &&
         a.extra == b.extra;
}

// Every stored row of the image, group by group, in layout order. The
// planes of an interleaved image share one row: it is visited once.
void ForEachRow(ImageDescriptor* img, const std::function<void(uint32_t g, uint32_t p, uint32_t r, uint32_t k,
                                                               uint8_t* row, uint32_t size)>& f) {
  const IppLayout& l = img->layout();
  uint32_t planes = img->header().rowLayout == kIppInterleavedRows ? 1 : img->header().planeCount;
  for (uint32_t g = 0; g < l.groupCount; ++g)
    for (uint32_t p = 0; p < planes; ++p)
      for (uint32_t r = 0; r < l.planes[p].rowsPerGroup; ++r)
        for (uint32_t k = 0; k < l.planes[p].bitRows; ++k) {
          // The row is handed to f before the next one is asked for, because in a windowed image a
          // later request may replace the group this pointer lies in.
          uint8_t* row = ImgRowWindow(img, g, p, r, k);
          ASSERT_NE(row, nullptr) << "group " << g << " plane " << p << " row " << r << " bit " << k;
          f(g, p, r, k, row, l.planes[p].rowSize);
        }
}

uint8_t Pattern(uint32_t g, uint32_t p, uint32_t r, uint32_t k, uint32_t i) {
  // Each index has its own odd factor, so swapped rows, planes or bits show up. The product g *
  // 131 alone would repeat after 256 groups in a byte; g >> 2 adds 64 over that distance and keeps
  // them apart. The + 1 makes the very first byte 1 rather than 0, so unwritten zeros do not pass
  // there.
  return static_cast<uint8_t>(g * 131 + p * 31 + r * 17 + k * 7 + i * 3 + 1 + (g >> 2));
}

void Fill(ImageDescriptor* img) {
  ForEachRow(img, [](uint32_t g, uint32_t p, uint32_t r, uint32_t k, uint8_t* row, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) row[i] = Pattern(g, p, r, k, i);
  });
}

void ExpectPattern(ImageDescriptor* img) {
  ForEachRow(img, [](uint32_t g, uint32_t p, uint32_t r, uint32_t k, uint8_t* row, uint32_t size) {
    // A mismatch ends the check of its own row, since the assertion returns from the lambda; the
    // walk then goes on with the next row.
    for (uint32_t i = 0; i < size; ++i)
      ASSERT_EQ(row[i], Pattern(g, p, r, k, i)) << "group " << g << " plane " << p << " row " << r << " bit " << k
                                                << " byte " << i;
  });
}

// Offsets and sizes stored in the header are left out here; the round-trip test covers them by
// comparing the files' bytes.
void ExpectSameDescription(const ImageDescriptor& a, const ImageDescriptor& b) {
  const IPPFILEHEADER& x = a.header();
  const IPPFILEHEADER& y = b.header();
  EXPECT_EQ(x.mark, y.mark);
  EXPECT_EQ(x.width, y.width);
  EXPECT_EQ(x.height, y.height);
  EXPECT_EQ(x.imageType, y.imageType);
  EXPECT_EQ(x.planeCount, y.planeCount);
  EXPECT_EQ(x.rowLayout, y.rowLayout);
  // Must stop on unequal counts, as the loop below indexes both lists.
  ASSERT_EQ(a.planes().size(), b.planes().size());
  for (size_t i = 0; i < a.planes().size(); ++i) EXPECT_TRUE(SamePlane(a.planes()[i], b.planes()[i])) << i;
  EXPECT_EQ(a.block(), b.block());
  EXPECT_EQ(a.table(), b.table());
}

TEST(ImageLayout, DerivesGroupsRowsAndInterleavedMasks) {
  IPPFILEHEADER h;
  h.width = 100;
  h.height = 9;
  h.rowLayout = kIppBitRows;
  h.planeCount = 3;
  IppLayout l;
  // A 1-bit plane at 600 dpi beside 300-dpi planes: groups of two rows.
  std::vector<IPPPLANEINFO> mixed = {Plane(2, 600, 600, kIppBlack), Plane(4, 300, 300, kIppCyan),
                                     Plane(2, 300, 300, kIppMagenta)};
  // The finest plane sets the scale: 600 against 300 dpi gives 2 rows per group, and 9 rows hold 4
  // whole groups. A 300-dpi plane has 100 * 300 / 600 = 50 pixels a row, and 4 levels need 2 bits,
  // hence 2 bit rows.
  ASSERT_TRUE(ComputeIppLayout(h, mixed, &l));
  EXPECT_EQ(l.maxXRes, 600u);
  EXPECT_EQ(l.groupRows, 2u);
  EXPECT_EQ(l.groupCount, 4u);  // 9 rows: the odd last row is not a whole group
  EXPECT_EQ(l.planes[0].rowsPerGroup, 2u);
  EXPECT_EQ(l.planes[1].rowsPerGroup, 1u);
  EXPECT_EQ(l.planes[1].pixels, 50u);
  EXPECT_EQ(l.planes[1].bitRows, 2u);
  EXPECT_EQ(l.planes[0].rowSize, 16u);  // 13 bytes raised to a multiple of 4
  EXPECT_EQ(l.planes[1].rowSize, 8u);
  // The black plane has 2 rows of 16 bytes, cyan 2 bit rows of 8 and magenta one of 8, 56 in all.
  // Magenta therefore starts at 32 + 16 = 48.
  EXPECT_EQ(l.groupSize, 2 * 16u + 2 * 8u + 8u);
  EXPECT_EQ(l.planes[2].groupOffset, 48u);

  h.rowLayout = kIppPackedRows;
  ASSERT_TRUE(ComputeIppLayout(h, mixed, &l));
  EXPECT_EQ(l.planes[1].packedBits, 2u);
  EXPECT_EQ(l.planes[1].rowSize, 16u);  // 50 pixels x 2 bits = 13 bytes
  // The total is again 56: one packed cyan row of 16 bytes takes the place of two bit rows of 8.
  EXPECT_EQ(l.groupSize, 2 * 16u + 16u + 8u);

  // Interleaved 1-bit and 2-bit planes: 3 bits raised to 4, the last plane
  // lowest.
  h.rowLayout = kIppInterleavedRows;
  h.planeCount = 2;
  std::vector<IPPPLANEINFO> inter = {Plane(2, 300, 300, kIppBlack), Plane(4, 300, 300, kIppCyan)};
  ASSERT_TRUE(ComputeIppLayout(h, inter, &l));
  EXPECT_EQ(l.totalBits, 4u);
  // Cyan takes bits 0 and 1, black takes bit 2, and bit 3 is only filling. With equal resolutions
  // a group is one row, so all 9 rows count.
  EXPECT_EQ(l.planes[0].mask, 0x4u);
  EXPECT_EQ(l.planes[0].bitOffset, 2u);
  EXPECT_EQ(l.planes[1].mask, 0x3u);
  EXPECT_EQ(l.groupSize, 52u);  // 100 x 4 bits = 50 bytes, raised
  EXPECT_EQ(l.groupCount, 9u);

  // 31 bits and 1 bit fill a pixel exactly; one more is refused below.
  std::vector<IPPPLANEINFO> full = {Plane(1u << 31, 300, 300, kIppBlack), Plane(2, 300, 300, kIppCyan)};
  // A plane of 2^31 levels needs 31 bits and lies above the single cyan bit, which gives the masks
  // 0xFFFFFFFE and 1.
  ASSERT_TRUE(ComputeIppLayout(h, full, &l));
  EXPECT_EQ(l.totalBits, 32u);
  EXPECT_EQ(l.planes[0].mask, 0xFFFFFFFEu);
  EXPECT_EQ(l.planes[1].mask, 0x1u);
}

TEST(ImageLayout, RefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    uint32_t layout;
    uint32_t width;
    uint32_t height;
    std::vector<IPPPLANEINFO> planes;
  };
  // Where the reason is arithmetic: one row cannot fill a group of two, so there would be no
  // groups; 2^31 and 4 levels need 31 + 2 = 33 bits; 0xFFFFFFFF pixels of 32 bits make a row of
  // about 16 GiB. In the last case a single row still fits, at about 512 MiB, but the resolutions
  // 0xFFFFFFFF and 1 put 4294967295 such rows into one group.
  const Case cases[] = {
      {"layout 0", 0, 10, 10, {Plane(2, 300, 300, 4)}},
      {"layout 4", 4, 10, 10, {Plane(2, 300, 300, 4)}},
      {"no planes", 2, 10, 10, {}},
      {"zero width", 2, 0, 10, {Plane(2, 300, 300, 4)}},
      {"no whole group", 2, 10, 1, {Plane(2, 300, 600, 4), Plane(2, 300, 300, 5)}},
      {"zero resolution", 2, 10, 10, {Plane(2, 0, 300, 4)}},
      {"interleaved, unequal x", 3, 10, 10, {Plane(2, 300, 300, 4), Plane(2, 600, 300, 5)}},
      {"interleaved, unequal y", 3, 10, 10, {Plane(2, 300, 300, 4), Plane(2, 300, 600, 5)}},
      {"interleaved, 33 bits", 3, 10, 10, {Plane(1u << 31, 300, 300, 4), Plane(4, 300, 300, 5)}},
      {"row beyond 32 bits", 2, 0xFFFFFFFF, 10, {Plane(0xFFFFFFFF, 300, 300, 4)}},
      {"group beyond 32 bits", 1, 0xFFFFFFF0, 0xFFFFFFFF, {Plane(2, 300, 0xFFFFFFFF, 4), Plane(2, 300, 1, 5)}},
  };
  for (const Case& c : cases) {
    IPPFILEHEADER h;
    h.width = c.width;
    h.height = c.height;
    h.rowLayout = c.layout;
    // The count agrees with the list, so a refusal is not owed to a mismatch between the two.
    h.planeCount = static_cast<uint32_t>(c.planes.size());
    IppLayout l;
    EXPECT_FALSE(ComputeIppLayout(h, c.planes, &l)) << c.what;
  }
}

TEST(ImageLayout, RowPointerMapsRowsOfLowerResolutionPlanes) {
  ImageFileRef ref;
  std::vector<IPPPLANEINFO> planes = {Plane(2, 600, 600, kIppBlack), Plane(2, 300, 300, kIppCyan)};
  ASSERT_TRUE(ref.Create(16, 8, kIppPackedRows, 0, 2, planes, {}, 0, {}));
  ImageDescriptor* img = ref.get();
  // Image rows count at the finest resolution. Row 3 in groups of two is group 1, inner row 1; the
  // 300-dpi plane has one row there, which rows 2 and 3 share.
  EXPECT_EQ(ImgRowPointer(img, 3, 0, 0), ImgRowWindow(img, 1, 0, 1, 0));
  EXPECT_EQ(ImgRowPointer(img, 3, 1, 0), ImgRowWindow(img, 1, 1, 0, 0));
  EXPECT_EQ(ImgRowPointer(img, 2, 1, 0), ImgRowPointer(img, 3, 1, 0));
  // Eight rows make groups 0 to 3, so row 8 would fall into group 4.
  EXPECT_EQ(ImgRowPointer(img, 8, 0, 0), nullptr);    // past the last group
  EXPECT_EQ(ImgRowWindow(img, 0, 1, 1, 0), nullptr);  // the plane has one row per group
  EXPECT_EQ(ImgRowWindow(img, 0, 0, 0, 1), nullptr);  // packed rows have no bit rows
  EXPECT_EQ(ImgRowWindow(img, 0, 2, 0, 0), nullptr);  // no such plane
}

using ImageFileTest = ImageDirTest;

TEST_F(ImageFileTest, CreateGivesTypeDefaultsAndRefusesBadImages) {
  ImageFileRef ref;
  // With an empty plane list the type decides the planes, and the count of 99 is not used.
  ASSERT_TRUE(ref.Create(10, 4, kIppPackedRows, kIppTypeKcmy, 99, {}, {}, 0, {}));
  const ImageDescriptor& img = *ref.get();
  EXPECT_EQ(img.header().mark, kIppMark);
  EXPECT_EQ(img.header().planeCount, 4u);
  const uint32_t kinds[] = {kIppBlack, kIppCyan, kIppMagenta, kIppYellow};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(SamePlane(img.planes()[i], Plane(2, 300, 300, kinds[i]))) << i;
  EXPECT_FALSE(img.isFileOpen());
  EXPECT_TRUE(img.fileName().empty());

  // Each refusal leaves no image, not even the one held before.
  EXPECT_FALSE(ref.Create(10, 4, kIppPackedRows, 0, 2, {}, {}, 0, {}));  // other type, no planes
  EXPECT_FALSE(ref);
  std::vector<IPPPLANEINFO> two = {Plane(2, 300, 300, 4), Plane(2, 600, 300, 5)};
  EXPECT_FALSE(ref.Create(10, 4, kIppInterleavedRows, 0, 2, two, {}, 0, {}));
  EXPECT_FALSE(ref.Create(10, 4, kIppPackedRows, kIppTypeRgb, 3, two, {}, 0, {}));  // 2 planes given for 3
  EXPECT_FALSE(ref);
  EXPECT_EQ(TempEntries(), 0u);
}

// Every layout, in both byte orders: written, read back whole and through a
// window, and written again byte for byte.
TEST_F(ImageFileTest, EachLayoutRoundTripsInBothByteOrders) {
  struct Case {
    const char* what;
    uint32_t layout;
    uint32_t type;
    std::vector<IPPPLANEINFO> planes;
  };
  const Case cases[] = {
      {"bit rows", kIppBitRows, kIppTypeKcmy,
       {Plane(2, 600, 600, kIppBlack), Plane(4, 300, 300, kIppCyan, 7), Plane(3, 300, 300, kIppMagenta),
        Plane(2, 300, 300, kIppYellow)}},
      {"packed rows", kIppPackedRows, 0, {Plane(256, 300, 300, kIppIndex), Plane(16, 150, 150, kIppBlack)}},
      {"interleaved rows", kIppInterleavedRows, kIppTypeRgb,
       {Plane(256, 300, 300, kIppRed), Plane(256, 300, 300, kIppGreen), Plane(256, 300, 300, kIppBlue)}},
  };
  const std::vector<uint8_t> block = {1, 2, 3, 4, 5};
  const std::vector<uint32_t> table = {0x11223344, 0xAABBCCDD, 7};
  for (const Case& c : cases) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (big ? ", big-endian" : ", little-endian"));
      ImageFileRef made;
      ASSERT_TRUE(made.Create(37, 10, c.layout, c.type, static_cast<uint32_t>(c.planes.size()), c.planes, block,
                              0, table));
      made.get()->setBigEndian(big);
      Fill(made.get());
      ASSERT_TRUE(made.Write(Name("a.ipp")));

      std::vector<uint8_t> bytes = ReadBytes(Path("a.ipp"));
      // The header is a 2-byte mark and eleven 32-bit numbers, 2 + 44 = 46 bytes, so the fixed
      // positions read below exist.
      ASSERT_GE(bytes.size(), 46u);
      EXPECT_EQ(bytes[0], big ? 0xAB : 0xCD);
      EXPECT_EQ(bytes[1], big ? 0xCD : 0xAB);
      EXPECT_EQ(bytes[big ? 5 : 2], 37);  // the width, in the file's order
      EXPECT_EQ(bytes[big ? 21 : 18], 46);  // the header size

      // Window 0 loads the image whole and closes the file; window 2 keeps the file open and
      // fetches groups as they are asked for.
      for (int32_t window : {0, 2}) {
        SCOPED_TRACE("window " + std::to_string(window));
        ImageFileRef read;
        ASSERT_TRUE(read.Open(Name("a.ipp"), window));
        ExpectSameDescription(*made.get(), *read.get());
        EXPECT_EQ(read.get()->isFileOpen(), window != 0);
        ExpectPattern(read.get());
        // After the check the window stands at the end of the image, so equal bytes also show that
        // the writer goes back for the earlier groups.
        ASSERT_TRUE(read.Write(Name("b.ipp")));
        EXPECT_EQ(ReadBytes(Path("b.ipp")), bytes);
      }
    }
  }
}

// Written by hand, not by the writer, so that a reader and writer that
// agree on a wrong order would not pass.
TEST_F(ImageFileTest, ReadsAHandMadeBigEndianFileAndWritesItBackSo) {
  std::vector<uint8_t> f;
  auto u32 = [&f](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<uint8_t>(v >> s));
  };
  f = {0xAB, 0xCD};
  // In order: width, height, image type, plane count, header size, row layout, data offset, block
  // size and offset, table count and offset. The one plane takes 20 bytes after the 46 of the
  // header, so the table starts at 66, and its single 4-byte entry puts the rows at 70.
  for (uint32_t v : {10u, 3u, 1u, 1u, 46u, 2u, 70u, 0u, 0u, 1u, 66u}) u32(v);
  for (uint32_t v : {2u, 600u, 600u, 4u, 100u}) u32(v);
  u32(0x01020304);
  // Ten 1-bit pixels need 2 bytes, raised to 4 per row. The low bits of the first byte carry the
  // row number, F0, F1 and F2, so rows out of order are noticed.
  for (uint8_t r = 0; r < 3; ++r) f.insert(f.end(), {uint8_t(0xF0 | r), 0xC0, 0, 0});
  WriteBytes(Path("be.ipp"), f);

  ImageFileRef ref;
  ASSERT_TRUE(ref.Open(Name("be.ipp"), 0));
  ImageDescriptor* img = ref.get();
  EXPECT_TRUE(img->bigEndian());
  EXPECT_EQ(img->header().width, 10u);
  EXPECT_EQ(img->header().height, 3u);
  EXPECT_EQ(img->header().dataOffset, 70u);
  EXPECT_TRUE(SamePlane(img->planes()[0], Plane(2, 600, 600, kIppBlack)));
  EXPECT_EQ(img->table(), std::vector<uint32_t>{0x01020304});
  for (uint32_t r = 0; r < 3; ++r) {
    const uint8_t* row = ImgRowPointer(img, r, 0, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0], 0xF0 | r);
    EXPECT_EQ(row[1], 0xC0);
  }
  // The byte order is not set here: the image has to keep the one it was opened with, or the bytes
  // would differ.
  ASSERT_TRUE(ref.Write(Name("again.ipp")));
  EXPECT_EQ(ReadBytes(Path("again.ipp")), f);
}

TEST_F(ImageFileTest, WindowedImageLivesInAPrivateTemporaryFile) {
  ImageFileRef ref;
  // The window of 3 groups is what sends the image to a temporary file; the tests that pass 0 get
  // one held in memory.
  ASSERT_TRUE(ref.Create(100, 50, kIppPackedRows, kIppTypeBlack, 1, {}, {}, 3, {}));
  ImageDescriptor* img = ref.get();
  ASSERT_TRUE(img->isTempFile());
  EXPECT_EQ(img->windowGroups(), 3u);
  fs::path temp = img->fileName();
  EXPECT_EQ(temp.filename(), "~IPP0000.tmp");
  EXPECT_EQ(temp.parent_path().parent_path(), tmp_);
  struct stat st;
  ASSERT_EQ(::stat(temp.parent_path().c_str(), &st), 0);
  // Read, write and search for the owner alone, so other users cannot reach the image.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Filled front to back, checked back to front: every group leaves the
  // window and comes back through the file.
  Fill(img);
  // The test and decrement in one step visit rows 49 down to 0 without the unsigned counter
  // wrapping inside the loop. With one plane a group is one row, so the row number serves as the
  // group in Pattern.
  for (uint32_t row = 50; row-- > 0;) {
    const uint8_t* p = ImgRowPointer(img, row, 0, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p[5], Pattern(row, 0, 0, 0, 5)) << row;
  }
  ASSERT_TRUE(ref.Write(Name("w.ipp")));
  ImageFileRef read;
  ASSERT_TRUE(read.Open(Name("w.ipp"), 0));
  ExpectPattern(read.get());

  // Release must remove the folder made for the file as well as the file, or an entry would
  // remain.
  ref.Release();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(TempEntries(), 0u);
}

// A valid little file, then every truncation and every field that points
// past the end or outside what the format holds.
TEST_F(ImageFileTest, RefusesTruncatedAndOutOfRangeFiles) {
  ImageFileRef made;
  const std::vector<uint8_t> block = {9, 9, 9};
  const std::vector<uint32_t> table = {1, 2};
  ASSERT_TRUE(made.Create(20, 4, kIppPackedRows, kIppTypeRgb, 3, {}, block, 0, table));
  ASSERT_TRUE(made.Write(Name("ok.ipp")));
  const std::vector<uint8_t> good = ReadBytes(Path("ok.ipp"));

  ImageFileRef ref;
  // Runs from the empty file to one byte short, so even the loss of the last byte must be refused.
  for (size_t n = 0; n < good.size(); ++n) {
    WriteBytes(Path("cut.ipp"), std::vector<uint8_t>(good.begin(), good.begin() + n));
    EXPECT_FALSE(ref.Open(Name("cut.ipp"), 0)) << "cut to " << n;
    EXPECT_FALSE(ref);
  }

  struct Patch {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const uint32_t size = static_cast<uint32_t>(good.size());
  // Several values aim at 32-bit arithmetic. A data offset of 0xFFFFFFFF plus a length wraps to a
  // small number that looks in range, and 0x40000000 table entries of 4 bytes come to exactly
  // 2^32, which wraps to 0. Others miss narrowly: a table of two entries needs 8 bytes, but at
  // size - 4 only 4 are left, and a height of 5 asks for one row more than was written.
  const Patch patches[] = {
      {"height past the row data", 6, 5},
      {"header size past the end", 18, size},
      {"header size inside the header", 18, 10},
      {"plane count past the end", 14, 0x10000000},
      {"no planes", 14, 0},
      {"layout 0", 22, 0},
      {"data offset past the end", 26, size - 1},
      {"data offset wrapping", 26, 0xFFFFFFFF},
      {"block past the end", 30, size},
      {"block size wrapping", 30, 0xFFFFFFFF},
      {"block offset past the end", 34, size - 1},
      {"table count past the end", 38, 0x40000000},
      {"table offset past the end", 42, size - 4},
      {"plane with no horizontal resolution", 46 + 4, 0},
  };
  for (const Patch& p : patches) {
    // Starts from the good bytes each time, so a refusal comes from this patch alone.
    std::vector<uint8_t> bad = good;
    PutIpp32(bad.data() + p.offset, p.value, false);
    WriteBytes(Path("bad.ipp"), bad);
    EXPECT_FALSE(ref.Open(Name("bad.ipp"), 0)) << p.what;
  }
  std::vector<uint8_t> bad = good;
  bad[0] = 0x12;
  WriteBytes(Path("bad.ipp"), bad);
  EXPECT_FALSE(ref.Open(Name("bad.ipp"), 0)) << "mark";
  EXPECT_FALSE(ref.Open(Name("missing.ipp"), 0));
  EXPECT_FALSE(ref.Open(win::FromUtf8(tmp_.string()), 0)) << "a folder";
  // The untouched file still opens after all the refusals, so they came from the damage and not
  // from the folder or the reused reference.
  EXPECT_TRUE(ref.Open(Name("ok.ipp"), 0));
}

TEST_F(ImageFileTest, ShortReadOfAWindowIsReported) {
  ImageFileRef made;
  ASSERT_TRUE(made.Create(64, 8, kIppPackedRows, kIppTypeBlack, 1, {}, {}, 0, {}));
  Fill(made.get());
  ASSERT_TRUE(made.Write(Name("s.ipp")));
  ImageFileRef ref;
  ASSERT_TRUE(ref.Open(Name("s.ipp"), 1));
  // The file loses its last groups while the image is open.
  fs::resize_file(Path("s.ipp"), ref.get()->header().dataOffset + 3 * ref.get()->layout().groupSize);
  // Groups 0 to 2 are still in the file, so row 2 is the last one that can be read and row 5 is
  // gone.
  EXPECT_NE(ImgRowPointer(ref.get(), 2, 0, 0), nullptr);
  EXPECT_EQ(ImgRowPointer(ref.get(), 5, 0, 0), nullptr);
  // A failed read must not spoil the window: row 1 has to be fetched again with its own bytes.
  const uint8_t* again = ImgRowPointer(ref.get(), 1, 0, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[0], Pattern(1, 0, 0, 0, 0));
  // The copy needs all 8 groups, so it fails, and the target must not appear.
  EXPECT_FALSE(ref.Write(Name("copy.ipp")));
  EXPECT_FALSE(fs::exists(Path("copy.ipp")));
}

// A file-size limit makes the file system refuse part of a write, as a
// full disk would.
class ImageFileLimitTest : public ImageFileTest {
 protected:
  void SetUp() override {
    ImageFileTest::SetUp();
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error the code can report.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
    struct rlimit small = saved_;
    // Lowers the soft limit alone; the hard limit stays, so TearDown can raise it again without
    // special rights. It holds for the whole process, not just for the image files.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  // The limit is lifted before the signal handler is put back, so no write in between can meet the
  // limit with the signal active.
  void TearDown() override {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
    ImageFileTest::TearDown();
  }

 private:
  struct rlimit saved_ {};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(ImageFileLimitTest, ShortWriteIsReportedAndLeavesTheOldFile) {
  WriteBytes(Path("t.ipp"), {'o', 'l', 'd'});
  ImageFileRef ref;
  // Held in memory, the image is not touched by the limit. Its 100 rows of 100 bytes make 10000
  // bytes, so the write to disk is cut off at 4096.
  ASSERT_TRUE(ref.Create(800, 100, kIppPackedRows, kIppTypeBlack, 1, {}, {}, 0, {}));
  EXPECT_FALSE(ref.Write(Name("t.ipp")));
  EXPECT_EQ(ReadBytes(Path("t.ipp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(Path("t.ipp").parent_path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no half-written temporary beside it

  // A temporary file that cannot take the image refuses the image.
  EXPECT_FALSE(ref.Create(800, 100, kIppPackedRows, kIppTypeBlack, 1, {}, {}, 1, {}));
  EXPECT_FALSE(ref);
  EXPECT_EQ(TempEntries(), 0u);
  // Rows of 10 bytes raised to 12 make 120 bytes, well under the limit, so this temporary file
  // works and the next refusal is due to the missing folder.
  ASSERT_TRUE(ref.Create(80, 10, kIppPackedRows, kIppTypeBlack, 1, {}, {}, 1, {}));
  EXPECT_FALSE(ref.Write(Name("missing-folder/x.ipp")));
}

}  // namespace
