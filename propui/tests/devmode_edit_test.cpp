// Merging, resolution, program rules and version conversion of the
// driver's device mode, byte for byte.
#include <cstring>

#include "propui/devmode_edit.h"
#include "propui/program_rules.h"
#include "propui/tests/propui_fixture.h"

namespace {

using namespace propui_test;

// Runs the driver's merge, resolution, program-rule and version-copy functions on variants of one
// baseline record and mostly compares whole records byte for byte, so a stray write to a private
// member fails too. SetUp builds the baseline from the Office printer's defaults, the main module
// being named first. Tests copy the baseline, alter the copy and hand that over; the baseline
// itself stays unchanged as the source of the expected record. Files in the driver directory, the
// OS code and the module name are inputs as well, so tests set them before the call that reads
// them.
class DevModeEdit : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    win::SetMainModuleBaseNameForTest(u"spoolss");  // no program rules unless a test wants them
    current_ = Defaults(u"Office");
    // Values the merge must visibly replace.
    DEVMODEW& c = current_.dmPublic;
    // Each value is in range but differs from the default the merge table expects (copies 1,
    // colour 2, intent 3, orientation 1, duplex 1), so falling back to the default can be told
    // from keeping the current value.
    c.dmCopies = 5, c.dmColor = 1, c.dmICMIntent = 1, c.dmOrientation = 2, c.dmDuplex = 2;
  }
  // An input that is the current record with its dmFields set to `fields`.
  DRIVERDEVMODE Input(uint32_t fields) const {
    // Everything but dmFields equals the current record, so a difference after the merge comes
    // from the members a test changes itself.
    DRIVERDEVMODE in = current_;
    in.dmPublic.dmFields = fields;
    return in;
  }
  int32_t Merge(DRIVERDEVMODE* current, const DRIVERDEVMODE& input) {
    // Starting at 1 makes the check for 0 prove that the constructor stored a status.
    int32_t st = 1;
    PerPrinter office(&st, u"", u"Office");
    EXPECT_EQ(st, 0);
    return MergeDevMode(current, &input.dmPublic, office);
  }
  DRIVERDEVMODE current_;
};

TEST_F(DevModeEdit, MergeReplacesOutOfRangeValuesByTheDefaults) {
  // One member is offered per case. The pairs 999/1000 for copies and 3/4 for duplex pin the upper
  // limits: the last good value is kept, the next one becomes the default, not the current value.
  struct Case {
    const char* name;
    uint32_t field;
    void (*input)(DEVMODEW&);
    void (*expected)(DEVMODEW&);
  } cases[] = {
      {"copies 1000", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 1000; }, [](DEVMODEW& d) { d.dmCopies = 1; }},
      {"copies 999", DM_COPIES, [](DEVMODEW& d) { d.dmCopies = 999; }, [](DEVMODEW& d) { d.dmCopies = 999; }},
      {"colour 3", DM_COLOR, [](DEVMODEW& d) { d.dmColor = 3; }, [](DEVMODEW& d) { d.dmColor = 2; }},
      {"ICM intent 1", DM_ICMINTENT, [](DEVMODEW& d) { d.dmICMIntent = 1; }, [](DEVMODEW& d) { d.dmICMIntent = 3; }},
      {"ICM intent 77", DM_ICMINTENT, [](DEVMODEW& d) { d.dmICMIntent = 77; },
       [](DEVMODEW& d) { d.dmICMIntent = 3; }},
      {"orientation 5", DM_ORIENTATION, [](DEVMODEW& d) { d.dmOrientation = 5; },
       [](DEVMODEW& d) { d.dmOrientation = 1; }},
      {"duplex 4", DM_DUPLEX, [](DEVMODEW& d) { d.dmDuplex = 4; }, [](DEVMODEW& d) { d.dmDuplex = 1; }},
      {"duplex 3", DM_DUPLEX, [](DEVMODEW& d) { d.dmDuplex = 3; }, [](DEVMODEW& d) { d.dmDuplex = 3; }},
      {"collate 2", DM_COLLATE, [](DEVMODEW& d) { d.dmCollate = 2; }, [](DEVMODEW& d) { d.dmCollate = 0; }},
      {"scale 33", DM_SCALE, [](DEVMODEW& d) { d.dmScale = 33; }, [](DEVMODEW& d) { d.dmScale = 100; }},
      {"media 9", DM_MEDIATYPE, [](DEVMODEW& d) { d.dmMediaType = 9; }, [](DEVMODEW& d) { d.dmMediaType = 1; }},
  };
  for (const Case& c : cases) {
    DRIVERDEVMODE input = Input(c.field);
    c.input(input.dmPublic);
    DRIVERDEVMODE merged = current_;
    DRIVERDEVMODE expected = current_;
    c.expected(expected.dmPublic);
    // A replaced value still counts as set: copies 1000 gives dmCopies 1 with DM_COPIES on. Scale
    // is the exception, as its merge adds no field bit.
    if (c.field != DM_SCALE) expected.dmPublic.dmFields |= c.field;
    ASSERT_EQ(Merge(&merged, input), 1) << c.name;
    EXPECT_EQ(Bytes(merged), Bytes(expected)) << c.name << ": " << Differences(Bytes(merged), Bytes(expected));
  }
}

