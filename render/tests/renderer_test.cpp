// Opening renderers, their brush cache and the four brush realisers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "comsvc/cs_handles.h"
#include "platform/win/module.h"
#include "platform/win/root.h"
#include "render/bitmap_writer.h"
#include "render/raster_frame.h"
#include "render/rl_bytes.h"
#include "render/rl_renderer.h"
#include "render/testing/rl_encoder.h"
#include "render/testing/rl_fixture.h"

namespace {

using namespace rptest;
namespace fs = std::filesystem;

// Drives renderers end to end: opening one by render type, finding brushes in its cache, and
// turning a brush into a cell and a mask. Opening fixes the cell size, threshold matrices, cache
// and function slots, and the later steps read all of them, so each test opens its own page first.
// The cache tests then swap the realiser slot for a recorder and watch only which entry is chosen.
// The realiser tests skip the lookup: they point the play state at the first entry by hand and
// call the realisers directly. The renderer is reached through the store that was opened for it.
class Renderer : public RenderTest {
 protected:
  RLRENDERER* Open(uint32_t type, PAGESTUFFtag layer = Layer(3, 100, 50)) {
    RLDEVICE* s = OpenStore(layer, type);
    return s ? s->renderer : nullptr;
  }
  // Opens on a local device and closes only after success, so a test can check module load counts
  // straight afterwards. After a failed open nothing here cleans up; RLOpenPage has to release
  // what it took.
  int32_t TryOpen(uint32_t type, PAGESTUFFtag layer = Layer(3, 100, 50)) {
    RLDEVICE s{};
    const int32_t st = RLOpenPage(&s, &layer, type, nullptr, &dc);
    if (st == 0) RLClosePage(&s, &dc);
    return st;
  }
  // A module of the tests put into the root's driver directory as name.
  uint32_t Module(const char* built, const char* name) {
    // Without an overwrite option copy_file throws if the target exists, so a name can be
    // installed only once in the same driver directory.
    fs::copy_file(testing_support::TestBinDir() / built, win::DriversDir() / name);
    // Drops the leading "lib" and the trailing ".so": libgoodmod.so becomes goodmod, then
    // goodmod.DLL.
    std::u16string type_name(name + 3, name + std::strlen(name) - 3);
    return RLModuleRenderType((type_name + u".DLL").c_str());
  }
};

TEST_F(Renderer, CellsFollowTheMultipliersAndTurnWithThePage) {
  PAGESTUFFtag layer = Layer(3, 100, 50);
  RLRENDERER* r = Open(kRenderMono, layer);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->cellWidth, 8);
  EXPECT_EQ(r->cellHeight, 8);
  EXPECT_EQ(r->cacheCount, 255);  // 65535 / (8 + 8 + 24) = 1638, at most 255
  EXPECT_EQ(r->matrix[0], DefaultThresholdMatrix);
  layer.cellMultX = 2, layer.cellMultY = 1;
  r = Open(kRenderMono, layer);
  EXPECT_EQ(r->cellWidth, 16);
  EXPECT_EQ(r->cellHeight, 8);
  PAGESTUFFtag turned = layer;
  turned.rotated = 1;
  turned.pageLength = 800;
  turned.pageWidth = 250;
  turned.printableLength = 700, turned.originRow = 30, turned.originColumn = 5;
  r = Open(kRenderMono, turned);
  // Turning the page swaps the multipliers: 2 across and 1 down give a cell 8 wide and 16 high.
  EXPECT_EQ(r->cellWidth, 8);
  EXPECT_EQ(r->cellHeight, 16);
  // The origin turns too: the column is counted from the far end of the printable length, 700 - 30
  // = 670, and the row is the old origin column, 5.
  EXPECT_EQ(r->originColumn, 670);
  EXPECT_EQ(r->originRow, 5);
  layer.cellMultX = layer.cellMultY = 2;
  r = Open(kRenderRGB24, layer);
  // One mask bit for each pixel of a 16 by 16 cell is 32 bytes; three planes of one byte per pixel
  // are 3 * 256 = 768.
  EXPECT_EQ(r->maskSize, 32);
  EXPECT_EQ(r->cellSize, 768);
  EXPECT_EQ(r->cacheCount, 79);  // 65535 / (768 + 32 + 24)
  r = Open(kRenderPlanes3, Layer(3, 100, 50));
  EXPECT_EQ(r->matrix[1], DefaultThresholdMatrixGreen);
  EXPECT_EQ(r->matrix[2], DefaultThresholdMatrixBlue);
}

