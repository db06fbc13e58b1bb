// The NT text path: text packets drawn by the font engine into the layer's
// canvas and recorded cell by cell as stretched bitmaps painted with the
// text colour.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "engine/dev_cont.h"
#include "monitor/vp_cap_records.h"
#include "platform/spooler/printer_table.h"
#include "platform/ui/gdi.h"
#include "render/nt_text.h"
#include "render/rl_bytes.h"
#include "render/testing/rl_disasm.h"
#include "render/testing/rl_fixture.h"
#include "render/testing/text_packet.h"

namespace {

using namespace rptest;
using Pixels = std::set<std::pair<int, int>>;
using Rect = std::array<int16_t, 4>;

class NTText : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(ui::RegisterFontFile(u"Brevant Test", BREVANT_TEST_BDF));
    OpenRecorder(Page());
  }
  // A square page of eight bands: the canvas is as wide as the page.
  static PAGESTUFFtag Page() { return Layer(8, 100, 100, 800); }
  int32_t Draw(const TextRun& run, Res_2d res = {600, 600}, const CVRECT* clip = nullptr) {
    const auto bytes = TextPacket(run);
    return RBNTTextOut(&recorder, &dc, reinterpret_cast<const KM_TEXTOUT_PACKET*>(bytes.data()), &res, u"Desk", nullptr,
                       clip);
  }
  NTTextState* State() { return static_cast<NTTextState*>(recorder.recorder->ntText); }
  // The destination rectangles of the recorded cells, in recording order.
  static std::vector<Rect> Cells(const StoreImage& image) {
    std::vector<Rect> out;
    for (const auto& [id, bytes] : image.objects)
      if (rl::Get16(bytes.data() + 4) == kBlockStretched) {
        Rect r;
        for (int i = 0; i < 4; ++i) r[i] = static_cast<int16_t>(rl::Get16(bytes.data() + 20 + 2 * i));
        if (out.empty() || out.back() != r) out.push_back(r);  // one call may leave a piece per band
      }
    return out;
  }
  Pixels Played() { return Ink(8); }
  // The test font's "I": two columns three right of the pen, twelve rows
  // over the baseline.
  static Pixels LetterI(int x, int baseline) {
    Pixels p;
    for (int y = baseline - 12; y < baseline; ++y) p.insert({x + 3, y}), p.insert({x + 4, y});
    return p;
  }
};

TEST_F(NTText, EachCharacterIsACellPaintedWithTheTextColourWhereTheCanvasHasInk) {
  TextRun run;
  run.text = u"II";
  run.positions = {{100, 50}, {108, 150}};
  run.foreground = 0x000000;
  EXPECT_EQ(Draw(run), 1);
  const StoreImage image = CloseRecorder();
  // Ascent 12 + descent 4: half a cell (8) either side of the 8-pixel advance.
  EXPECT_EQ(Cells(image), (std::vector<Rect>{{92, 38, 116, 54}, {100, 138, 124, 154}}));
  // Each cell: ROP 0xB8 with the solid brush of the text colour.
  EXPECT_EQ(BandText(image, 0).rfind("27 2 0x1 0x0\n21 0xB8\n16 0xFF000000\n1 38\n3 92\n", 0), 0u)
      << BandText(image, 0);
  Pixels want = LetterI(100, 50);
  want.merge(LetterI(108, 150));
  EXPECT_EQ(Played(), want);
}

TEST_F(NTText, CellsAtTheCanvasEdgesAreMovedInsideOrShortened) {
  TextRun run;
  run.text = u"III";
  // Left of the canvas: recorded from column 0 with its full width. At the
  // last columns: one narrower than the edge. Past the canvas: skipped.
  run.positions = {{2, 50}, {790, 50}, {820, 50}};
  EXPECT_EQ(Draw(run), 1);
  const StoreImage image = CloseRecorder();
  EXPECT_EQ(Cells(image), (std::vector<Rect>{{0, 38, 24, 54}, {782, 38, 799, 54}}));
  Pixels want = LetterI(2, 50);
  want.merge(LetterI(790, 50));
  EXPECT_EQ(Played(), want);
}

