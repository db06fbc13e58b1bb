// The sheet's settings record: its offsets and the round trip through it.
#include <cstring>

#include "propui/sheet_settings.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

template <class T>
T At(const void* record, size_t offset) {
  // The bytes are copied out because some offsets do not suit the type: a uint32_t at 194 is not
  // four-byte aligned, so reading it through a cast pointer would be undefined.
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}

// A device mode whose every carried field holds a value of its own.
DRIVERDEVMODE Marked() {
  DRIVERDEVMODE dm;
  // Padding and fields left unset below get known bytes here, which matters because the round-trip
  // test compares whole records byte for byte.
  std::memset(&dm, 0, sizeof dm);
  FillDefaultDevMode(&dm, u"Office");
  DEVMODEW& p = dm.dmPublic;
  p.dmFields = 0x12345678, p.dmOrientation = -1, p.dmPaperSize = 273, p.dmPaperLength = 1234;
  p.dmPaperWidth = 987, p.dmScale = 99, p.dmCopies = 7, p.dmDefaultSource = 15, p.dmPrintQuality = 600;
  p.dmColor = 1, p.dmDuplex = 3, p.dmYResolution = 300, p.dmTTOption = 2, p.dmCollate = 1;
  std::memcpy(p.dmFormName, u"Photo 4 x 6", 24);
  p.dmLogPixels = 96, p.dmBitsPerPel = 24, p.dmPelsWidth = 2400, p.dmPelsHeight = 3000;
  p.dmDisplayFlags = 5, p.dmDisplayFrequency = 60, p.dmICMMethod = 2, p.dmICMIntent = 4, p.dmMediaType = 3;
  p.dmDitherType = 6;
  dm.QualityIndex = 2, dm.MediaCode = 0xD00D, dm.Choice9080 = 1, dm.Flag9084 = 1, dm.Flag9440 = 1;
  dm.PaperHeight = 3600, dm.PaperWidth = 2700, dm.Units = 0, dm.Choice10020 = 0, dm.Level10024 = 4;
  dm.PrintModeCode = 16, dm.ScaleFactor = 4, dm.PagesPerSheet = 3, dm.OutputPaperSize = 9, dm.Flag9441 = 1;
  dm.Flag9442 = 1, dm.XResolution = 600, dm.YResolution = 300, dm.OptionBits = 0xA5A5A5A5, dm.Choice9550 = 5;
  dm.ProgramNumber = 31, dm.Flag9556 = 1, dm.HighResFlag = 1, dm.PaperSource = 4;
  // The printable size differs from the paper size, 2700 by 3600, so the round trip can show which
  // of the two comes back.
  dm.PrintableWidth = 11, dm.PrintableHeight = 22, dm.LeftMargin = 33, dm.OutFormatWidth = 44;
  dm.ProgramFlags = 0x4080, dm.GdiXResolution = 600, dm.RulesApplied = 1;
  return dm;
}