// The answer 1 is also what a successful merge returns, so only the unchanged bytes show that the
// input was refused; copies 7 against the current 5 would be visible.
TEST_F(DevModeEdit, ForeignVersionChangesNothingAndAnswersOne) {
  DRIVERDEVMODE input = Input(DM_COPIES);
  input.dmPublic.dmCopies = 7;
  input.dmPublic.dmDriverVersion = 0x4002;
  DRIVERDEVMODE merged = current_;
  EXPECT_EQ(Merge(&merged, input), 1);
  EXPECT_EQ(Bytes(merged), Bytes(current_));
  // With the right driver version back in place, the public size of 212 is the only reason left to
  // refuse.
  input.dmPublic.dmDriverVersion = kDevModeDriverVersion;
  input.dmPublic.dmSize = 212;
  EXPECT_EQ(Merge(&merged, input), 1);
  EXPECT_EQ(Bytes(merged), Bytes(current_));
}

TEST_F(DevModeEdit, PapersOutsideTheListAndCustomSizesOutOfRange) {
  // A3 (8) is no paper of the C12: the country's default paper.
  DRIVERDEVMODE input = Input(DM_PAPERSIZE | DM_FORMNAME);
  input.dmPublic.dmPaperSize = 8;
  DRIVERDEVMODE merged = current_;
  ASSERT_EQ(Merge(&merged, input), 1);
  DRIVERDEVMODE expected = current_;
  // The rejected paper is not simply ignored: the current paper is overwritten too, and its
  // explicit length and width are zeroed so they cannot contradict the default paper.
  expected.dmPublic.dmPaperSize = int16_t(VPCapabilities::DefaultPaperSize());
  expected.dmPublic.dmPaperLength = expected.dmPublic.dmPaperWidth = 0;
  // When both bits come in, the paper size wins and the form name bit is dropped.
  expected.dmPublic.dmFields = (current_.dmPublic.dmFields & ~DM_FORMNAME) | DM_PAPERSIZE;
  EXPECT_EQ(Bytes(merged), Bytes(expected)) << Differences(Bytes(merged), Bytes(expected));

  // The custom size (273) out of the capability range, both countries.
  for (bool metric : {false, true}) {
    // The country must be set before the merge, which takes the replacement size from it.
    ASSERT_TRUE(win::Ok(win::SetUserCountry(metric ? u"49" : u"1")));
    input = Input(DM_PAPERSIZE);
    input.dmPublic.dmPaperSize = 273;
    input.dmPublic.dmPaperLength = 1000, input.dmPublic.dmPaperWidth = 900;
    input.PaperWidth = 9000, input.PaperHeight = 50;
    merged = current_;
    ASSERT_EQ(Merge(&merged, input), 1);
    expected = input;  // its private part is taken whole
    // The length and width bits are expected although the input sets only DM_PAPERSIZE: choosing
    // the custom paper brings its dimensions along.
    expected.dmPublic.dmFields = current_.dmPublic.dmFields | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
    // Both sizes are in dots at 300 dpi: letter is 8.5 x 300 = 2550 by 11 x 300 = 3300, and A4 is
    // 210 / 25.4 x 300 = 2480 by 297 / 25.4 x 300 = 3507, fractions cut off.
    expected.PaperWidth = metric ? 2480 : 2550;
    expected.PaperHeight = metric ? 3507 : 3300;
    EXPECT_EQ(Bytes(merged), Bytes(expected)) << Differences(Bytes(merged), Bytes(expected));
  }
}

