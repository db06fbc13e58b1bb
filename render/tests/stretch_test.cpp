// RBStretchDIBits: stretched pieces, the reduction path, RLE images and the
// synthesis decision.
#include <gtest/gtest.h>

#include <cstring>

#include "render/page_recorder.h"
#include "render/rl_bytes.h"
#include "render/rle_reader.h"
#include "render/scale_map.h"
#include "render/rl_renderer.h"
#include "render/synthesis.h"
#include "render/testing/fake_synthesis.h"
#include "render/testing/rl_disasm.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;

// A DIB: the 40-byte header with its colours, and its bits (bottom row
// first).
struct Dib {
  Bytes info, bits;
  Dib(int32_t w, int32_t h, uint16_t bpp, Bytes b, std::vector<uint32_t> colours = {}, uint32_t compression = 0,
      uint32_t size_image = 0)
      : bits(std::move(b)) {
    Put(info, 40, 4);
    Put(info, static_cast<uint32_t>(w), 4);
    Put(info, static_cast<uint32_t>(h), 4);
    Put(info, 1, 2);
    Put(info, bpp, 2);
    Put(info, compression, 4);
    Put(info, size_image, 4);
    Put(info, 0, 8);
    Put(info, colours.size(), 4);
    Put(info, 0, 4);
    for (uint32_t c : colours) Put(info, c, 4);  // RGBQUAD: blue, green, red, 0
  }
  uint32_t Stride() const { return (rl::Get32(info.data() + 4) * rl::Get16(info.data() + 14) + 31) / 32 * 4; }
};

// 8-bit DIB whose pixel (x, memory row m) is x + 10 m (for small sizes).
Dib Indexed(int32_t w, int32_t h) {
  Bytes bits;
  const uint32_t stride = (uint32_t(w) * 8 + 31) / 32 * 4;
  for (int32_t m = 0; m < h; ++m)
    for (uint32_t x = 0; x < stride; ++x) Put(bits, static_cast<uint8_t>(x + 10 * m), 1);
  return Dib(w, h, 8, bits, {0x000000, 0xFFFFFF});
}

DRAWMODE Mode() {
  DRAWMODE m{};
  m.Rop2 = 13;
  m.bkMode = 2;
  m.bkColor = m.LbkColor = 0xFFFFFF;
  return m;
}

class Stretch : public RenderTest {
 protected:
  uint16_t Draw(const Dib& d, int16_t x, int16_t y, uint16_t dw, uint16_t dh, uint16_t sx, uint16_t sy, uint16_t sw,
                uint16_t sh, const CVRECT* clip = nullptr, int32_t synthesis = 0, int32_t black_lift = 0) {
    const DRAWMODE m = Mode();
    return RBStretchDIBits(&recorder, &dc, 0, x, y, dw, dh, sx, sy, sw, sh, d.bits.data(), d.info.data(), nullptr,
                           0x00CC0020, nullptr, &m, clip, synthesis, synthesis ? refina_ : nullptr, black_lift);
  }
  // The first type-3 or type-11 record of an image, with its bits.
  static const Bytes& Record(const StoreImage& image, int16_t kind, size_t nth = 0) {
    for (const auto& [id, bytes] : image.objects)
      if (static_cast<int16_t>(rl::Get16(bytes.data() + 4)) == kind && nth-- == 0) return bytes;
    static const Bytes none;
    return none;
  }
  static Bytes Bits(const Bytes& record) {
    const bool stretched = rl::Get16(record.data() + 4) == kBlockStretched;
    const uint32_t n = rl::Get16(record.data() + (stretched ? 80 : 28));
    const uint32_t at = stretched ? (86 + 3 * n + 3) & ~3u : (34 + 3 * n + 4) & ~3u;
    return Bytes(record.begin() + at, record.end());
  }
  REFINAHANDLE* refina_ = reinterpret_cast<REFINAHANDLE*>(&refina_storage_);
  uint64_t refina_storage_ = 0;
};

