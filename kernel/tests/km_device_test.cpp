// The device, its banding loop and print modes, played by the engine.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/km_device.h"
#include "kernel/km_entries.h"
#include "kernel/km_packets.h"
#include "kernel/tests/km_player_fixture.h"

namespace kgre {
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace kgre

namespace kmtest {
namespace {

using kgre::Point;

// Paints the whole band: one Paint group per band pass.
kgre::Page PaintPage() {
  kgre::PaintOp paint;
  static kgre::Brush black;
  black.solid_color = 0;
  paint.brush = &black;
  kgre::Page page;
  page.ops.push_back(paint);
  return page;
}

// The packets of a page of n sheets, each played twice.
std::string Sheets(int n) {
  std::string s = "page band";
  for (int k = 0; k < n; ++k) s += std::string(k ? " next" : "") + " Paint next Paint next";
  return s;
}

std::vector<Point> Twice(std::vector<Point> tiles) {
  std::vector<Point> out;
  for (Point p : tiles) out.insert(out.end(), {p, p});
  return out;
}

struct LayoutCase {
  const char* name;
  uint16_t mode;
  uint16_t scale;
  uint32_t mask;
  uint16_t rotated;
  std::vector<std::string> pages;
  std::vector<std::vector<Point>> origins;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layouts : public PlayerTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, PacketsAndBandOrigins) {
  const LayoutCase& c = GetParam();
  DRIVERDEVMODE dm = SmallDevMode(c.mode);
  dm.ScaleFactor = c.scale;
  dm.OptionBits = c.mask;
  dm.OutputRotated = c.rotated;
  kgre::PrinterDevice& d = Enable(&dm);
  kgre::Document doc;
  doc.pages.assign(c.pages.size(), PaintPage());
  ASSERT_TRUE(d.Play(doc));
  std::vector<std::string> tokens = Tokens(Read());
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens.front(), "doc");
  std::vector<std::string> pages;
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "page") pages.emplace_back();
    ASSERT_FALSE(pages.empty());
    pages.back() += (pages.back().empty() ? "" : " ") + tokens[i];
  }
  EXPECT_EQ(pages, c.pages);
  EXPECT_EQ(d.bands(), c.origins);
}

// Output paper 600 x 900 dots.
const LayoutCase kLayouts[] = {
    {"PrintModeZero", 0, 2, 0xFFFFFFFF, 0, {Sheets(1)}, {{{0, 0}, {0, 0}}}},
    {"PosterOfTwoEveryTile", 8, 2, 0xFFFFFFFF, 0, {Sheets(4)}, {Twice({{0, 0}, {300, 0}, {0, 450}, {300, 450}})}},
    {"PosterOfThreeNineSheets", 8, 3, 0xFFFFFFFF, 0, {Sheets(9)},
     {Twice({{0, 0}, {200, 0}, {400, 0}, {0, 300}, {200, 300}, {400, 300}, {0, 600}, {200, 600}, {400, 600}})}},
    {"PosterOfTwoTilesZeroAndThree", 8, 2, 0x9, 0, {Sheets(2)}, {Twice({{0, 0}, {300, 450}})}},
    {"HalfPagesTopAndBottom", 256, 2, 0xFFFFFFFF, 1, {Sheets(2)}, {Twice({{0, 0}, {0, 450}})}},
    {"HalfPagesLeftAndRight", 512, 2, 0xFFFFFFFF, 0, {Sheets(2)}, {Twice({{0, 0}, {300, 0}})}},
    // With no half left after the first (index 2, past the limit 1) the
    // page ends; with none at all it is played off the sheet once and no
    // sheet goes out.
    {"HalfPagesOnlyTheFirst", 512, 2, 0x1, 0, {Sheets(1)}, {Twice({{0, 0}})}},
    {"HalfPagesOnlyTheSecond", 256, 2, 0x2, 1, {Sheets(1)}, {Twice({{0, 450}})}},
    {"HalfPagesNoneLeft", 512, 2, 0x0, 0, {"page band Paint"}, {{{600, 0}}}},
    // Once the layout is done, a page is drawn once, suppressed, at the
    // origin of the next tile index (4: none is left).
    {"LaterPagesOfAFinishedLayout", 8, 2, 0x1, 0,
     {Sheets(1), "page suppress Paint", "page suppress Paint"},
     {Twice({{0, 0}}), {{0, 900}}, {{0, 900}}}},
};