TEST_F(DevModeEdit, FormNamesAndDeviceNamesStayWithinTheirSlots) {
  DRIVERDEVMODE input = Input(DM_FORMNAME);
  for (char16_t& c : input.dmPublic.dmFormName) c = u'F';  // no terminator
  DRIVERDEVMODE merged = current_;
  ASSERT_EQ(Merge(&merged, input), 1);
  // One of the 32 characters is given up for the terminator, without which building this string
  // would read on into the following members.
  EXPECT_EQ(std::u16string(merged.dmPublic.dmFormName), std::u16string(31, u'F'));
  // This mirrors the paper size case: a form name taken over clears the paper size bit, so the two
  // never select a paper together.
  EXPECT_EQ(merged.dmPublic.dmFields & (DM_FORMNAME | DM_PAPERSIZE), DM_FORMNAME);
  EXPECT_EQ(std::u16string(merged.dmPublic.dmDeviceName), u"Office");
}

TEST_F(DevModeEdit, AnInvalidCurrentRecordStartsFromTheDefaults) {
  DRIVERDEVMODE merged;
  // The fill spoils the size and version words as well. As the input offers no field, the valid
  // record must come from the defaults.
  std::memset(&merged, 0x5A, sizeof merged);
  DRIVERDEVMODE input = Input(0);
  ASSERT_EQ(Merge(&merged, input), 1);
  EXPECT_TRUE(IsDevModeValid(&merged));
  EXPECT_EQ(std::u16string(merged.dmPublic.dmDeviceName), u"Office");
}

TEST_F(DevModeEdit, ResolutionFollowsFlagsModesAndMedia) {
  int32_t st = 1;
  PerPrinter office(&st, u"", u"Office");
  ASSERT_EQ(st, 0);
  // Photo paper (0xD00D) at the best quality with the high-resolution flag
  // draws at 600 dpi; the scaling modes lay out at a quarter of it.
  struct Case {
    // A quarter of 600 gives the 150 of the scaling modes. Flag 0x80 outranks the mode: 512 alone
    // gives 150, with the flag 75, the same as mode 0 with it.
    uint16_t mode;
    uint32_t flags;
    int16_t expected;
  } cases[] = {{0, 0, 600},   {4, 0, 600},    {32, 0, 600},   {1, 0, 150},   {2, 0, 150},
               {8, 0, 150},   {16, 0, 150},   {256, 0, 150},  {512, 0, 150}, {0, 0x80, 75},
               {512, 0x80, 75}};
  for (const Case& c : cases) {
    DRIVERDEVMODE dm = current_;
    dm.MediaCode = 0xD00D, dm.QualityIndex = 0, dm.HighResFlag = 1;
    dm.PrintModeCode = c.mode, dm.ProgramFlags = c.flags;
    ASSERT_EQ(ApplyResolution(&dm, office), 0);
    EXPECT_EQ(dm.dmPublic.dmPrintQuality, c.expected) << c.mode << " " << c.flags;
    EXPECT_EQ(dm.dmPublic.dmYResolution, c.expected);
    EXPECT_EQ(dm.XResolution, uint16_t(c.expected));
    EXPECT_EQ(dm.YResolution, uint16_t(c.expected));
    // The drawing resolution stays at 600 whatever the layout resolution became.
    EXPECT_EQ(dm.GdiXResolution, 600);
  }
  // Without a capability object only the copies are refreshed.
  PerPrinter nobody(&st, u"LPT9:", u"Office");
  DRIVERDEVMODE dm = current_;
  // The two values differ on purpose, so the copy from dmPrintQuality to XResolution shows even
  // though the call fails with -1.
  dm.dmPublic.dmPrintQuality = 123, dm.XResolution = 0;
  // The cache is ended before the model file goes, so that capabilities already loaded cannot
  // answer the next call.
  VPCapCacheEnd();
  std::filesystem::remove(win::DriversDir() / "MODCAP4.CVC");
  EXPECT_EQ(ApplyResolution(&dm, office), -1);
  EXPECT_EQ(dm.XResolution, 123);
}