TEST_F(Stretch, PiecesAreCutPerBandFromTheBottomUp) {
  OpenRecorder(Layer(3, 100, 50));
  const Dib d = Indexed(4, 150);
  EXPECT_EQ(Draw(d, 10, 50, 4, 150, 0, 0, 4, 150), 150);
  const StoreImage image = CloseRecorder();
  // The lower band's piece is made first.
  EXPECT_EQ(BandText(image, 1), "27 2 0x0 0xFFFFFF\n1 100\n3 10\n16 0x2\n84\n20\n");
  EXPECT_EQ(BandText(image, 0), "27 2 0x0 0xFFFFFF\n1 50\n3 10\n16 0x4\n84\n20\n");
  const Bytes& lower = image.objects.at(2);
  auto rect = [&](const Bytes& r, int at) {
    return std::vector<int16_t>{static_cast<int16_t>(rl::Get16(r.data() + at)), static_cast<int16_t>(rl::Get16(r.data() + at + 2)),
                                static_cast<int16_t>(rl::Get16(r.data() + at + 4)), static_cast<int16_t>(rl::Get16(r.data() + at + 6))};
  };
  EXPECT_EQ(rect(lower, 12), (std::vector<int16_t>{0, 0, 4, 150}));     // source, rows from the top
  EXPECT_EQ(rect(lower, 20), (std::vector<int16_t>{10, 50, 14, 200}));  // destination
  EXPECT_EQ(rect(lower, 28), (std::vector<int16_t>{0, 50, 4, 150}));    // this piece
  EXPECT_EQ(rect(lower, 36), (std::vector<int16_t>{10, 100, 14, 200}));  // what it paints
  EXPECT_EQ(rl::Get32(lower.data() + 48), 0u);
  EXPECT_EQ(Bytes(lower.begin() + 64, lower.begin() + 86),
            (Bytes{0, 0, 100, 0, 4, 0, 1, 8, 4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(lower.begin() + 86, lower.begin() + 92), (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF}));
  ASSERT_EQ(lower.size(), 92u + 100 * 4);  // no padding after 86 + 6
  // Top row first: the piece's row 50 is memory row 99.
  EXPECT_EQ(lower[92], static_cast<uint8_t>(10 * 99));
  EXPECT_EQ(lower[92 + 4 * 99 + 3], static_cast<uint8_t>(3));
  const Bytes& upper = image.objects.at(4);
  EXPECT_EQ(rect(upper, 28), (std::vector<int16_t>{0, 0, 4, 50}));
  EXPECT_EQ(rect(upper, 36), (std::vector<int16_t>{10, 50, 14, 100}));
}

TEST_F(Stretch, TurnedPagesTurnEveryRectangleAndTransposeTheBits) {
  PAGESTUFFtag turned = Layer(3, 100, 50, 250, 1);
  turned.rotated = 1;
  turned.pageLength = 400;
  OpenRecorder(turned);
  const Dib d = Indexed(3, 2);
  EXPECT_GT(Draw(d, 10, 20, 3, 2, 0, 0, 3, 2), 0);
  const StoreImage image = CloseRecorder();
  const Bytes& r = Record(image, kBlockStretched);
  ASSERT_FALSE(r.empty());
  auto at = [&](int o) { return static_cast<int16_t>(rl::Get16(r.data() + o)); };
  // (10, 20, 13, 22) turns to (400 - 22, 10, 400 - 20, 13); the DIB's
  // (0, 0, 3, 2) to (0, 0, 2, 3).
  EXPECT_EQ((std::vector<int16_t>{at(20), at(22), at(24), at(26)}), (std::vector<int16_t>{378, 10, 380, 13}));
  EXPECT_EQ((std::vector<int16_t>{at(12), at(14), at(16), at(18)}), (std::vector<int16_t>{0, 0, 2, 3}));
  // Row k is DIB column k from the lowest memory row on; rows are not padded.
  EXPECT_EQ(rl::Get16(r.data() + 72), 2);
  EXPECT_EQ(Bits(r), (Bytes{0, 10, 1, 11, 2, 12}));
}

TEST_F(Stretch, ReductionTakesBlocks) {
  OpenRecorder(Layer(3, 100, 50));
  struct Case {
    const char* what;
    Dib dib;
    uint16_t sw, sh, dw, dh;
    Bytes bits;  // the record's bits
  };
  const Case cases[] = {
      {"1-bit: both set", Dib(2, 1, 1, Bytes{0xC0, 0, 0, 0}, {0, 0xFFFFFF}), 2, 1, 1, 1, Bytes{0x80, 0, 0, 0}},
      {"1-bit: one clear", Dib(2, 1, 1, Bytes{0x80, 0, 0, 0}, {0, 0xFFFFFF}), 2, 1, 1, 1, Bytes{0, 0, 0, 0}},
      {"24-bit: black and white", Dib(2, 1, 24, Bytes{0, 0, 0, 255, 255, 255, 0, 0}), 2, 1, 1, 1,
       Bytes{127, 0, 0, 0, 127, 0, 0, 0, 127, 0, 0, 0}},
      {"24-bit: white", Dib(20, 20, 24, Bytes(60 * 20, 255)), 20, 20, 1, 1, Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}},
      {"8-bit: bottom left", Indexed(2, 2), 2, 2, 1, 1, Bytes{0, 0, 0, 0}},
      {"8-bit: 10 to 4 columns", Indexed(10, 1), 10, 1, 4, 1, Bytes{0, 2, 5, 7}},
      {"8-bit: 3 to 7 columns, 4 rows to 1", Indexed(3, 4), 3, 4, 7, 1, Bytes{0, 0, 1, 1, 2, 2, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenRecorder(Layer(3, 100, 50));
    EXPECT_GT(Draw(c.dib, 0, 0, c.dw, c.dh, 0, 0, c.sw, c.sh), 0);
    const StoreImage image = CloseRecorder();
    const Bytes& r = Record(image, kBlockBitmap);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(Bits(r), c.bits);
  }
}

TEST_F(Stretch, ClippedReductionsStartTheirCountersAtTheCut) {
  struct Case {
    int16_t clip_left, clip_right;
    Bytes bits;
  };
  // 10 columns onto 4: blocks of 2, 3, 2, 3 from the left edge.
  for (const Case& c : {Case{0, 800, Bytes{0, 2, 5, 7}}, Case{1, 800, Bytes{2, 4, 7, 0}}, Case{2, 800, Bytes{5, 8, 0, 0}},
                        Case{0, 3, Bytes{0, 2, 5, 0}}, Case{0, 1, Bytes{0, 0, 0, 0}}}) {
    SCOPED_TRACE(testing::Message() << c.clip_left << ".." << c.clip_right);
    OpenRecorder(Layer(3, 100, 50));
    const CVRECT clip{c.clip_left, 0, c.clip_right, 100};
    EXPECT_GT(Draw(Indexed(10, 1), 0, 0, 4, 1, 0, 0, 10, 1, &clip), 0);
    const StoreImage image = CloseRecorder();
    EXPECT_EQ(Bits(Record(image, kBlockBitmap)), c.bits);
  }
}

// An RLE8 image of 6 x 5 whose memory row m holds m, m + 1, ... in runs and
// absolute runs; the decoded rows the records must hold.
struct RleImage {
  Bytes data;
  std::vector<Bytes> rows;  // memory rows
};

RleImage Rle8() {
  RleImage img;
  for (uint8_t m = 0; m < 5; ++m) {
    Bytes row = {m, m, m, static_cast<uint8_t>(m + 1), static_cast<uint8_t>(m + 2), static_cast<uint8_t>(m + 3)};
    img.rows.push_back(row);
    // An encoded run of three, then an absolute run of three (padded).
    Append(img.data, Bytes{3, m, 0, 3, static_cast<uint8_t>(m + 1), static_cast<uint8_t>(m + 2),
                           static_cast<uint8_t>(m + 3), 0, 0, 0});
  }
  Append(img.data, Bytes{0, 1});
  return img;
}

TEST_F(Stretch, RleImagesDecodeFromTheBottomOnce) {
  OpenRecorder(Layer(3, 2, 1));  // bands of 2 rows: 0..1, 2..3, 4
  const RleImage img = Rle8();
  const Dib d(6, 5, 8, img.data, {0, 0xFFFFFF}, 1, static_cast<uint32_t>(img.data.size()));
  EXPECT_EQ(Draw(d, 0, 0, 6, 5, 0, 0, 6, 5), 5);
  EXPECT_EQ(recorder.recorder->rleRestarts, 0u);
  const StoreImage image = CloseRecorder();
  // Top row first: page row y shows memory row 4 - y.
  Bytes all;
  for (size_t i = 3; i-- > 0;) {
    const Bytes b = Bits(Record(image, kBlockStretched, i));
    all.insert(all.end(), b.begin(), b.end());
  }
  Bytes expected;
  for (int y = 0; y < 5; ++y) Append(expected, img.rows[4 - y]);
  EXPECT_EQ(all, expected);

  // RLE4: nibbles in turn; the same image order.
  OpenRecorder(Layer(3, 2, 1));
  const Bytes rle4 = {4, 0x12, 0, 0, 4, 0x34, 0, 0, 4, 0x56, 0, 0, 4, 0x78, 0, 0, 4, 0x9A, 0, 1};
  const Dib d4(4, 5, 4, rle4, {0, 0xFFFFFF}, 2, static_cast<uint32_t>(rle4.size()));
  EXPECT_EQ(Draw(d4, 0, 0, 4, 5, 0, 0, 4, 5), 5);
  EXPECT_EQ(recorder.recorder->rleRestarts, 0u);
  const StoreImage image4 = CloseRecorder();
  Bytes all4;
  for (size_t i = 3; i-- > 0;) {
    const Bytes b = Bits(Record(image4, kBlockStretched, i));
    all4.insert(all4.end(), b.begin(), b.end());
  }
  EXPECT_EQ(all4, (Bytes{0x9A, 0x9A, 0x78, 0x78, 0x56, 0x56, 0x34, 0x34, 0x12, 0x12}));
}

TEST_F(Stretch, RleDataIsReadWithinItsSize) {
  uint8_t row[8];
  uint32_t restarts = 0;
  // A run longer than the row, a delta past the image, a cut absolute run.
  const Bytes data = {200, 7, 0, 0, 0, 2, 50, 1, 0, 5, 1, 2};
  RleRowReader r(data.data(), static_cast<uint32_t>(data.size()), 4, 3, false, &restarts);
  r.ReadRow(0, row);
  EXPECT_EQ(Bytes(row, row + 4), (Bytes{7, 7, 7, 7}));
  r.ReadRow(1, row);
  EXPECT_EQ(Bytes(row, row + 4), (Bytes{0, 0, 0, 0}));  // the delta leaves it blank
  r.ReadRow(2, row);
  EXPECT_EQ(Bytes(row, row + 4), (Bytes{0, 0, 0, 0}));  // the absolute run is cut off
  r.ReadRow(5, row);
  EXPECT_EQ(Bytes(row, row + 4), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(restarts, 0u);
  r.ReadRow(0, row);  // going back starts again
  EXPECT_EQ(restarts, 1u);
  EXPECT_EQ(row[0], 7);

  // An RLE image without an image size is refused.
  OpenRecorder(Layer(3, 100, 50));
  const Dib d(4, 3, 8, data, {0, 0xFFFFFF}, 1, 0);
  EXPECT_EQ(Draw(d, 0, 0, 4, 3, 0, 0, 4, 3), 0);
}

TEST_F(Stretch, BadDibsRecordNothingAndFreeEverything) {
  OpenSpoolFile();
  PAGESTUFFtag saved = Layer(3, 100, 50, 800, 1, kLayerSpooled);
  recorder = RBDEVICE{};
  ASSERT_EQ(RBOpenPage(&recorder, &saved, 0, nullptr, &dc), 0);
  struct Case {
    const char* what;
    Dib dib;
  };
  const Bytes bits(64, 0);
  Dib planes2(4, 4, 8, bits);
  rl::Put16(planes2.info.data() + 12, 2);
  const Case cases[] = {
      {"2 bits", Dib(4, 4, 2, bits)},          {"16 bits", Dib(4, 4, 16, bits)},
      {"32 bits", Dib(4, 4, 32, bits)},        {"bitfields", Dib(4, 4, 8, bits, {}, 3)},
      {"RLE8 of 4 bits", Dib(4, 4, 4, bits, {}, 1, 64)}, {"RLE4 of 8 bits", Dib(4, 4, 8, bits, {}, 2, 64)},
      {"two planes", planes2},                 {"no width", Dib(0, 4, 8, bits)},
      {"no height", Dib(4, 0, 8, bits)},       {"top-down", Dib(4, -4, 8, bits)},
  };
  const int32_t before = renderList->BytesLeft();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Draw(c.dib, 0, 0, 4, 4, 0, 0, 4, 4), 0);
    EXPECT_EQ(renderList->BytesLeft(), before);
  }
  const Dib good = Indexed(4, 4);
  EXPECT_EQ(Draw(good, 0, 0, 0, 4, 0, 0, 4, 4), 0);
  EXPECT_EQ(Draw(good, 0, 0, 4, 4, 0, 0, 4, 0), 0);
  const DRAWMODE m = Mode();
  EXPECT_EQ(RBStretchDIBits(&recorder, &dc, 1, 0, 0, 4, 4, 0, 0, 4, 4, good.bits.data(), good.info.data(), nullptr,
                            0x00CC0020, nullptr, &m, nullptr, 0, nullptr, 0),
            0);
  EXPECT_EQ(page.recordLength, 0u);  // nothing reached the spool file
  // A good one: every temporary buffer is returned.
  EXPECT_GT(Draw(good, 0, 0, 4, 4, 0, 0, 4, 4), 0);
  EXPECT_GT(Draw(good, 0, 0, 2, 2, 0, 0, 4, 4), 0);
  EXPECT_EQ(renderList->BytesLeft(), before);
  // A row longer than any piece can hold is refused.
  OpenRecorder(Layer(3, 100, 50, 30000));
  const Dib wide(22000, 1, 24, Bytes(66000, 9));
  EXPECT_EQ(Draw(wide, 0, 0, 22000, 1, 0, 0, 22000, 1), 0);
  EXPECT_TRUE(CloseRecorder().objects.empty());
}

TEST_F(Stretch, BlackLiftTouchesPalettesOnly) {
  OpenRecorder(Layer(3, 100, 50));
  const Dib mono(8, 1, 1, Bytes{0xF0, 0, 0, 0}, {0x000000, 0xFFFFFF});
  EXPECT_GT(Draw(mono, 0, 0, 8, 1, 0, 0, 8, 1, nullptr, 0, 1), 0);
  const StoreImage image = CloseRecorder();
  const Bytes& r = Record(image, kBlockStretched);
  EXPECT_EQ(Bytes(r.begin() + 86, r.begin() + 92), (Bytes{1, 1, 1, 255, 255, 255}));
}

TEST(ScaleMaps, ScaleIsTheFloorOfTheRatio) {
  const ScaleMap up(0, 101, 0, 200);  // q 1, r 99: r x n passes 16 bits
  for (int32_t n : {0, 1, 100, 101, 1000, 20000})
    EXPECT_EQ(up.Scale(n), static_cast<int32_t>(int64_t{n} * 200 / 101)) << n;
  // Unscale: the largest n whose Scale does not pass e.
  for (int32_t e : {0, 1, 2, 3, 199, 1980, 1981}) {
    int32_t n = 0;
    while (up.Scale(n + 1) <= e) ++n;
    EXPECT_EQ(up.Unscale(e), n) << e;
  }
  // Enlarging 2 rows to 5 from rows 10 and 100.
  const ScaleMap e(10, 2, 100, 5);
  EXPECT_EQ(e.TargetOf(11), 102);      // 100 + floor(1 x 5 / 2)
  EXPECT_EQ(e.LastTargetOf(11), 104);
  EXPECT_EQ(e.SourceOf(104), 11);
  EXPECT_EQ(e.SourceOf(101), 10);
  // Reducing 5 rows to 2.
  const ScaleMap r(0, 5, 0, 2);
  EXPECT_EQ(r.SourceOf(1), 2);
  EXPECT_EQ(r.LastSourceOf(1), 4);
  EXPECT_EQ(r.LastSourceOf(0), 1);
}

// A synthesis stand-in: answers what the test sets and notes the calls.
struct FakeSynthesis {
  static inline int check_calls = 0, arrays_calls = 0, border_calls = 0;
  static inline uint16_t horizontal = 3, vertical = 3, new_width = 50, new_height = 50;
  static inline int32_t border_height = 0, border_width = 0, border_stride = 0;
  static void Reset(uint16_t h, uint16_t v) {
    check_calls = arrays_calls = border_calls = 0;
    horizontal = h, vertical = v;
  }
  static int32_t Check(REFINAHANDLE*, uint16_t* count, uint16_t* pattern, const uint8_t*, int32_t, int32_t, int32_t) {
    ++check_calls;
    *count = horizontal;
    *pattern = 0;
    return 0;
  }
  static int32_t Arrays(REFINAHANDLE*, uint16_t* w, uint16_t* h, uint16_t* v, uint16_t*, uint16_t*, const uint8_t*,
                        int32_t, int32_t, int32_t, int32_t, int32_t) {
    ++arrays_calls;
    *w = new_width, *h = new_height, *v = vertical;
    return 0;
  }
  static int32_t Down(REFINAHANDLE*, const uint16_t*, const uint16_t*, const uint8_t*, uint8_t* out, int32_t,
                      int32_t out_stride) {
    std::memset(out, 7, size_t(out_stride) * new_height);
    return 0;
  }
  static void Border(REFINAHANDLE*, int32_t h, int32_t w, const uint8_t*, uint8_t* out, int32_t, int32_t out_stride) {
    ++border_calls;
    border_height = h, border_width = w, border_stride = out_stride;
    std::memset(out, 9, size_t(out_stride) * (h + 4));
  }
  static const SynthesisOps& Ops() {
    static const SynthesisOps ops{Check, Arrays, Down, Border, nullptr, nullptr, nullptr};
    return ops;
  }
};

// The source pixel that destination pixel d of an enlargement from s to d
// pixels shows: runs start at floor(k * d / s).
int Enlarged(int x, int s, int d) {
  int k = 0;
  while (k + 1 < s && (k + 1) * d / s <= x) ++k;
  return k;
}

TEST_F(Stretch, PhotosPlayBackAsAReferenceResamplerGivesThem) {
  // A 20 x 12 24-bit photo over 16-row bands of an RGB page: every page
  // pixel against a reference resampler of the source.
  const int w = 20, h = 12;
  const auto colour = [](int x, int y) { return uint32_t(10 * x + 1) | uint32_t(20 * y + 1) << 8 | 0x400000u; };
  Bytes bits;
  const uint32_t stride = (24u * w + 31) / 32 * 4;
  for (int m = 0; m < h; ++m) {  // memory rows bottom-up
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, h - 1 - m);
      Put(bits, c >> 16 & 0xFF, 1), Put(bits, c >> 8 & 0xFF, 1), Put(bits, c & 0xFF, 1);
    }
    for (uint32_t k = 3u * w; k < stride; ++k) Put(bits, 0, 1);
  }
  const Dib img(w, h, 24, bits);
  // Means of 2 x 2 cells, per colour, truncated.
  const auto halved = [&](int x, int y) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
      uint32_t sum = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) sum += colour(2 * x + dx, 2 * y + dy) >> shift & 0xFF;
      out |= (sum / 4) << shift;
    }
    return out;
  };
  struct Case {
    const char* name;
    int dw, dh;
    bool marked = false, turned = false, spilled = false;
  };
  const Case cases[] = {
      {"1:1", w, h},
      {"2x", 2 * w, 2 * h},
      {"2.25x marked", 45, 27, true},
      {"reduced 2:1", w / 2, h / 2},
      {"1:1 on a turned page", w, h, false, true},
      {"2x spilled", 2 * w, 2 * h, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Device rows and columns: a turned page is 64 caller rows long and 48
    // caller columns wide, its bands run along the caller's columns.
    const int page_rows = 48, width = 64;
    PAGESTUFFtag layer = Layer(3, 16, 16, width);
    if (c.turned) layer.rotated = 1, layer.pageWidth = page_rows, layer.pageLength = width;
    if (c.spilled) OpenSpill();
    OpenRecorder(layer, kRenderRGB24);
    if (c.marked) {
      recorder.recorder->synthesis = &DoublingSynthesis();
      page.black->renderer->synthesisOps = &DoublingSynthesis();
    }
    EXPECT_GT(Draw(img, 3, 5, uint16_t(c.dw), uint16_t(c.dh), 0, 0, w, h, nullptr, c.marked ? 1 : 0), 0);
    const StoreImage image = CloseRecorder();
    if (c.marked) {
      const Bytes& r = Record(image, kBlockStretched);
      ASSERT_FALSE(r.empty());
      EXPECT_NE(rl::Get32(r.data() + 48), 0u);
    }
    if (c.spilled) {
      // Everything the store can spare goes to the spill file and is read
      // back as the bands are played.
      EXPECT_GT(RLReclaim(page.black, 0xFFFFFFFF), 0u);
      EXPECT_GT(dc.spillLength, 0u);
    }
    DEVBITMAP band{};
    band.width = width;
    band.planes = 3;
    band.bitsPixel = 8;
    band.widthBytes = width;
    const size_t row_bytes = 3 * size_t{width};
    std::vector<uint8_t> pagebits(row_bytes * page_rows, 0xFF);
    for (uint16_t b = 0; b < 3; ++b) {
      band.height = 16;
      band.bits = pagebits.data() + size_t(b) * 16 * row_bytes;
      EXPECT_GE(RLRenderRPL(page.black, uint16_t(b + 1), &band, 0, 15), 0) << b;
    }
    for (int row = 0; row < page_rows; ++row)
      for (int column = 0; column < width; ++column) {
        const uint8_t* p = pagebits.data() + size_t(row) * row_bytes + column;
        const uint32_t got = p[0] | p[width] << 8 | p[2 * width] << 16;
        // The caller's (x, y) of this device pixel.
        const int x = c.turned ? row : column, y = c.turned ? width - 1 - column : row;
        const int dx = x - 3, dy = y - 5;
        uint32_t want = 0xFFFFFF;
        if (dx >= 0 && dx < c.dw && dy >= 0 && dy < c.dh) {
          if (c.dw < w)
            want = halved(dx, dy);
          else if (c.marked)  // doubled, then enlarged from the doubled size
            want = colour(Enlarged(dx, 2 * w, c.dw) / 2, Enlarged(dy, 2 * h, c.dh) / 2);
          else
            want = colour(Enlarged(dx, w, c.dw), Enlarged(dy, h, c.dh));
        }
        ASSERT_EQ(got, want) << "device column " << column << ", row " << row;
      }
  }
}