TEST(SheetSettings, FieldsLandAtTheirOffsets) {
  const DRIVERDEVMODE dm = Marked();
  SHEETSETTINGS s;
  // The 0xEE fill makes skipped bytes visible: the zeros expected below, in the names and the
  // gaps, appear only if DevModeToSettings writes them.
  std::memset(&s, 0xEE, sizeof s);
  DevModeToSettings(&s, &dm);
  EXPECT_EQ(At<uint16_t>(&s, 68), 238);
  EXPECT_EQ(At<uint16_t>(&s, 70), 1370);
  EXPECT_EQ(At<uint16_t>(&s, 64), 0x401);
  EXPECT_EQ(At<uint32_t>(&s, 72), 0x12345678u);
  // A 16-bit -1 has to widen with its sign; zero extension would give 65535 and fail both reads.
  EXPECT_EQ(At<int32_t>(&s, 76), -1);
  EXPECT_EQ(At<uint32_t>(&s, 76), 0xFFFFFFFFu);
  EXPECT_EQ(At<int32_t>(&s, 80), 273);
  EXPECT_EQ(At<int32_t>(&s, 96), 7);
  EXPECT_EQ(At<int32_t>(&s, 100), 4);  // the private paper source, not dmDefaultSource
  EXPECT_EQ(At<int32_t>(&s, 104), 600);
  EXPECT_EQ(At<int32_t>(&s, 124), 1);
  EXPECT_EQ(At<char16_t>(&s, 128), u'P');
  EXPECT_EQ(At<uint16_t>(&s, 192), 96);
  EXPECT_EQ(At<uint32_t>(&s, 194), 24u);
  EXPECT_EQ(At<uint32_t>(&s, 226), 6u);
  EXPECT_EQ(At<uint32_t>(&s, 230), 0u);
  EXPECT_EQ(At<uint32_t>(&s, 234), 0u);
  EXPECT_EQ(At<char16_t>(&s, 0), 0);    // names are the caller's
  EXPECT_EQ(At<char16_t>(&s, 238), 0);
  const std::pair<size_t, uint32_t> words[] = {
      {1014, 2}, {1016, 0xD00D}, {1018, 1}, {1020, 1}, {1028, 3600}, {1030, 2700}, {1032, 0}, {1040, 4},
      {1042, 16}, {1044, 4}, {1046, 3}, {1048, 9}, {1060, 600}, {1062, 300}, {1076, 5}};
  for (auto [offset, value] : words) EXPECT_EQ(At<uint16_t>(&s, offset), value) << offset;
  // These are read at full width, so a 1 here also requires the upper 16 bits to be clear.
  const std::pair<size_t, uint32_t> dwords[] = {{1024, 1}, {1036, 0}, {1052, 1}, {1056, 1}, {1072, 0xA5A5A5A5},
                                                {1084, 31}, {1600, 1}, {1604, 1}};
  for (auto [offset, value] : dwords) EXPECT_EQ(At<uint32_t>(&s, offset), value) << offset;
  for (size_t unused : {1022, 1034, 1050, 1064, 1078, 1088, 1599}) EXPECT_EQ(At<uint8_t>(&s, unused), 0) << unused;
}

TEST(SheetSettings, RoundTripKeepsCarriedFieldsAndTheUncarriedOnes) {
  const DRIVERDEVMODE dm = Marked();
  SHEETSETTINGS s;
  DevModeToSettings(&s, &dm);
  std::memcpy(s.DeviceName, u"Office", 14);
  DRIVERDEVMODE back = dm;
  // The copy gives uncarried fields values to keep. These three are spoiled on purpose: expected
  // has the originals, so SettingsToDevMode must restore them.
  back.dmPublic.dmSize = 1, back.dmPublic.dmDriverExtra = 2, back.PrivSignatureHead = 0;
  SettingsToDevMode(&s, &back);
  DRIVERDEVMODE expected = dm;
  // Three fields do not come back as they went: the public source turns from 15 to 0, and the
  // printable size from 11 by 22 to the paper's 2700 by 3600.
  expected.dmPublic.dmDefaultSource = 0;
  expected.PrintableWidth = expected.PaperWidth;
  expected.PrintableHeight = expected.PaperHeight;
  EXPECT_EQ(Bytes(back), Bytes(expected)) << Differences(Bytes(back), Bytes(expected));
  EXPECT_EQ(back.dmPublic.dmOrientation, -1);

  // Names stay within their slots both ways.
  for (size_t i = 0; i < 32; ++i) std::memcpy(reinterpret_cast<uint8_t*>(&s) + 2 * i, u"N", 2);
  // All 32 units of the name slot now hold N with no terminator, so the conversion must cut to 31
  // and end the string itself.
  SettingsToDevMode(&s, &back);
  EXPECT_EQ(std::u16string(back.dmPublic.dmDeviceName), std::u16string(31, u'N'));
  DRIVERDEVMODE long_form = dm;
  for (char16_t& c : long_form.dmPublic.dmFormName) c = u'F';
  DevModeToSettings(&s, &long_form);
  // The source form name had no terminator. Unit 31, at 128 + 62, must be the zero, while unit 30
  // still holds a character.
  EXPECT_EQ(At<char16_t>(&s, 128 + 62), 0);
  EXPECT_EQ(At<char16_t>(&s, 128 + 60), u'F');
}

}  // namespace
