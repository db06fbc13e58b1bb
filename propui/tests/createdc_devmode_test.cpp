// The device-context fix-up for every print mode on the models' papers.
#include <fstream>

#include "monitor/tests/cap_test_support.h"
#include "propui/devmode_edit.h"
#include "propui/paper_format.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

class CreateDc : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    win::SetMainModuleBaseNameForTest(u"spoolss");
  }
  // The record after the fix-up, and its status.
  int32_t Fix(const char16_t* printer, DRIVERDEVMODE* dm) {
    int32_t st = 1;
    PerPrinter p(&st, u"", printer);
    EXPECT_EQ(st, 0);
    return FixCreateDCDevMode(dm, p);
  }
  PAPERFORMAT Format(const char16_t* printer, uint16_t system_paper, int32_t orientation, uint16_t res = 300) {
    int32_t st = 1;
    PerPrinter p(&st, u"", printer);
    VPCapabilities* caps = nullptr;
    EXPECT_EQ(VPCapabilities::VPCapGetPointer(caps, p), 0);
    uint16_t id = 0;
    EXPECT_EQ(VPCapabilities::ConvertPaperSizes(6, system_paper, &id), 0);
    PAPERFORMAT f{};
    EXPECT_EQ(caps->GetPaperFormat(&f, id, res, res, uint16_t(orientation), 2550, 3300), 0);
    return f;
  }
  static DRIVERDEVMODE Letter(uint16_t mode) {
    DRIVERDEVMODE dm = Defaults(u"Office");
    dm.PrintModeCode = mode;
    dm.OutputPaperSize = 1;  // the C12 takes letter-width papers only
    dm.ScaledXResolution = dm.ScaledYResolution = 1234;  // visible when untouched
    return dm;
  }
};

// Print mode 32 prints two document pages side by side: the output paper
// comes from the document paper (both as internal paper ids) by a fixed
// table; other papers keep the output paper they had.
TEST_F(CreateDc, BookletOutputPaperByTheDocumentPaper) {
  const struct {
    uint16_t document, output;  // internal ids; 0xFFFF: kept
  } rows[] = {{27, 0}, {4, 3}, {5, 22}, {0, 20}, {3, 21}, {1, 0xFFFF}};
  for (const auto& r : rows) {
    uint16_t paper = 0, expected = 7;
    ASSERT_EQ(VPCapabilities::ConvertPaperSizes(5, r.document, &paper), 0) << r.document;
    if (r.output != 0xFFFF) {
      ASSERT_EQ(VPCapabilities::ConvertPaperSizes(5, r.output, &expected), 0) << r.output;
    }
    DRIVERDEVMODE dm = Defaults(u"Wide");
    dm.PrintModeCode = 32;
    dm.dmPublic.dmPaperSize = int16_t(paper);
    dm.OutputPaperSize = 7;
    Fix(u"Wide", &dm);
    EXPECT_EQ(dm.OutputPaperSize, expected) << r.document;
  }
}

TEST_F(CreateDc, NormalModeSetsTheDocumentGeometryOnly) {
  DRIVERDEVMODE dm = Letter(0);
  ASSERT_EQ(Fix(u"Office", &dm), 0);
  const PAPERFORMAT d = Format(u"Office", 1, 1);
  const int pw = d.width - d.left - d.right, ph = d.height - d.top - d.bottom;
  EXPECT_EQ(dm.PrintableWidth, pw);
  EXPECT_EQ(dm.PrintableHeight, ph);
  EXPECT_EQ(dm.PrintableWidthMm, pw * 254 / 3000);
  EXPECT_EQ(dm.PrintableHeightMm, ph * 254 / 3000);
  EXPECT_EQ(dm.LeftMargin, d.left);
  EXPECT_EQ(dm.TopMargin, d.top);
  EXPECT_EQ(dm.FormatWidth, d.width);
  EXPECT_EQ(dm.FormatHeight, d.height);
  EXPECT_EQ(dm.ScaledXResolution, 1234);
  EXPECT_EQ(dm.OutFormatWidth, 0);  // no output paper in the normal mode
  EXPECT_EQ(dm.dmPublic.dmPrintQuality, 300);
  EXPECT_EQ(dm.BannerPage, 0);
}