TEST_F(Renderer, MatricesAreHandlesOfThePageDescription) {
  static const uint8_t custom[4] = {1, 2, 3, 4};
  const uint32_t handle = CSHandleNew(const_cast<uint8_t*>(custom), kRPHandleMatrix);
  PAGESTUFFtag layer = Layer(3, 100, 50);
  layer.matrixWidth = 2, layer.matrixHeight = 2;
  // Index 1 of the page description supplies matrix 0 of a mono renderer. The renderer must point
  // at the very bytes behind the handle, as the check compares addresses.
  layer.matrix[1] = handle;
  RLRENDERER* r = Open(kRenderMono, layer);
  EXPECT_EQ(r->matrix[0], custom);
  EXPECT_EQ(r->matrixWidth, 2);
  layer.matrix[1] = 12345;  // names nothing: the defaults
  r = Open(kRenderMono, layer);
  EXPECT_EQ(r->matrix[0], DefaultThresholdMatrix);
  CSHandleFree(handle);
}

TEST_F(Renderer, RefusedTypesAndModules) {
  for (uint32_t t : {1u, 3u, 5u, 9u, 11u, 13u, 14u, 16u, 17u}) EXPECT_EQ(TryOpen(t), kRPErrRenderList) << t;
  EXPECT_EQ(TryOpen(RLModuleRenderType(u"ABSENT.DLL")), kRPErrModule);
  EXPECT_EQ(TryOpen(0x123456), kRPErrModule);  // a number that names no module
  // A module that is found but cannot serve as a renderer gives the render list error, not the
  // module error. The load count of 0 shows that the failed open dropped its reference.
  EXPECT_EQ(TryOpen(Module("librp_no_entry.so", "libnocaps.so")), kRPErrRenderList);
  EXPECT_EQ(win::Module::LoadCount(u"NOCAPS.DLL"), 0);
  EXPECT_EQ(TryOpen(Module("librp_null_brush.so", "libnullbrush.so")), kRPErrRenderList);
  EXPECT_EQ(win::Module::LoadCount(u"NULLBRUSH.DLL"), 0);
  // A module opened, then the memory for its cell refused: it is let go.
  const uint32_t good = Module("librp_module.so", "libgoodmod.so");
  // Succeeds with normal memory first, so the later failure can only come from the short pool.
  ASSERT_EQ(TryOpen(good), 0);
  EXPECT_EQ(win::Module::LoadCount(u"GOODMOD.DLL"), 0);
  CSMemCollection tiny(10);  // general memory too short for the cell
  dc.pool1 = &tiny;
  EXPECT_EQ(TryOpen(good), kRPErrNoMemory);
  EXPECT_EQ(win::Module::LoadCount(u"GOODMOD.DLL"), 0);
  // The short pool dies with this test, so the device context must stop pointing at it. The checks
  // above use EXPECT, which does not return early, so this line is reached even when one fails.
  dc.pool1 = general.get();
}

TEST_F(Renderer, ModulesRealiseBrushesThemselves) {
  const uint32_t type = Module("librp_module.so", "libgoodmod.so");
  RLRENDERER* r = Open(type);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->moduleCellSize, 28);
  EXPECT_EQ(r->cacheCount, 1);
  // Mirrors the record that the module's RPTestCalls returns. The pointer is cast from void, so
  // the order and types of the fields must match the module's own.
  struct Calls {
    int sizeQueries, realised, released;
    int32_t lastStyle;
    uint32_t lastOrigin, lastForeground, lastBackground;
    uint16_t lastPatternHandle;
  };
  // Points at the module's live counters, so later calls show up without asking again. It is good
  // only while the module stays loaded.
  auto* calls = static_cast<const Calls*>(
      reinterpret_cast<const void* (*)()>(win::Module::Find(u"GOODMOD.DLL")->Symbol("RPTestCalls"))());
  EXPECT_EQ(calls->sizeQueries, 1);
  RLPLAYSTATE& s = r->play;
  const Bytes brush = BrushBlock(7, 3, 2, 0x00FF00, 3);
  s.brush = brush.data();
  s.foreground = 0x111111, s.background = 0x222222;
  s.rect.top = 100;
  r->slots.brushSelect(r);
  EXPECT_EQ(calls->realised, 1);
  EXPECT_EQ(calls->lastStyle, 2);
  EXPECT_EQ(calls->lastForeground, 0x111111u);
  // The rectangle's top travels in the high 16 bits of the origin.
  EXPECT_EQ(calls->lastOrigin, 100u << 16);
  r->slots.brushSelect(r);  // the cell's last realisation is released first
  EXPECT_EQ(calls->released, 1);
  EXPECT_EQ(calls->realised, 2);
  EXPECT_EQ(rl::Get16(brush.data() + 12), 2);  // the stored brush is left as it is
}