class Synthesis : public Stretch {
 protected:
  // Draws a 24-bit image of sw x sh to dw x dh; answers its mark.
  uint32_t Mark(uint16_t sw, uint16_t sh, uint16_t dw, uint16_t dh, uint16_t sx = 0, const CVRECT* clip = nullptr) {
    OpenRecorder(Layer(3, 100, 50));
    recorder.recorder->synthesis = &FakeSynthesis::Ops();
    const Dib img(sw, sh, 24, Bytes(size_t((24u * sw + 31) / 32 * 4) * sh, 5));
    EXPECT_GT(Draw(img, 0, 0, dw, dh, sx, 0, static_cast<uint16_t>(sw - sx), sh, clip, 1), 0);
    const StoreImage image = CloseRecorder();
    const Bytes& r = Record(image, kBlockStretched);
    return r.empty() ? 0xFFFF : rl::Get32(r.data() + 48);
  }
};

TEST_F(Synthesis, LargeEnlargementsAreMarkedDirectly) {
  FakeSynthesis::Reset(3, 3);
  EXPECT_EQ(Mark(100, 100, 225, 225), 1u);
  EXPECT_EQ(FakeSynthesis::check_calls, 0);
  // The bordered copy: (w + 4) x (h + 4).
  EXPECT_EQ(FakeSynthesis::border_calls, 1);
  EXPECT_EQ(FakeSynthesis::border_width, 100);
  EXPECT_EQ(FakeSynthesis::border_height, 100);
  EXPECT_EQ(FakeSynthesis::border_stride, (24 * 104 + 31) / 32 * 4);
  // One pixel less in one direction: the replication test decides.
  FakeSynthesis::Reset(3, 3);
  EXPECT_EQ(Mark(100, 100, 224, 225), 1u);
  EXPECT_EQ(FakeSynthesis::check_calls, 1);
  EXPECT_EQ(FakeSynthesis::arrays_calls, 1);
  EXPECT_EQ(FakeSynthesis::border_width, 50);  // the reduced image was bordered
}