TEST_F(CreateDc, PagesPerSheetTileTheOutputPaper) {
  const uint16_t grids[4][2] = {{1, 2}, {2, 2}, {2, 4}, {4, 4}};
  for (uint16_t n = 1; n <= 5; ++n) {
    DRIVERDEVMODE dm = Letter(16);
    dm.PagesPerSheet = n;
    ASSERT_EQ(Fix(u"Office", &dm), 0);
    if (n == 5) {
      EXPECT_EQ(dm.ScaledXResolution, 1234);
      EXPECT_EQ(dm.dmPublic.dmPrintQuality, 1234);
      continue;
    }
    PAPERFORMAT out = Format(u"Office", dm.OutputPaperSize, 1);
    const uint16_t s = TilePaperFormat(&out, Format(u"Office", 1, 1), grids[n - 1][0], grids[n - 1][1], 1, 300);
    ASSERT_NE(s, 0);
    EXPECT_EQ(dm.ScaledXResolution, s) << n;
    EXPECT_EQ(dm.ScaledYResolution, s);
    EXPECT_EQ(dm.dmPublic.dmPrintQuality, int16_t(s));
    EXPECT_EQ(dm.dmPublic.dmLogPixels, s);
    EXPECT_EQ(dm.YResolution, s);
    EXPECT_EQ(dm.OutFormatWidth, out.width);
    EXPECT_EQ(dm.OutFormatHeight, out.height);
    EXPECT_EQ(uint32_t(dm.dmPublic.dmPelsWidth), uint32_t(out.width - out.left - out.right));
  }
  // Eight pages: a 2 x 4 grid of cells narrower than those of four.
  DRIVERDEVMODE four = Letter(16), eight = Letter(16);
  four.PagesPerSheet = 2, eight.PagesPerSheet = 3;
  ASSERT_EQ(Fix(u"Office", &four), 0);
  ASSERT_EQ(Fix(u"Office", &eight), 0);
  EXPECT_LT(eight.OutFormatHeight, four.OutFormatHeight);
}

TEST_F(CreateDc, BannerBothWays) {
  for (int16_t orientation : {1, 2}) {
    DRIVERDEVMODE dm = Letter(4);
    dm.dmPublic.dmOrientation = orientation;
    ASSERT_EQ(Fix(u"Office", &dm), 0);
    EXPECT_EQ(dm.BannerPage, 1);
    EXPECT_EQ(dm.ScaledXResolution, 300);
    EXPECT_EQ(dm.ScaledYResolution, 300);
    const PAPERFORMAT d = Format(u"Office", 1, orientation);
    EXPECT_EQ(dm.OutFormatWidth, d.width);
    EXPECT_EQ(dm.OutFormatHeight, d.height);
    if (orientation == 1) {
      EXPECT_EQ(dm.OutTopMargin, 0);
      EXPECT_EQ(dm.OutPrintableHeight, dm.OutFormatHeight);
      EXPECT_EQ(dm.OutLeftMargin, d.left);
    } else {
      EXPECT_EQ(dm.dmPublic.dmOrientation, 2);
      EXPECT_EQ(dm.OutLeftMargin, 0);
      EXPECT_EQ(dm.OutPrintableWidth, dm.OutFormatWidth);
      EXPECT_EQ(dm.OutTopMargin, d.top);
    }
  }
  DRIVERDEVMODE other = Letter(8);
  other.BannerPage = 1;
  ASSERT_EQ(Fix(u"Office", &other), 0);
  EXPECT_EQ(other.BannerPage, 0);
}

TEST_F(CreateDc, ScalingModesFitTheDocumentOnTheOutputPaper) {
  // 1 and 2: the page at the device mode's resolution fitted on the output.
  for (uint16_t mode : {1, 2}) {
    DRIVERDEVMODE dm = Letter(mode);
    ASSERT_EQ(Fix(u"Office", &dm), 0);
    PAPERFORMAT out = Format(u"Office", dm.OutputPaperSize, 1);
    const uint16_t s = FitPaperFormat(&out, Format(u"Office", 1, 1), 300);
    EXPECT_EQ(dm.ScaledXResolution, s) << mode;
    EXPECT_EQ(dm.OutFormatWidth, out.width);
  }
  // 8 on its own paper: the format times the factor, the resolutions too.
  DRIVERDEVMODE poster = Letter(8);
  poster.dmPublic.dmPaperSize = int16_t(poster.OutputPaperSize);
  poster.ScaleFactor = 3;
  ASSERT_EQ(Fix(u"Office", &poster), 0);
  const PAPERFORMAT d = Format(u"Office", poster.OutputPaperSize, 1);
  EXPECT_EQ(poster.ScaledXResolution, 900);
  EXPECT_EQ(poster.OutFormatWidth, d.width * 3);
  EXPECT_EQ(poster.OutLeftMargin, d.left * 3);
  // 256: the output turned, one side doubled, the page fitted onto it.
  DRIVERDEVMODE half = Letter(256);
  ASSERT_EQ(Fix(u"Office", &half), 0);
  EXPECT_EQ(half.OutputRotated, 1);
  PAPERFORMAT out = Format(u"Office", half.OutputPaperSize, 1);
  RotatePaperFormat(&out, 1);
  out.height = uint16_t(out.height * 2), out.top = uint16_t(out.top * 2), out.bottom = uint16_t(out.bottom * 2);
  out.minTop = uint16_t(out.minTop * 2), out.minBottom = uint16_t(out.minBottom * 2);
  const uint16_t s = FitPaperFormat(&out, Format(u"Office", 1, 1), 300);
  EXPECT_EQ(half.ScaledXResolution, s);
  EXPECT_EQ(half.OutFormatHeight, out.height);
  // 32: two letter pages on tabloid (system paper 3), at the paper's
  // resolution unless fitted.
  DRIVERDEVMODE halves = Letter(32);
  ASSERT_EQ(Fix(u"Wide", &halves), 0);
  EXPECT_EQ(halves.OutputPaperSize, 3);
  EXPECT_EQ(halves.ScaledXResolution, 300);
  PAPERFORMAT tabloid = Format(u"Wide", 3, 1);
  HalvePaperFormat(&tabloid, 1);
  EXPECT_EQ(halves.OutFormatWidth, tabloid.width);
  halves = Letter(32);
  halves.Flag9556 = 1;
  ASSERT_EQ(Fix(u"Wide", &halves), 0);
  tabloid = Format(u"Wide", 3, 1);
  HalvePaperFormat(&tabloid, 1);
  EXPECT_EQ(halves.ScaledXResolution, FitPaperFormat(&tabloid, Format(u"Wide", 1, 1), 300));
}