// The realiser slot replaced by one that notes which entry it fills.
class Cache : public Renderer {
 protected:
  // Static because the slot is a plain function pointer and Note receives nothing but the
  // renderer. The values outlive a test, hence the clearing in SetUp.
  static inline std::vector<int> realised;
  static inline RLRENDERER* current = nullptr;
  static int16_t Note(RLRENDERER* r) {
    // Identifies the entry by its cell address, so RLFindBrush must set play.cell before it calls
    // the slot. If no entry matched, the index noted would be cacheCount.
    realised.push_back(static_cast<int>(std::find_if(r->cache, r->cache + r->cacheCount,
                                                     [&](const RLBRUSHSLOT& e) { return e.cell == r->play.cell; }) -
                                        r->cache));
    // Id 666 stands for a brush that the realiser refuses; any other id succeeds.
    return r->play.brushId == 666 ? static_cast<int16_t>(kRPErrRenderList) : 0;
  }
  void Find(uint32_t id, uint32_t fg = 0) {
    current->play.brushId = id;
    current->play.foreground = fg;
    RLFindBrush(current);
  }
  void SetUp() override {
    Renderer::SetUp();
    realised.clear();
    current = Open(kRenderMono);
    // Must follow Open, which creates the renderer whose slot is replaced.
    current->slots.brushRealize = Note;
  }
};

TEST_F(Cache, EntriesAreTakenInOrderAndFoundAgain) {
  Find(1);
  Find(2);
  Find(3);  // the third lookup must not loop
  Find(1);
  Find(2, 0x10);  // other colours: another entry
  // Five lookups but four realisations: the second Find(1) hits entry 0, while id 2 with a new
  // foreground misses and takes entry 3.
  EXPECT_EQ(realised, (std::vector<int>{0, 1, 2, 3}));
  // Most recent first: 3, 0 (found again), 2, 1, then the entries never used.
  EXPECT_EQ(current->cacheHead, 3);
  EXPECT_EQ(current->cache[3].next, 0);
  EXPECT_EQ(current->cache[0].next, 2);
  EXPECT_EQ(current->cache[2].next, 1);
  EXPECT_EQ(current->cache[1].next, 4);
}

TEST_F(Cache, TheLeastRecentlyUsedEntryMakesRoom) {
  // Fills all 255 entries, id n landing in entry n - 1.
  for (uint32_t id = 1; id <= 255; ++id) Find(id);
  ASSERT_EQ(realised.size(), 255u);
  Find(1);  // entry 0 is now the most recent; entry 1 (id 2) the oldest
  Find(1000);
  EXPECT_EQ(realised.back(), 1);
  Find(1001);
  EXPECT_EQ(realised.back(), 2);
  Find(2);  // evicted: realised again, into the oldest entry (id 4's)
  EXPECT_EQ(realised.back(), 3);
  // 255 first fills plus the misses for 1000, 1001 and 2; the repeated Find(1) was a hit and adds
  // nothing.
  EXPECT_EQ(realised.size(), 258u);
}

TEST_F(Cache, ABrushTheRealiserRefusesIsNotKept) {
  Find(666);
  Find(666);  // not found under its key: realised again
  // The second try goes to entry 1, so the refused entry is not the first to be reused.
  EXPECT_EQ(realised, (std::vector<int>{0, 1}));
}