TEST_F(Synthesis, EveryPieceHoldsTheRowsItsDoubledRowsNeed) {
  // 100 x 100 to 225 x 225 over bands of 50 rows: pieces start on odd and
  // even doubled rows.
  FakeSynthesis::Reset(3, 3);
  OpenRecorder(Layer(5, 50, 50));
  recorder.recorder->synthesis = &FakeSynthesis::Ops();
  const Dib img(100, 100, 24, Bytes(size_t(300) * 100, 5));
  EXPECT_GT(Draw(img, 0, 0, 225, 225, 0, 0, 100, 100, nullptr, 1), 0);
  const StoreImage image = CloseRecorder();
  int pieces = 0;
  for (size_t k = 0;; ++k) {
    const Bytes& r = Record(image, kBlockStretched, k);
    if (r.empty()) break;
    ++pieces;
    auto at = [&](int o) { return static_cast<int16_t>(rl::Get16(r.data() + o)); };
    const int32_t src_top = at(14), src_bottom = at(18), dst_top = at(22), dst_bottom = at(26);
    const ScaleMap rows(src_top + 2, 2 * (src_bottom - src_top) - 8, dst_top, dst_bottom - dst_top);
    const int32_t first = rows.SourceOf(at(38)), last = rows.LastSourceOf(at(42) - 1);
    // Bordered rows a..b - 1 double into rows src_top + 2 + 2a .. src_top + 2b - 7.
    EXPECT_LE(src_top + 2 + 2 * at(30), first) << k;
    EXPECT_GE(src_top + 2 * at(34) - 7, last) << k;
  }
  EXPECT_GE(pieces, 4);
}