TEST_F(DevModeEdit, PickRuleItemTable) {
  // The OS code is the item's position in the comma list, counted from 1; a position outside the
  // list gives an empty string. Quotes shield commas and are removed, blanks around an item are
  // trimmed, and long items are cut to 15 characters plus the terminator.
  struct Case {
    const char16_t* value;
    int32_t os;
    const char16_t* item;
  } cases[] = {
      {u",,\"5|3|8\"", 3, u"5|3|8"},
      {u"1|2, 3|4 ,5|6", 1, u"1|2"},
      {u"1|2, 3|4 ,5|6", 2, u"3|4"},
      {u"1|2, 3|4 ,5|6", 3, u"5|6"},
      {u"1|2,3|4,5|6", 4, u""},
      {u"1|2,3|4,5|6", 0, u""},
      {u"\"a,b\",c", 1, u"a,b"},
      {u"1|2", 3, u""},
      {u"123456789012345678", 1, u"123456789012345"},
      {u"\"1234567890123456789\"", 1, u"123456789012345"},
      {u"  \"\"  ", 1, u""},
  };
  for (const Case& c : cases) {
    char16_t out[16];
    // The fill leaves no zero in the buffer, so a result that was never written or terminated
    // cannot pass for an empty one.
    std::memset(out, 0x55, sizeof out);
    PickRuleItem(out, 16, c.value, c.os);
    EXPECT_EQ(std::u16string(out), c.item) << win::ToUtf8(c.value) << " os " << c.os;
  }
}

TEST_F(DevModeEdit, ProgramRulesFromTheDriverDirectory) {
  // The item's first number is the program number, and each later n sets bit n - 1: 5|3|8 gives
  // number 5 and 0x4 + 0x80 = 0x84. A 0 sets the lowest bit just as 1 does, hence 0x3 for 9|0|2.
  // An item without a bar, such as 42, counts as no rule.
  struct Case {
    const char16_t* program;
    const char16_t* value;  // null: no key
    int32_t os;
    uint32_t number, flags;
  } cases[] = {
      {u"WORDPAD", u",,\"5|3|8\"", 3, 5, 0x84},
      {u"WORDPAD", u",,\"5|3|8\"", 2, 0, 0},
      {u"WORDPAD", u"7|1,,9|0|2", 1, 7, 0x1},
      {u"WORDPAD", u",,9|0|2", 3, 9, 0x3},
      {u"WORDPAD", u",,42", 3, 0, 0},
      {u"WORDPAD", nullptr, 3, 0, 0},
  };
  for (const Case& c : cases) {
    // Removing the file keeps the previous case's key from answering for this one, above all where
    // no key is written.
    std::filesystem::remove(win::DriversDir() / "APPRULES.CFG");
    if (c.value) WriteRules(c.program, c.value);
    CSSetOSVersionForTest(c.os);
    DRIVERDEVMODE dm = current_;
    // Leftovers that must vanish: without a matching rule both members become 0 rather than
    // keeping their old values.
    dm.ProgramNumber = 77, dm.ProgramFlags = 0x4000;
    SetProgramName(&dm, c.program);
    EXPECT_EQ(ApplyProgramRules(&dm), 1);
    EXPECT_EQ(uint32_t(dm.ProgramNumber), c.number) << win::ToUtf8(c.value ? c.value : u"(none)") << " os " << c.os;
    EXPECT_EQ(uint32_t(dm.ProgramFlags), c.flags);
  }
  CSSetOSVersionForTest(0);
  // Another section holds nothing for the program.
  std::filesystem::remove(win::DriversDir() / "APPRULES.CFG");
  // The write is asserted because a missing file would give the same 0 and hide the section check.
  ASSERT_TRUE(win::Ok(win::ProfileSet(win::DriversDir() / "APPRULES.CFG", u"OTHER", u"WORDPAD", u",,5|3")));
  DRIVERDEVMODE dm = current_;
  SetProgramName(&dm, u"WORDPAD");
  ApplyProgramRules(&dm);
  EXPECT_EQ(uint32_t(dm.ProgramNumber), 0u);
}

TEST_F(DevModeEdit, TheSpoolerGetsNoRulesWhateverItsCase) {
  // The spooler has a rule of its own in the file, so the untouched 77 and the 300 dpi prove that
  // the lookup is skipped, not that it found nothing. The rules are the third item, so they apply
  // under OS code 3.
  WriteRules(u"SPOOLSS", u",,5|8");
  WriteRules(u"WRITER", u",,6|8");
  int32_t st = 1;
  PerPrinter office(&st, u"", u"Office");
  for (const char16_t* program : {u"SPOOLSS", u"spoolss", u"SpoolSS"}) {
    win::SetMainModuleBaseNameForTest(program);
    DRIVERDEVMODE dm = current_;
    dm.ProgramNumber = 77;
    ASSERT_EQ(ApplyResolution(&dm, office), 0);
    EXPECT_EQ(uint32_t(dm.ProgramNumber), 77u);
    EXPECT_EQ(dm.dmPublic.dmPrintQuality, 300);
  }
  win::SetMainModuleBaseNameForTest(u"writer");
  DRIVERDEVMODE dm = current_;
  ASSERT_EQ(ApplyResolution(&dm, office), 0);
  // The name is stored in the module's own case, yet it finds the upper-case key.
  EXPECT_EQ(std::u16string(dm.ProgramName), u"writer");
  EXPECT_EQ(uint32_t(dm.ProgramNumber), 6u);
  EXPECT_EQ(dm.dmPublic.dmPrintQuality, 75);  // flag 8 is the value 0x80
}