INSTANTIATE_TEST_SUITE_P(Banding, Layouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// A poster's tiles left are the low 25 bits of the option bits, lowest
// first; without one, the poster's last tile (grid squared).
TEST(PosterTiles, TheMaskHoldsTwentyFiveTilesLowestFirst) {
  auto d = std::make_unique<KMDEVICE>();
  d->devmode.PrintModeCode = 8;
  d->devmode.ScaleFactor = 3;
  d->devmode.OptionBits = 0xFE000000u | 1u << 24 | 1u << 3;
  EXPECT_EQ(KMNextTileIndex(d.get()), 3u);
  KMMarkTileDone(d.get());
  EXPECT_EQ(KMNextTileIndex(d.get()), 24u);
  KMMarkTileDone(d.get());
  // The device mode is packed: its fields are compared by value.
  EXPECT_EQ(uint32_t{d->devmode.OptionBits}, 0xFE000000u) << "bits above the mask stay";
  EXPECT_EQ(KMNextTileIndex(d.get()), 9u);
  KMMarkTileDone(d.get());
  EXPECT_EQ(uint32_t{d->devmode.OptionBits}, 0xFE000000u);
}

TEST_F(PlayerTest, EnableDriverRefusesOldEnginesAndShortRecords) {
  kgre::DriverEnableData data{};
  kgre::EngSetLastError(0);
  EXPECT_FALSE(driver->EnableDriver(0x1FFFF, sizeof data, &data));
  EXPECT_EQ(kgre::EngGetLastError(), 119u);
  EXPECT_FALSE(driver->EnableDriver(0x20000, 11, &data));
  EXPECT_EQ(kgre::EngGetLastError(), 87u);
  EXPECT_FALSE(driver->EnableDriver(0x20000, sizeof data - 1, &data));
  EXPECT_FALSE(driver->EnableDriver(0x20000, sizeof data, nullptr));
  ASSERT_TRUE(driver->EnableDriver(0x20000, sizeof data, &data));
  EXPECT_EQ(data.driver_version, 0x20000u);
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < data.count; ++i) indices.push_back(data.entries[i].index);
  EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 7, 2, 3, 4, 57, 58, 35, 34, 33, 32, 18, 20, 19, 31, 17, 14, 15,
                                            16, 12, 23}));
}

// The start-of-document packet's device mode.
DRIVERDEVMODE DocDevMode(const KmStreamReader& r) {
  DRIVERDEVMODE dm{};
  for (const Group& g : r.groups())
    if (g.lead == KM_STARTDOC) std::memcpy(&dm, g.packets[0].bytes.data() + 4, sizeof dm);
  return dm;
}

TEST_F(PlayerTest, DefaultDevModeFollowsMetricSystem) {
  struct Case {
    std::vector<uint8_t> metric;  // empty: absent
    int16_t paper;
    uint16_t width, height, units, left;
  };
  for (const Case& c : {Case{{1, 0, 0, 0}, 9, 2400, 3321, 0, 39}, Case{{}, 1, 2400, 3138, 1, 75},
                        Case{{0, 0, 0, 0}, 1, 2400, 3138, 1, 75}}) {
    sink = kgre::RecorderSink();
    if (!c.metric.empty()) sink.SetPrinterData(u"MetricSystem", c.metric);
    kgre::DeviceSetup setup;
    setup.logical_address = std::u16string(40, u'L');
    kgre::PrinterDevice& d = Enable(nullptr, setup);
    ASSERT_TRUE(d.StartDoc(nullptr));
    DRIVERDEVMODE dm = DocDevMode(Read());
    EXPECT_EQ(dm.dmPublic.dmPaperSize, c.paper);
    EXPECT_EQ(dm.PrintableWidth, c.width);
    EXPECT_EQ(dm.PrintableHeight, c.height);
    EXPECT_EQ(dm.Units, c.units);
    EXPECT_EQ(dm.LeftMargin, c.left);
    EXPECT_EQ(std::u16string(dm.dmPublic.dmDeviceName), std::u16string(31, u'L'));
    EXPECT_EQ(uint32_t(dm.OptionBits), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(dm.PrivSignatureHead), kDevModeSignature);
    EXPECT_EQ(uint32_t(dm.PrivSignatureTail), kDevModeSignature);
    EXPECT_EQ(uint32_t(dm.UserModeText), 0u);
    EXPECT_EQ(dm.GdiXResolution, 300);
    device.reset();
  }
}