TEST_F(NTText, PositionsHeightAndClipAreScaledToTheDeviceOnlyWhenResolutionsDiffer) {
  TextRun run;
  run.text = u"I";
  run.positions = {{50, 25}};
  run.unitsPerEm = 8;
  const CVRECT clip{0, 0, 52, 100};  // device column 104 and on are clipped
  EXPECT_EQ(Draw(run, Res_2d{300, 300}, &clip), 1);
  EXPECT_EQ(State()->drawX, 300);
  EXPECT_EQ(State()->devX, 600);
  const StoreImage image = CloseRecorder();
  EXPECT_EQ(Cells(image), (std::vector<Rect>{{92, 38, 116, 54}}));
  Pixels want;
  for (int y = 38; y < 50; ++y) want.insert({103, y});
  EXPECT_EQ(Played(), want);
}

TEST_F(NTText, PacketsOfALayerShareOneCanvasAndANewPageMakesAnother) {
  TextRun run;
  run.text = u"I";
  run.positions = {{100, 50}};
  ASSERT_EQ(Draw(run), 1);
  NTTextState* first = State();
  ASSERT_NE(first, nullptr);
  const ui::HDC dc_of_first = first->memoryDc;
  EXPECT_EQ(first->width, 800);
  EXPECT_EQ(first->height, 800);
  EXPECT_EQ(first->rowBytes, 100u);
  ui::GdiFlush();
  run.opaque = {1, 2, 3, 4};
  ASSERT_EQ(Draw(run), 1);
  EXPECT_EQ(State(), first);
  EXPECT_EQ(State()->memoryDc, dc_of_first);
  EXPECT_EQ(ui::GetBkMode(dc_of_first), ui::OPAQUE);
  run.opaque = {};
  ASSERT_EQ(Draw(run), 1);
  EXPECT_EQ(ui::GetBkMode(dc_of_first), ui::TRANSPARENT) << "an all-zero opaque rectangle";
  CloseRecorder();
  EXPECT_EQ(Played(), LetterI(100, 50));

  // The next page starts without a canvas; the context's layout mode 32
  // turns it to landscape.
  OpenRecorder(Layer(2, 100, 100, 150));
  EXPECT_EQ(State(), nullptr);
  dc.layoutMode = 32;
  ASSERT_EQ(Draw(run), 1);
  EXPECT_EQ(State()->width, 200);
  EXPECT_EQ(State()->height, 150);
  CloseRecorder();
  // On a rotated page the same layout mode gives a portrait canvas.
  PAGESTUFFtag turned = Layer(2, 100, 100, 200);
  turned.rotated = 1;
  turned.pageLength = 150;
  turned.printableWidth = 150;
  turned.printableLength = 200;
  OpenRecorder(turned);
  ASSERT_EQ(Draw(run), 1);
  EXPECT_EQ(State()->width, 150);
  EXPECT_EQ(State()->height, 200);
}

