/*
 * Compares the settings line with complete expected strings and then checks single codes inside
 * it. The tables of codes start each case from a new HeaderFixture, change one or two settings and
 * look for the resulting text in mode 2, where labels mark the place of an item. The registry
 * value and the spool file are set up by the tests that need them. ApplicationName is tested on
 * its own, since its result depends on the raw bytes of the name and the system's character step.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/ddi_profiler.h"
#include "engine/spoolfil.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "plugins/teststmp/header_text.h"
#include "plugins/teststmp/tests/header_fixture.h"

namespace {

using teststmp::ApplicationName;
using teststmp::HeaderText;

const char16_t kComputerKey[] = u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName";

std::string Narrow(const std::u16string& s) { return win::ToUtf8(s); }

// The settings part of the fixture's line, up to the product, in each mode.
const std::u16string kMode2 =
    u"Report (Chromant=MBP PrintQuality=PRS Orientation=LAN PaperSize=A4P Source=SSF PaperType=BPF Copies=3 "
    u"Ordered=1 SpecialFeature=BB12Mirror=1 PgBdr=0 MDup=LE Halftoning=SCA Intensity=DKS PenSet=KCMY NumClrs=Med "
    u"Report=300dpi PrintMode(K Render=600x600,1,CMY Render=300x300,24,K Print=600x600,H3,CMY Print=300x300,8i "
    u"Dyes=4 Shingling=SMART Tusf Tes HiG kFNew rK UCR HT=SPFED RPLs=2 PCI=5)Spool=ON ";
// Of the labels that change with the mode, mode 1 keeps the short forms R=, P=, S=, SF= and OP=
// and drops the others; Copies=, MDup= and NumClrs= do not depend on it.
const std::u16string kMode1 =
    u"Report (MBP PRS LAN A4P SSF BPF Copies=3 OP=1 SF=BB12Mirror=1 PgBdr=0 MDup=LE SCA DKS KCMY NumClrs=Med "
    u"Report=300dpi PrintMode(R=600x600,1,300x300,24,P=600x600,H3,300x300,8i Dyes=4 S=SMART Tusf Tes HiG kFNew "
    u"rK UCR HT=SPFED RPLs=2 PCI=5)Spool=ON ";
const std::u16string kProduct = u" with Brevant Printer Driver v11.0";

// The underscore keeps the class apart from the function HeaderText, which is in scope here.
class HeaderText_ : public testing_support::RootTest {};

TEST_F(HeaderText_, GoldenLinesInBothModes) {
  HeaderFixture f;
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", kComputerKey, u"ComputerName",
                                    win::RegValue::Text(u"PRINTHOST")),
            win::Status::Ok);
  // Index 2 is the only counter that is not 0, so exactly one appears after the computer's name.
  f.page.callCounts[2] = 5;
  const std::u16string counter = u" " + std::u16string(DDIProfiler::KindName(2)) + u"=5";
  const std::u16string tail = u"Refina=TRUE OS=WinNT ComputerName= PRINTHOST" + counter;
  // The size item ends in a space and the product text starts with one, so two spaces meet here;
  // the SpoolSize=0 used further down ends without one.
  EXPECT_EQ(Narrow(HeaderText(f.dc, 2, true)), Narrow(kMode2 + u"RBPASize=1234l " + kProduct + tail));
  EXPECT_EQ(Narrow(HeaderText(f.dc, 1, true)), Narrow(kMode1 + u"RBPASize=1234l " + kProduct + tail));

  // Without the system items (the settings did not open) the line ends with
  // the product.
  EXPECT_EQ(Narrow(HeaderText(f.dc, 1, false)), Narrow(kMode1 + u"RBPASize=1234l " + kProduct));

  // No spill file, no computer name, no counters, no synthesis.
  f.dc.spillHandle = 0;
  f.page.callCounts[2] = 0;
  f.dc.upscaling = 0;
  ASSERT_EQ(win::Registry::DeleteValue(u"HKEY_LOCAL_MACHINE", kComputerKey, u"ComputerName"), win::Status::Ok);
  EXPECT_EQ(Narrow(HeaderText(f.dc, 2, true)), Narrow(kMode2 + u"SpoolSize=0" + kProduct + u"Refina=FALSE OS=WinNT"));

  // A computer name longer than its 128-byte buffer cannot be read.
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", kComputerKey, u"ComputerName",
                                    win::RegValue::Text(std::u16string(64, u'N'))),
            win::Status::Ok);
  // 64 letters and the terminating 0 take 130 bytes. The line is the same as with no name at all;
  // no shortened name is shown.
  EXPECT_EQ(Narrow(HeaderText(f.dc, 2, true)), Narrow(kMode2 + u"SpoolSize=0" + kProduct + u"Refina=FALSE OS=WinNT"));
}

TEST_F(HeaderText_, SpoolFileSizeComesFirst) {
  HeaderFixture f;
  const auto file = root() / "job.spl";
  // The unnamed stream is closed at the end of the statement, so all 4321 bytes are written before
  // the file is opened as a spool file.
  std::ofstream(file) << std::string(4321, 'x');
  SpoolFile* spool = nullptr;
  ASSERT_EQ(SFCreateBackEndSpoolFile(&spool, win::FromUtf8(file.string()).c_str()), 0);
  // The fixture's spill handle 5 is still set, so this shows that the spool file comes first.
  f.dc.spoolFile = spool;
  EXPECT_EQ(Narrow(HeaderText(f.dc, 1, false)), Narrow(kMode1 + u"SpoolSize=4321l " + kProduct));
  SFCloseSpoolFile(spool);
}

TEST_F(HeaderText_, CodesOfEachItem) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas can capture nothing and reach the settings only
    // through their argument.
    void (*set)(HeaderFixture&);
    const char16_t* shown;
  } cases[] = {
      {"automatic colour", [](HeaderFixture& f) { f.page.pageWord2 = 0, f.page.pageFlags = 0; }, u"Chromant=AUT "},
      {"colour method 7", [](HeaderFixture& f) { f.page.pageWord2 = 7; }, u"Chromant=PS? "},
      {"paper 6 has no space", [](HeaderFixture& f) { f.page.paperSize = 6; }, u"PaperSize=STASource="},
      {"glossy, not mirrored", [](HeaderFixture& f) { f.dc.mirror = 0; }, u"PaperType=GLY "},
      {"poster of 3", [](HeaderFixture& f) { f.dc.enlargeFactor = 3; }, u"SpecialFeature=BB3 "},
      {"16 pages a sheet", [](HeaderFixture& f) { f.dc.layoutMode = 16, f.dc.nUpChoice = 4; }, u"SpecialFeature=HAN16 "},
      {"booklet", [](HeaderFixture& f) { f.dc.layoutMode = 32; }, u"SpecialFeature=BKT "},
      {"normal layout", [](HeaderFixture& f) { f.dc.layoutMode = 2; }, u"SpecialFeature=ZSM "},
      {"no layout", [](HeaderFixture& f) { f.dc.layoutMode = 0; }, u"SpecialFeature=None "},
      {"page border", [](HeaderFixture& f) { f.dc.pageFrame = 1; }, u"PgBdr=1 "},
      {"short edge", [](HeaderFixture& f) { f.dc.duplexMode = 3; }, u"MDup=SE "},
      {"halftone 6", [](HeaderFixture& f) { f.page.halftoning = 6; }, u"Halftoning=SCA "},
      {"halftone 7", [](HeaderFixture& f) { f.page.halftoning = 7; }, u"Halftoning=PDE "},
      {"halftone 9", [](HeaderFixture& f) { f.page.halftoning = 9; }, u"Halftoning=DM? "},
      {"one pen", [](HeaderFixture& f) { f.page.modeSelector = 20; }, u"PenSet=BLK  "},
      {"600 dpi report",
       [](HeaderFixture& f) { f.page.media = 0x8000 | 3072, f.dc.report600Dpi = 1; }, u"PaperType=MT? "},
      {"no black print", [](HeaderFixture& f) { f.Put32(48, 1); }, u"K Print=0x0,-,CMY"},
      {"no print-mode flags", [](HeaderFixture& f) { f.page.printMode.bytes[110] = 0; }, u"SMART kFNew"},
      {"black fill 9", [](HeaderFixture& f) { f.Put32(22, 9); }, u"HiG rK "},
      {"all shown flags", [](HeaderFixture& f) { f.Put32(34, 1), f.Put32(42, 2); }, u"rK dK UCR btS "},
      {"halftone kind 12", [](HeaderFixture& f) { f.Put32(18, 12); }, u"HT=? RPLs"},
      {"not spooled", [](HeaderFixture& f) { f.dc.savePages = 0; }, u"Spool=OFF "},
  };
  for (const Case& c : cases) {
    HeaderFixture f;
    c.set(f);
    const std::u16string text = HeaderText(f.dc, 2, false);
    // Some expected texts take in a neighbour because spacing or absence is the point: "SMART
    // kFNew" shows that no flag stands between the two.
    EXPECT_NE(text.find(c.shown), std::u16string::npos) << c.what << ": " << Narrow(text);
  }
  HeaderFixture f;
  f.page.media = 0x8000 | 3072;
  // Media bit 15, quality 0 from the fixture and this setting together give 600 dpi; changing
  // quality to 1 takes it back to 300.
  f.dc.report600Dpi = 1;
  EXPECT_NE(HeaderText(f.dc, 1, false).find(u"Report=600dpi "), std::u16string::npos);
  f.page.quality = 1;
  EXPECT_NE(HeaderText(f.dc, 1, false).find(u"Report=300dpi "), std::u16string::npos);
}

// Every paper and media code with its text, and one code of neither.
TEST_F(HeaderText_, PaperAndMediaNames) {
  // 2 lies in a gap of the table and 286 just past its last code, so both must give the fallback.
  const std::pair<uint16_t, const char16_t*> papers[] = {
      {1, u"USL "},   {3, u"LDG "},   {4, u"LDG "},   {5, u"LGL "},   {6, u"STA"},    {7, u"EXC "},   {8, u"A3P "},
      {9, u"A4P "},   {11, u"A5P "},  {12, u"B4P "},  {13, u"B5  "},  {20, u"E10 "},  {27, u"EDL "},  {31, u"EC6 "},
      {263, u"EA2 "}, {266, u"4X6 "}, {267, u"5X8 "}, {268, u"A6  "}, {269, u"PCD "}, {270, u"EJ3 "}, {271, u"EJ4 "},
      {272, u"PCH "}, {273, u"CUS "}, {274, u"USB "}, {275, u"A4B "}, {282, u"SUP "}, {283, u"NOB"},  {284, u"KAK"},
      {285, u"OFK"},  {2, u"PS? "},   {286, u"PS? "}};
  // The item's text between its label and the next item's.
  using Set = void (*)(HeaderFixture&, uint16_t);
  auto expect = [](Set set, uint16_t code, const char16_t* item, const char16_t* name, const char16_t* next) {
    HeaderFixture f;
    set(f, code);
    const std::u16string text = HeaderText(f.dc, 2, false);
    // With the next label in the search text, a missing or extra space fails as well: for paper 6
    // the text is PaperSize=STASource=.
    EXPECT_NE(text.find(item + std::u16string(name) + next), std::u16string::npos) << code << ": " << Narrow(text);
  };
  const Set paper = [](HeaderFixture& f, uint16_t c) { f.page.paperSize = c; };
  for (const auto& [code, name] : papers) expect(paper, code, u"PaperSize=", name, u"Source=");
  // 4098 is left out, as its text depends on the mirror setting; 2 is the unlisted code.
  const std::pair<uint16_t, const char16_t*> media[] = {
      {1, u"LXP "},     {14, u"IRO "},    {1039, u"2SP "},  {3072, u"PLN "},  {4100, u"TRN "},
      {4102, u"BAK "},  {4357, u"TRP "},  {4615, u"MRR "},  {4872, u"MRP "},  {11275, u"TKP "},
      {12300, u"TKG "}, {16394, u"KOD "}, {17417, u"PHO "}, {53261, u"PPH "}, {61443, u"TPH "},
      {2, u"MT? "}};
  const Set type = [](HeaderFixture& f, uint16_t c) { f.page.media = c; };
  for (const auto& [code, name] : media) expect(type, code, u"PaperType=", name, u"Copies=");
}

TEST(ApplicationName, WalksTheNameByteByByte) {
  // For U+4E2D, X, U+4E00 the little-endian bytes are 2D 4E 58 00 00 4E. After two single-byte
  // steps p is at byte 2 and q follows; the third step leads to byte 3, where 00 00 is read, so
  // one character is kept.
  struct Case {
    std::u16string name, shown;
  } cases[] = {
      {u"AB", u"AB"},
      {u"Report", u"Report"},
      {u"", u""},
      {u"A\u4E00", u"Asian AppName"},
      // The step stops on a 0 byte, so an ASCII name is walked only as far
      // as its first character's high byte.
      {u"AB\u4E00C", u"AB\u4E00C"},
      // Two bytes on, q follows; then two 0 bytes in a row cut the name.
      {u"\u4E2DX\u4E00YZ", u"\u4E2D"},
      {u"\u4E00\u4E01", u"\u4E00\u4E01"},
  };
  for (const Case& c : cases) {
    char16_t name[64] = {};
    std::copy(c.name.begin(), c.name.end(), name);
    EXPECT_EQ(Narrow(ApplicationName(name, 64)), Narrow(c.shown)) << Narrow(c.name);
  }
  // A name that fills its field is read no further.
  char16_t full[4] = {u'W', u'X', u'Y', u'Z'};
  // No terminator here, so the capacity of 4 is all that ends the count.
  EXPECT_EQ(Narrow(ApplicationName(full, 4)), "WXYZ");
  // ApplicationName relies on both results: a step of one byte over a plain letter, and no step
  // off a 0.
  const char* ab = "ab";
  EXPECT_EQ(win::CharNextA(ab), ab + 1);
  EXPECT_EQ(win::CharNextA(ab + 2), ab + 2);  // none on the terminating 0
}

}  // namespace