TEST_F(PlayerTest, OnlyAWholeDevModeIsTaken) {
  DRIVERDEVMODE dm = SmallDevMode();
  dm.dmPublic.dmDriverExtra = 100;  // says it is shorter than the driver's
  Enable(&dm).StartDoc(nullptr);
  EXPECT_EQ(DocDevMode(Read()).PrintableWidth, 2400);
  sink.blocks.clear();
  dm = SmallDevMode();
  Enable(&dm).StartDoc(nullptr);
  EXPECT_EQ(DocDevMode(Read()).PrintableWidth, 640);
}

TEST_F(PlayerTest, DocumentNameIsCutTo255Characters) {
  DRIVERDEVMODE dm = SmallDevMode();
  ASSERT_TRUE(Enable(&dm).StartDoc(std::u16string(300, u'n').c_str()));
  DRIVERDEVMODE got = DocDevMode(Read());
  EXPECT_EQ(std::u16string(got.DocumentName), std::u16string(255, u'n'));
}

TEST_F(PlayerTest, StartPageTwiceSendsOnePacket) {
  kgre::PrinterDevice& d = Banding();
  sink.blocks.clear();
  ASSERT_TRUE(d.SendPage());
  ASSERT_TRUE(d.StartPage());
  ASSERT_TRUE(d.StartPage());
  EXPECT_EQ(Join(Tokens(Read())), "page");
  EXPECT_EQ(Km()->page_count, 2u);
}

TEST_F(PlayerTest, AfterAFailedWriteTheBandsEnd) {
  kgre::PrinterDevice& d = Banding();
  sink.FailWrite(1);
  EXPECT_EQ(d.Draw(PaintPage().ops[0], {0, 0}), kgre::kFalse);
  kgre::Point origin{0, 0};
  EXPECT_FALSE(d.NextBand(&origin));
  EXPECT_EQ(origin.x, -1);
  EXPECT_FALSE(d.StartPage());
  EXPECT_FALSE(d.SendPage());
  // A new document clears the error.
  d.EndDoc();
  EXPECT_TRUE(d.StartDoc(u"again"));
  EXPECT_TRUE(d.StartPage());
}

