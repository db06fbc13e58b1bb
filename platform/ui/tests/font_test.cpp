// Printer information contexts and the faces of the text engine.
#include <string>
#include <vector>

#include "platform/spooler/printer_table.h"
#include "platform/ui/print_dc.h"
#include "platform/ui/tests/ui_test_support.h"

namespace {

using namespace ui;
using ui_test::UiTest;

const char* const kTestFont = BREVANT_TEST_BDF;

TEST_F(UiTest, SpoolerContextsDescribeKnownPrintersAt600Dpi) {
  spl::PrinterRecord printer;
  printer.name = u"Desk";
  printer.port = u"LPT1:";
  printer.driver = u"Model";
  ASSERT_EQ(spl::AddPrinter(printer), 0u);
  EXPECT_EQ(CreateDCW(u"WINSPOOL", u"Nowhere", nullptr, nullptr), nullptr) << "a printer the spooler lacks";
  EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
  HDC dc = CreateDCW(u"winspool", u"desk", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 5100);
  DOCINFOW info;
  EXPECT_EQ(StartDocW(dc, &info), SP_ERROR) << "it describes the printer, it does not print";
  HDC mem = CreateCompatibleDC(dc);
  EXPECT_NE(mem, nullptr);
  DeleteDC(mem);
  EXPECT_TRUE(DeleteDC(dc));
}

struct Seen {
  std::u16string face;
  DWORD type;
  LONG height;
};

int Collect(const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM data) {
  auto* seen = reinterpret_cast<std::vector<Seen>*>(data);
  seen->push_back({lf->lfFaceName, type, tm->tmHeight});
  return seen->size() < 100 ? 1 : 0;
}

TEST_F(UiTest, EnumFontsListsTheEnginesFacesAndRegisteredOnes) {
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<Seen> seen;
  EXPECT_EQ(EnumFontsW(dc, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0].face, u"DejaVu Sans");
  EXPECT_EQ(seen[1].face, u"DejaVu Serif");
  EXPECT_EQ(seen[2].face, u"DejaVu Sans Mono");
  EXPECT_EQ(seen[0].type, TRUETYPE_FONTTYPE);

  EXPECT_FALSE(RegisterFontFile(u"Missing", "/nonexistent/font.bdf"));
  ASSERT_TRUE(RegisterFontFile(u"Brevant Test", kTestFont));
  seen.clear();
  EXPECT_EQ(EnumFontsW(dc, u"brevant test", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].face, u"Brevant Test");
  EXPECT_EQ(seen[0].type, RASTER_FONTTYPE);
  EXPECT_EQ(seen[0].height, 16) << "a bitmap face at its own size";

  // The procedure's 0 stops the enumeration and is the answer.
  int calls = 0;
  EXPECT_EQ(EnumFontsW(
                dc, nullptr,
                [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) {
                  ++*reinterpret_cast<int*>(data);
                  return 0;
                },
                reinterpret_cast<LPARAM>(&calls)),
            0);
  EXPECT_EQ(calls, 1);
  seen.clear();
  EXPECT_EQ(EnumFontsW(dc, u"No Such Face", Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(EnumFontsW(nullptr, nullptr, Collect, 0), 0);
  DeleteDC(dc);
}

}  // namespace