// The realisers, each on its own renderer of the format.
class Realisers : public Renderer {
 protected:
  // Sets by hand what a lookup would leave in the play state. Colours are given both as RGB values
  // and as levels, because the mono and index realisers are checked through the levels and the RGB
  // one through the colours.
  RLRENDERER* Prepare(uint32_t type, const Bytes& brush, PAGESTUFFtag layer = Layer(3, 100, 50)) {
    RLRENDERER* r = Open(type, layer);
    brush_ = brush;
    // The play state keeps a raw pointer into brush_, so it must be set again whenever brush_ is
    // assigned.
    r->play.brush = brush_.data();
    r->play.cell = r->cache[0].cell;
    r->play.mask = r->cache[0].mask;
    r->play.foreground = 0x000000;
    r->play.background = 0xFFFFFF;
    r->play.foregroundLevel = 0;
    r->play.backgroundLevel = 255;
    return r;
  }
  static bool MaskBit(const RLRENDERER* r, int x, int y) {
    // One bit per pixel, the leftmost in the top bit of its byte.
    return (r->play.mask[y * (r->cellWidth / 8) + x / 8] >> (7 - x % 8)) & 1;
  }
  static bool CellBit(const RLRENDERER* r, int x, int y, int plane = 0, int planes = 1) {
    const int bpr = r->cellWidth / 8;
    // Planes are interleaved by row: with three planes, row 2 of plane 1 is byte row 2 * 3 + 1 =
    // 7.
    return (r->play.cell[(y * planes + plane) * bpr + x / 8] >> (7 - x % 8)) & 1;
  }
  Bytes brush_;
};

TEST_F(Realisers, SolidGreyDithersAgainstTheMatrix) {
  RLRENDERER* r = Prepare(kRenderMono, BrushBlock(0, 3, 0, 0x808080));
  ASSERT_EQ(RLRealizeBrushMono(r), 0);
  // Grey 0x80 is 128, and a threshold equal to it still sets the bit; set bits are the light ones.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(CellBit(r, x, y), DefaultThresholdMatrix[y * 8 + x] <= 128) << x << "," << y;
  // Three planes of a grey are one plane three times.
  r = Prepare(kRenderPlanes3, BrushBlock(0, 3, 0, 0x606060));
  ASSERT_EQ(RLRealizeBrushPlane3(r), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Holds although the green and blue planes have matrices of their own.
      EXPECT_EQ(CellBit(r, x, y, 1, 3), CellBit(r, x, y, 0, 3));
      EXPECT_EQ(CellBit(r, x, y, 2, 3), CellBit(r, x, y, 0, 3));
    }
  // The other formats take the colour itself.
  r = Prepare(kRenderRGB24, BrushBlock(0, 3, 0, 0x332211));
  ASSERT_EQ(RLRealizeBrushRGB24(r), 0);
  // Red is the low byte of the colour and comes first; each plane row is 8 bytes, so index 23 is
  // the last blue byte of row 0.
  EXPECT_EQ(r->play.cell[0], 0x11);
  EXPECT_EQ(r->play.cell[8], 0x22);
  EXPECT_EQ(r->play.cell[16 + 7], 0x33);
  r = Prepare(kRenderIndex8, BrushBlock(0, 3, 0, 0x000042));
  ASSERT_EQ(RLRealizeBrushIndex8(r), 0);
  EXPECT_EQ(r->play.cell[63], 0x42);  // no palette: the red byte
}

TEST_F(Realisers, HatchesSampleTheirCells) {
  RLRENDERER* r = Prepare(kRenderMono, BrushBlock(0, 3, 2, 0x000000, 0));
  ASSERT_EQ(RLRealizeBrushMono(r), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(MaskBit(r, x, y), y == 3 || y == 4) << x << "," << y;
      EXPECT_EQ(CellBit(r, x, y), y != 3 && y != 4);  // black line, white background
    }
  PAGESTUFFtag big = Layer(3, 100, 50);
  big.cellMultX = big.cellMultY = 2;
  r = Prepare(kRenderMono, BrushBlock(0, 3, 2, 0, 0), big);
  ASSERT_EQ(RLRealizeBrushMono(r), 0);
  // Each hatch row is sampled twice in the doubled cell, so rows 3 and 4 become 6 to 9.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(MaskBit(r, 0, y), y >= 6 && y <= 9) << y;
  r = Prepare(kRenderRGB24, BrushBlock(0, 3, 2, 0x0000FF, 2));
  ASSERT_EQ(RLRealizeBrushRGB24(r), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Adding 8 keeps the remainder from going negative: x = 0, y = 5 gives -5, then 3, which is
      // on the line.
      const bool line = ((x - y) % 8 + 8) % 8 == 3 || ((x - y) % 8 + 8) % 8 == 4;
      EXPECT_EQ(MaskBit(r, x, y), line) << x << "," << y;
      EXPECT_EQ(r->play.cell[(y * 3) * 8 + x], line ? 0xFF : 0xFF);  // red: the brush's and white's
      EXPECT_EQ(r->play.cell[(y * 3 + 1) * 8 + x], line ? 0x00 : 0xFF);
    }
  r = Prepare(kRenderIndex8, BrushBlock(0, 3, 2, 0x000007, 1));
  // For this format the level is written to the cell as an index, so 9 marks the background and
  // the brush's low byte, 7, the line.
  r->play.backgroundLevel = 9;
  ASSERT_EQ(RLRealizeBrushIndex8(r), 0);
  EXPECT_EQ(r->play.cell[3], 7);  // column 3: the vertical line
  EXPECT_EQ(r->play.cell[0], 9);
}