TEST_F(PlayerTest, CapabilitiesFollowThePrintMode) {
  DRIVERDEVMODE dm = SmallDevMode();
  dm.XResolution = 600;  // overrides the public print quality
  dm.PrintableWidthMm = 54;
  dm.LeftMargin = 11;
  dm.FormatWidth = 700;
  kgre::PrinterDevice& d = Enable(&dm);
  const kgre::GdiInfo& g = d.gdi();
  EXPECT_EQ(g.version, 0x4003u);
  EXPECT_EQ(g.technology, 2u);
  EXPECT_EQ(g.horz_size, 54u);
  EXPECT_EQ(g.horz_res, 640u);
  EXPECT_EQ(g.vert_res, 480u);
  EXPECT_EQ(g.bits_pixel, 8u);
  EXPECT_EQ(g.planes, 3u);
  EXPECT_EQ(g.num_colors, 8u);
  EXPECT_EQ(g.log_pixels_x, 300u);
  EXPECT_EQ(g.aspect_xy, 424u);
  EXPECT_EQ(g.den_style_step, 12u);
  EXPECT_EQ(g.physical_offset.x, 11);
  EXPECT_EQ(g.physical_size.cx, 700);
  EXPECT_EQ(g.ht_pattern_size, 3u);
  EXPECT_EQ(g.ht_output_format, 6u);
  EXPECT_EQ(g.ht_flags, 2u);
  EXPECT_EQ(d.devinfo().graphics_caps, 0x10u);
  EXPECT_EQ(d.devinfo().dither_format, 5u);
  EXPECT_NE(d.devinfo().default_palette, nullptr);
  for (kgre::Surface* p : d.patterns()) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(d.engine()->hooks, 0x5FBu);
  EXPECT_TRUE(d.engine()->banding);
  EXPECT_EQ(Km()->devmode.dmPublic.dmPrintQuality, 600);
  EXPECT_EQ(Km()->band.x_resolution, 600);
  // One sheet of 640 x 480, bottom-up, white.
  const kgre::Surface* s = d.surface();
  EXPECT_EQ(s->size.cx, 640);
  EXPECT_EQ(s->delta, -80);
  EXPECT_EQ(s->format, kgre::kBmf1Bpp);
  EXPECT_EQ(static_cast<const uint8_t*>(s->bits)[s->bit_bytes - 1], 0xFF);

  dm = SmallDevMode(8);
  dm.OutPrintableWidthMm = 77;
  dm.OutPrintableWidth = 601;  // 601 / 2 = 300 pixels: 40 bytes a row
  dm.ScaledXResolution = 150;
  kgre::PrinterDevice& poster = Enable(&dm);
  EXPECT_EQ(poster.gdi().horz_size, 77u);
  EXPECT_EQ(poster.gdi().horz_res, 601u);
  EXPECT_EQ(poster.gdi().log_pixels_x, 150u);
  EXPECT_EQ(poster.surface()->size.cx, 300);
  EXPECT_EQ(poster.surface()->delta, -40);
  EXPECT_EQ(Km()->band.x_resolution, 150);
}

TEST_F(PlayerTest, ShortCapabilityRecordsAreFilledAsFarAsTheyGo) {
  kgre::DeviceSetup setup;
  setup.gdi_size = 8;
  setup.dev_size = 4;
  DRIVERDEVMODE dm = SmallDevMode();
  kgre::PrinterDevice& d = Enable(&dm, setup);
  EXPECT_EQ(d.gdi().technology, 2u);
  EXPECT_EQ(d.gdi().horz_size, 0u);
  EXPECT_EQ(d.devinfo().graphics_caps, 0x10u);
  EXPECT_EQ(d.devinfo().dither_format, 0u);
}

TEST_F(PlayerTest, ModuleOrMemoryFailuresFailTheEnable) {
  DRIVERDEVMODE dm = SmallDevMode();
  kgre::FailModuleLoads(true);
  device = std::make_unique<kgre::PrinterDevice>(*driver, &sink);
  EXPECT_FALSE(device->Enable(&dm));
  kgre::FailModuleLoads(false);
  for (uint32_t nth = 1; nth <= 3; ++nth) {
    kgre::FailAllocation(nth);
    EXPECT_FALSE(device->Enable(&dm)) << nth;
  }
  kgre::FailAllocation(0);
  EXPECT_TRUE(device->Enable(&dm));
}

TEST_F(PlayerTest, AnInvalidDeviceIsNeverWritten) {
  std::vector<uint8_t> junk(sizeof(KMDEVICE), 0x5A);
  const std::vector<uint8_t> before = junk;
  kgre::Surface s;
  s.device = junk.data();
  kgre::EngSetLastError(0);
  EXPECT_FALSE(Entry<kgre::PageFn>(kgre::kIndexStartPage)(&s));
  EXPECT_EQ(kgre::EngGetLastError(), 87u);
  kgre::Point o;
  EXPECT_FALSE(Entry<kgre::BandFn>(kgre::kIndexNextBand)(&s, &o));
  EXPECT_FALSE(Entry<kgre::StartDocFn>(kgre::kIndexStartDoc)(&s, u"x", 1));
  EXPECT_FALSE(Entry<kgre::ResetPDEVFn>(kgre::kIndexResetPDEV)(junk.data(), junk.data()));
  EXPECT_EQ(junk, before);
  EXPECT_TRUE(sink.blocks.empty());
}

}  // namespace
}  // namespace kmtest