TEST_F(Synthesis, OnlyWholeUnclippedImagesAreCandidates) {
  FakeSynthesis::Reset(3, 3);
  EXPECT_EQ(Mark(100, 100, 225, 225, 1), 0u);  // SrcX = 1
  EXPECT_EQ(FakeSynthesis::check_calls + FakeSynthesis::border_calls, 0);
  const CVRECT equal{0, 0, 225, 225}, smaller{0, 0, 224, 225};
  EXPECT_EQ(Mark(100, 100, 225, 225, 0, &equal), 1u);
  FakeSynthesis::Reset(3, 3);
  EXPECT_EQ(Mark(100, 100, 225, 225, 0, &smaller), 0u);
  EXPECT_EQ(FakeSynthesis::border_calls, 0);
}

TEST_F(Synthesis, ReplicationCountsDecide) {
  struct Case {
    uint16_t h, v;
    uint32_t mark;
  };
  for (const Case& c : {Case{2, 3, 0}, Case{9, 3, 0}, Case{100, 3, 0}, Case{3, 2, 0}, Case{3, 9, 0}, Case{3, 100, 0},
                        Case{3, 3, 1}, Case{8, 8, 1}, Case{5, 4, 1}}) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.v);
    FakeSynthesis::Reset(c.h, c.v);
    EXPECT_EQ(Mark(100, 100, 200, 200), c.mark);
  }
  // A count equal to the extent is no replication.
  for (const Case& c : {Case{6, 3, 0}, Case{3, 6, 0}, Case{3, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << c.h << " " << c.v << " of 6");
    FakeSynthesis::Reset(c.h, c.v);
    EXPECT_EQ(Mark(6, 6, 12, 12), c.mark);
  }
}

}  // namespace