TEST_F(Realisers, MonoPatternsRepeatTheirPixelsAndPaintEverywhere) {
  PAGESTUFFtag big = Layer(3, 100, 50);
  big.cellMultX = big.cellMultY = 2;
  RLDEVICE* store = OpenStore(big);
  BitmapDesc d{0, 8, 8, 1, 1, 4, {}};
  Bytes bits;
  for (int y = 0; y < 8; ++y) Append(bits, Bytes{static_cast<uint8_t>(0x80 >> y), 0, 0, 0});
  // The pattern must be in the store before the brush is realised, as style 3 carries the
  // pattern's id, here 9, in the colour field.
  ASSERT_EQ(Feed(store, BitmapBlock(9, kBlockPattern, 3, d, bits)), 0);
  RLRENDERER* r = store->renderer;
  brush_ = BrushBlock(10, 3, 3, 9);
  r->play.brush = brush_.data();
  r->play.cell = r->cache[0].cell;
  r->play.mask = r->cache[0].mask;
  // Set pattern bits take the foreground, so a foreground of 255 makes the cell repeat the pattern
  // instead of inverting it.
  r->play.foregroundLevel = 255, r->play.backgroundLevel = 0;
  ASSERT_EQ(RLRealizeBrushMono(r), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Each pattern pixel covers 2 by 2 cell pixels: pixel (1, 1) fills columns and rows 2 and 3.
      EXPECT_EQ(CellBit(r, x, y), x / 2 == y / 2) << x << "," << y;
      EXPECT_TRUE(MaskBit(r, x, y));
    }
  EXPECT_EQ(RLFindSlot(store, 9, false)->flags & kSlotLocked, 0);  // let go again
}

TEST_F(Realisers, ColourPatternsLeaveTheBackgroundTransparent) {
  RLDEVICE* store = OpenStore(Layer(3, 100, 50), kRenderRGB24);
  BitmapDesc d{0, 8, 8, 3, 8, 8, {}};
  Bytes bits;
  for (int y = 0; y < 8; ++y)
    for (int p = 0; p < 3; ++p)
      for (int x = 0; x < 8; ++x) bits.push_back(x == y ? 0x40 : 0xFF);  // white but a grey diagonal
  ASSERT_EQ(Feed(store, BitmapBlock(9, kBlockPattern, 3, d, bits)), 0);
  RLRENDERER* r = store->renderer;
  brush_ = BrushBlock(10, 3, 3, 9);
  r->play.brush = brush_.data();
  r->play.cell = r->cache[0].cell;
  r->play.mask = r->cache[0].mask;
  // White pattern pixels match this background, so their mask bits stay clear, though their bytes
  // are still written to the cell.
  r->play.background = 0xFFFFFF;
  ASSERT_EQ(RLRealizeBrushRGB24(r), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(MaskBit(r, x, y), x == y);
      EXPECT_EQ(r->play.cell[(y * 3 + 2) * 8 + x], x == y ? 0x40 : 0xFF);
    }
  // A pattern larger than the cell, a pattern of another format, a
  // hollow brush: refused, the cell left as it was.
  BitmapDesc wide{0, 8, 16, 3, 8, 16, {}};
  // Only the width is too large: 16 pixels against a cell of 8.
  ASSERT_EQ(Feed(store, BitmapBlock(11, kBlockPattern, 3, wide, Bytes(8 * 3 * 16, 1))), 0);
  brush_ = BrushBlock(12, 3, 3, 11);
  r->play.brush = brush_.data();
  // Still 0x40 from the diagonal, while the wide pattern is filled with 1, so a copy begun before
  // the size check would show here.
  const uint8_t before = r->play.cell[0];
  EXPECT_EQ(RLRealizeBrushRGB24(r), kRPErrRenderList);
  brush_ = BrushBlock(13, 3, 1, 0);
  r->play.brush = brush_.data();
  EXPECT_EQ(RLRealizeBrushRGB24(r), kRPErrRenderList);
  EXPECT_EQ(r->play.cell[0], before);
}

}  // namespace