TEST_F(DevModeEdit, CopyAcrossVersionsStaysWithinEachRecord) {
  // A 188-byte record with 20 private bytes into this driver's record.
  std::vector<uint8_t> old(188 + 20);
  // A varying pattern makes bytes copied to a wrong offset show up in the comparison.
  for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 7);
  uint16_t size = 188, extra = 20, spec = 0x320;
  std::memcpy(&old[64], &spec, 2);
  std::memcpy(&old[68], &size, 2);
  std::memcpy(&old[70], &extra, 2);
  DRIVERDEVMODE target = current_;
  DRIVERDEVMODE expected = current_;
  auto* e = reinterpret_cast<uint8_t*>(&expected);
  std::memcpy(e, old.data(), 188);
  // The 8 bytes from offset 64 are the spec version, driver version, size and extra words. They
  // describe the target's layout, so taking the source's would misplace its private part.
  std::memcpy(e + 64, &current_.dmPublic.dmSpecVersion, 8);  // its own header words
  expected.dmPublic.dmSpecVersion = 0x401;
  // Private bytes move from offset 188 to 220, behind each record's own public part; the target's
  // public bytes 188 to 219 keep their values.
  std::memcpy(e + 220, old.data() + 188, 20);
  ASSERT_EQ(CopyDevModeAcrossVersions(&target.dmPublic, reinterpret_cast<const DEVMODEW*>(old.data())), 1);
  EXPECT_EQ(Bytes(target), Bytes(expected)) << Differences(Bytes(target), Bytes(expected));
  EXPECT_EQ(DevModeSpecVersion(reinterpret_cast<const DEVMODEW*>(old.data())), 0x320);

  // Into the small record: only its own 208 bytes are written.
  std::vector<uint8_t> small(old.size() + 4, 0xEE);
  std::memcpy(small.data(), old.data(), old.size());
  ASSERT_EQ(CopyDevModeAcrossVersions(reinterpret_cast<DEVMODEW*>(small.data()), &current_.dmPublic), 1);
  EXPECT_EQ(std::vector<uint8_t>(small.end() - 4, small.end()), std::vector<uint8_t>(4, 0xEE));
  EXPECT_EQ(small[64] | small[65] << 8, 0x320);
  EXPECT_EQ(small[68] | small[69] << 8, 188);

  // A record too small for its own header, or without a version.
  uint16_t tiny = 40;
  // The size word itself lies at offset 68, so a record claiming 40 bytes cannot even hold its own
  // header and is refused with 0, as a null source is.
  std::memcpy(&old[68], &tiny, 2);
  EXPECT_EQ(CopyDevModeAcrossVersions(&target.dmPublic, reinterpret_cast<const DEVMODEW*>(old.data())), 0);
  EXPECT_EQ(CopyDevModeAcrossVersions(&target.dmPublic, nullptr), 0);
  EXPECT_EQ(DevModeSpecVersion(nullptr), 0);
}

// The device mode's version word by its public size: the three sizes of
// the known versions, the record's own word for any other.
TEST_F(DevModeEdit, SpecVersionByPublicSize) {
  const struct {
    // The own word 0x111 matches no known version, so its absence from the first three results
    // shows that the size decides; only size 200 lets the own word 0x123 through.
    uint16_t size, own, version;
  } rows[] = {{188, 0x111, 0x320}, {212, 0x111, 0x400}, {220, 0x111, 0x401}, {200, 0x123, 0x123}};
  for (const auto& r : rows) {
    std::vector<uint8_t> dm(256, 0);
    std::memcpy(&dm[64], &r.own, 2);
    std::memcpy(&dm[68], &r.size, 2);
    EXPECT_EQ(DevModeSpecVersion(reinterpret_cast<const DEVMODEW*>(dm.data())), r.version) << r.size;
  }
}

}  // namespace