TEST_F(CreateDc, BigPapersArePrintedInHalvesAndAFailingPaperChangesNothing) {
  // C size (system paper 24, internal 29) on the VX40.
  DRIVERDEVMODE dm = Defaults(u"Wide");
  dm.dmPublic.dmPaperSize = 24;
  dm.OptionBits = 0xFFFFFFFF;
  DRIVERDEVMODE expected_mode = dm;
  ASSERT_EQ(Fix(u"Wide", &dm), 0);
  EXPECT_EQ(dm.PrintModeCode, 512);
  EXPECT_EQ(dm.OutputPaperSize, 3);
  EXPECT_EQ(uint32_t(dm.OptionBits), 3u);
  EXPECT_EQ(dm.ScaledXResolution, 300);  // printed unscaled
  EXPECT_EQ(dm.OutFormatWidth, dm.FormatWidth);
  // In the poster mode it is left alone.
  expected_mode.PrintModeCode = 8;
  ASSERT_EQ(Fix(u"Wide", &expected_mode), 0);
  EXPECT_EQ(expected_mode.PrintModeCode, 8);
  EXPECT_EQ(uint32_t(expected_mode.OptionBits), 0xFFFFFFFFu);

  // A paper the model does not have (A3 on the C12), an unknown paper and
  // an unknown resolution: the status, the record as it was.
  for (auto change : {+[](DRIVERDEVMODE& d) { d.dmPublic.dmPaperSize = 8; },
                      +[](DRIVERDEVMODE& d) { d.dmPublic.dmPaperSize = 999; },
                      +[](DRIVERDEVMODE& d) { d.GdiXResolution = 0; }}) {
    DRIVERDEVMODE bad = Letter(16);
    change(bad);
    const DRIVERDEVMODE before = bad;
    EXPECT_LT(Fix(u"Office", &bad), 0);
    EXPECT_EQ(Bytes(bad), Bytes(before));
  }
}

TEST_F(CreateDc, PaperThirtyIsPrintedInHalvesToo) {
  // A model file of its own holding internal papers 29 and 30.
  captest::CapImage img;
  img.Papers({{0, 20400, 26400, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90},
              {20, 26400, 40800, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90},
              {21, 28080, 39600, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90},
              {29, 20400, 26400, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90},
              {30, 20400, 26400, 600, 600, 96, 1104, 600, 600, 600, 1200, 0, 90}});
  img.Media({{0x0C00, 0, 2, 0, 16, 16, 16}});
  auto bytes = img.Bytes();
  std::filesystem::remove(win::DriversDir() / "MODCAP1.CVC");
  std::ofstream(win::DriversDir() / "MODCAP1.CVC", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  AddPrinter(u"Desk", u"LPT3:", u"CV Brevant B87 Printer");
  for (int16_t paper : {24, 289}) {
    DRIVERDEVMODE dm = Defaults(u"Desk");
    dm.dmPublic.dmPaperSize = paper;
    dm.PrintModeCode = 32;
    ASSERT_EQ(Fix(u"Desk", &dm), 0) << paper;
    EXPECT_EQ(dm.PrintModeCode, 512);
    EXPECT_EQ(dm.OutputPaperSize, paper == 24 ? 3 : 8);
    EXPECT_EQ(uint32_t(dm.OptionBits), 3u);
  }
}

}  // namespace