TEST_F(NTText, AFaceTooLongForTheFontRecordFallsBackToTheDefaultFace) {
  TextRun run;
  run.text = u"I";
  run.positions = {{100, 50}};
  run.face = u"Brevant Test" + std::u16string(20, u'x');  // 32 characters
  run.foreground = 0x00123456;
  ASSERT_EQ(run.face.size(), 32u);
  ASSERT_EQ(Draw(run), 1);
  ui::HDC dc_ = ui::CreateCompatibleDC(nullptr);
  ui::HFONT font = ui::CreateFontW(-16, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ui::SelectObject(dc_, font);
  ui::TEXTMETRICW tm;
  ui::GetTextMetricsW(dc_, &tm);
  ui::DeleteDC(dc_);
  ui::DeleteObject(font);
  const StoreImage image = CloseRecorder();
  ASSERT_EQ(Cells(image).size(), 1u);
  EXPECT_EQ(Cells(image)[0][1], 50 - tm.tmAscent) << "the default face's ascent, not the test font's 12";
  EXPECT_NE(tm.tmAscent, 12);
  EXPECT_NE(BandText(image, 0).find("16 0xFF123456\n"), std::string::npos) << BandText(image, 0);
}

TEST_F(NTText, PacketsThatDoNotFitTheirSizeOrAMissingLayerDrawNothing) {
  TextRun run;
  run.text = u"II";
  run.positions = {{100, 50}, {120, 50}};
  auto bytes = TextPacket(run);
  rl::Put32(bytes.data() + 88, 0x20000000);  // a glyph count far past the packet
  const Res_2d res{600, 600};
  EXPECT_EQ(RBNTTextOut(&recorder, &dc, reinterpret_cast<const KM_TEXTOUT_PACKET*>(bytes.data()), &res, u"Desk",
                        nullptr, nullptr),
            1);
  EXPECT_EQ(State(), nullptr);
  RBDEVICE none{};
  EXPECT_EQ(RBNTTextOut(&none, &dc, reinterpret_cast<const KM_TEXTOUT_PACKET*>(bytes.data()), &res, u"Desk", nullptr,
                        nullptr),
            -1610);
  EXPECT_TRUE(CloseRecorder().objects.empty());
}

TEST_F(NTText, TheCanvasMatchesTheSpoolersPrinter) {
  spl::PrinterRecord printer;
  printer.name = u"Desk";
  printer.port = u"LPT1:";
  printer.driver = u"Model";
  ASSERT_EQ(spl::AddPrinter(printer), 0u);
  TextRun run;
  run.text = u"I";
  run.positions = {{100, 50}};
  ASSERT_EQ(Draw(run), 1);
  EXPECT_EQ(State()->info->bmiHeader.biXPelsPerMeter, 24000);
  EXPECT_EQ(State()->info->bmiHeader.biClrUsed, 2u);
}

// DejaVu through the packet's transform: design units scaled to pixels.
TEST_F(NTText, OutlineFontsFollowTheTransformAndKeepTheirSpacing) {
  const float s = 32.0f / 2048;
  TextRun run;
  run.face = u"DejaVu Sans";
  run.unitsPerEm = 2048;
  run.text = u"-";
  run.positions = {{200, 100}};
  run.transform = {0, -s, s, 0, 0, 0};  // a quarter turn
  ASSERT_EQ(Draw(run), 1);
  StoreImage image = CloseRecorder();
  ASSERT_EQ(Cells(image).size(), 1u);
  const Rect turned = Cells(image)[0];
  EXPECT_GT(turned[3] - turned[1], turned[2] - turned[0]) << "the cell stands on its end";
  Pixels ink = Played();
  ASSERT_FALSE(ink.empty());
  int left = 800, right = 0, top = 200, bottom = 0;
  for (auto [x, y] : ink) left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_GT(bottom - top, 2 * (right - left)) << "the hyphen stands upright";

  // An upright line at the kernel's positions: its ink spans the text's
  // extent as the font engine measures it, less the side bearings.
  OpenRecorder(Page());
  ui::HDC mdc = ui::CreateCompatibleDC(nullptr);
  ui::HFONT font = ui::CreateFontW(-2048, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"DejaVu Sans");
  ui::SelectObject(mdc, font);
  run.text = u"HHHH";
  run.transform = {s, 0, 0, s, 0, 0};
  run.positions.clear();
  for (int i = 0; i < 4; ++i) {
    ui::SIZE prefix{};
    ui::GetTextExtentPoint32W(mdc, u"HHHH", i, &prefix);
    run.positions.push_back({100 + static_cast<int32_t>(std::lround(prefix.cx * s)), 100});
  }
  ui::SIZE all{};
  ui::GetTextExtentPoint32W(mdc, u"HHHH", 4, &all);
  ui::GLYPHMETRICS gm;
  ui::GetGlyphOutlineW(mdc, 'H', ui::GGO_METRICS, &gm, 0, nullptr, nullptr);
  const double bearing = gm.gmptGlyphOrigin.x * s, trailing = (gm.gmCellIncX - gm.gmptGlyphOrigin.x - int(gm.gmBlackBoxX)) * s;
  ui::DeleteDC(mdc);
  ui::DeleteObject(font);
  ASSERT_EQ(Draw(run), 1);
  CloseRecorder();
  ink = Played();
  left = 800, right = 0;
  for (auto [x, y] : ink) left = std::min(left, x), right = std::max(right, x + 1);
  EXPECT_NEAR(left, 100 + bearing, 1);
  EXPECT_NEAR(right - left, all.cx * s - bearing - trailing, 1);
}

}  // namespace
