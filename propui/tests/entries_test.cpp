// PROPUI loaded by name as DRVSHIM loads it, its entries reached through
// their ordinals: capabilities, conversion, the non-interactive call, the
// document and printer events and the device page.
#include <cstring>
#include <thread>

#include "engine/common/list.h"
#include "engine/common/settings_store.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_drivers.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/common_sheet.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/file_util.h"
#include "platform/win/module.h"
#include "propui/devmode_edit.h"
#include "propui/entries.h"
#include "propui/tests/propui_fixture.h"
#include "shim/ui_entries.h"

namespace {

using namespace propui_test;
// The entries report failure as -1; Caps returns the result as an unsigned 32-bit value, so a
// failed call compares equal to this.
constexpr uint32_t kFail = 0xFFFFFFFF;

using DevQueryPrintFn = spl::BOOL (*)(spl::HANDLE, DEVMODEW*, uint32_t*);
using DrvUpgradePrinterFn = spl::BOOL (*)(uint32_t, uint8_t*);
using ListAssignFn = List* (*)(List*, const List*);

// A printer's text value as stored (no terminator), or "(missing)".
std::u16string TextValue(const spl::PrinterRecord& rec, const char16_t* name) {
  // Spooler values are raw bytes, two to a UTF-16 unit. A value stored with a terminator would
  // keep it as a trailing null in the returned string and so compare unequal to a plain literal,
  // which is how the tests notice one.
  const spl::PrinterValue* v = rec.FindValue(name);
  if (!v || v->type != spl::REG_SZ) return u"(missing)";
  std::u16string s(v->data.size() / 2, u'\0');
  std::memcpy(s.data(), v->data.data(), s.size() * 2);
  return s;
}

// Holds PROPUI.DLL loaded for the length of each test and reaches its entries through module_. The
// events fixture below builds on it, so both sets of tests share the same loading, ordinal lookup
// and way of reading a stored record.
class Entries : public PropuiTest {
 protected:
  // The base fixture is set up first. The load must succeed before At is used, because At reads
  // the ordinals from module_.
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(win::Module::Load(u"PROPUI.DLL", &module_), win::Status::Ok);
  }
  // Undoes SetUp in reverse: the module is freed while the base fixture's environment still
  // stands.
  void TearDown() override {
    win::Module::Free(module_);
    PropuiTest::TearDown();
  }
  // Casts the entry at an ordinal to the function type the caller names. Nothing checks that type
  // against the entry, so a wrong Fn compiles and fails only when called. A missing ordinal is
  // recorded as a failure, but the null pointer is still returned.
  template <class Fn>
  Fn At(uint32_t ordinal) {
    auto fn = reinterpret_cast<Fn>(module_->Ordinal(ordinal));
    EXPECT_TRUE(fn) << "#" << ordinal;
    return fn;
  }
  // Asks for one capability with a null device argument. Without an output buffer the list
  // capabilities return their count, which the tests use to size the buffer for a second call;
  // without dm no application record is passed.
  uint32_t Caps(uint16_t index, void* output = nullptr, DEVMODEW* dm = nullptr, const char16_t* printer = u"Office") {
    return At<DrvDeviceCapabilitiesFn>(kOrdinalDeviceCapabilities)(nullptr, printer, index, output, dm);
  }
  // Reads the printer's device mode through PerPrinter, giving tests a valid record to alter. On a
  // failed read the expectation is recorded and the record comes back still zeroed.
  DRIVERDEVMODE Stored(const char16_t* printer = u"Office") {
    int32_t st = 1;
    PerPrinter p(&st, u"", printer);
    DRIVERDEVMODE dm{};
    uint16_t size = 0;
    EXPECT_EQ(p.GetData(PerPrinter::kDevMode, &dm, sizeof dm, &size), 0);
    return dm;
  }
  win::Module* module_ = nullptr;
};

// Ordinals start at 1 and the name table at 0, hence n - 1. The null in the table is ordinal 13,
// whose exported name is checked separately below.
TEST_F(Entries, EveryEntryByNameAndOrdinal) {
  const char* names[] = {"DevQueryPrint", "DevQueryPrintEx", "DrvAdvancedDocumentProperties", "DrvConvertDevMode",
                         "DrvDeviceCapabilities", "DrvDevicePropertySheets", "DrvDocumentEvent",
                         "DrvDocumentProperties", "DrvDocumentPropertySheets", "DrvPrinterEvent",
                         "DrvUpgradePrinter", "PrinterProperties", nullptr, "DllInitialize"};
  for (uint32_t n = 1; n <= 14; ++n) {
    ASSERT_TRUE(module_->Ordinal(n)) << n;
    if (names[n - 1]) {
      EXPECT_EQ(module_->Symbol(names[n - 1]), module_->Ordinal(n)) << names[n - 1];
    }
  }
  // 13: the list assignment, also by the member's name, the target getting
  // nodes of its own.
  EXPECT_EQ(module_->Symbol("_ZN4ListaSERKS_"), module_->Ordinal(13));
  // The target already holds a node before the assignment, so a count of 2 afterwards shows that
  // its old contents were replaced; appending would give 3.
  List a, b;
  int x = 1, y = 2;
  a.AddTail(&x), a.AddTail(&y);
  b.AddTail(&y);
  EXPECT_EQ(At<ListAssignFn>(13)(&b, &a), &b);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(b.Peek(0), &x);
  EXPECT_EQ(b.Peek(1), &y);

  // Starts at a value other than 0, so the 0 expected below has to be written by the call.
  uint32_t error = 7;
  EXPECT_EQ(At<DevQueryPrintFn>(1)(nullptr, nullptr, &error), 1);
  EXPECT_EQ(error, 0u);
  auto query = At<DevQueryPrintExFn>(kOrdinalDevQueryPrintEx);
  // A null info record is answered with 1, whereas a record whose pDevMode is null is answered
  // with 0 further down. The two cases must stay distinct.
  EXPECT_EQ(query(nullptr), 1);
  DRIVERDEVMODE dm = Stored();
  spl::DEVQUERYPRINT_INFO info;
  info.pDevMode = &dm.dmPublic;
  EXPECT_EQ(query(&info), 1);
  // One above 0x4003, the version the driver reports for DC_DRIVER, so the otherwise unchanged
  // record is refused.
  dm.dmPublic.dmDriverVersion = 0x4004;
  EXPECT_EQ(query(&info), 0);
  info.pDevMode = nullptr;
  EXPECT_EQ(query(&info), 0);

  std::u16string name = u"Office", missing = u"Nobody";
  // Upgrading succeeds just for level 1 with a known printer. The calls below change one thing at
  // a time: an unknown name, level 2, then a null record, each giving 0.
  spl::DRIVER_UPGRADE_INFO_1 up{name.data(), nullptr}, none{missing.data(), nullptr};
  auto upgrade = At<DrvUpgradePrinterFn>(11);
  EXPECT_EQ(upgrade(1, reinterpret_cast<uint8_t*>(&up)), 1);
  EXPECT_EQ(upgrade(1, reinterpret_cast<uint8_t*>(&none)), 0);
  EXPECT_EQ(upgrade(2, reinterpret_cast<uint8_t*>(&up)), 0);
  EXPECT_EQ(upgrade(1, nullptr), 0);
}

TEST_F(Entries, DeviceCapabilitiesOfEveryIndex) {
  const DRIVERDEVMODE stored = Stored();
  EXPECT_EQ(Caps(spl::DC_FIELDS), stored.dmPublic.dmFields);
  EXPECT_EQ(Caps(spl::DC_DUPLEX), 1u);
  // The public header of 220 bytes and the private part of 1154 add up to 1374, the full record
  // size that the conversion and document property tests expect.
  EXPECT_EQ(Caps(spl::DC_SIZE), 220u);
  EXPECT_EQ(Caps(spl::DC_EXTRA), 1154u);
  EXPECT_EQ(Caps(spl::DC_VERSION), 0x401u);
  EXPECT_EQ(Caps(spl::DC_DRIVER), 0x4003u);
  EXPECT_EQ(Caps(spl::DC_FILEDEPENDENCIES), 0u);
  EXPECT_EQ(Caps(spl::DC_TRUETYPE), 1u);
  EXPECT_EQ(Caps(spl::DC_COPIES), 999u);
  EXPECT_EQ(Caps(spl::DC_BINADJUST), kFail);
  EXPECT_EQ(Caps(spl::DC_EMF_COMPLIANT), 1u);
  EXPECT_EQ(Caps(42), kFail);

  // Papers: system numbers, sizes in tenths of a millimetre, 64-character names.
  const uint32_t papers = Caps(spl::DC_PAPERS);
  // The checks below read the first two papers, so the list must be long enough before any element
  // is touched.
  ASSERT_GT(papers, 2u);
  std::vector<uint16_t> numbers(papers);
  EXPECT_EQ(Caps(spl::DC_PAPERS, numbers.data()), papers);
  EXPECT_EQ(numbers[0], 1);  // Letter
  // Two numbers per paper, width then height, in tenths of a millimetre at 254 to the inch: 8.5 x
  // 254 = 2159 and 11 x 254 = 2794.
  std::vector<uint32_t> sizes(2 * papers);
  EXPECT_EQ(Caps(spl::DC_PAPERSIZE, sizes.data()), papers);
  EXPECT_EQ(sizes[0], 2159u);  // 8.5 in
  EXPECT_EQ(sizes[1], 2794u);  // 11 in
  // Names sit at fixed steps of 64 characters. The one extra character is a guard: it must still
  // be '#' after the call, or the entry wrote past its last name.
  std::vector<char16_t> names(64 * papers + 1, u'#');
  EXPECT_EQ(Caps(spl::DC_PAPERNAMES, names.data()), papers);
  EXPECT_EQ(std::u16string(names.data()), u"Letter 8.5 x 11 in");
  EXPECT_EQ(std::u16string(names.data() + 64), u"Legal 8.5 x 14 in");
  EXPECT_EQ(names[64 * papers], u'#');

  // Custom extents: width low, height high (3 x 5 in and 8.5 x 14 in).
  uint32_t extent[2] = {};
  // The return value packs both sides into 32 bits: 3 in is 762 in the low word and 5 in is 1270
  // in the high word. When an output is given, the same two numbers are also written there
  // separately.
  EXPECT_EQ(Caps(spl::DC_MINEXTENT, extent), 762u | 1270u << 16);
  EXPECT_EQ(extent[0], 762u);
  EXPECT_EQ(extent[1], 1270u);
  // 8.5 in x 254 = 2159 and 14 in x 254 = 3556, this time read from the return value alone.
  EXPECT_EQ(Caps(spl::DC_MAXEXTENT), 2159u | 3556u << 16);

  // Bins from the highest flag down: automatic feed (7), manual feed (4).
  uint16_t bins[2] = {};
  ASSERT_EQ(Caps(spl::DC_BINS, bins), 2u);
  EXPECT_EQ(bins[0], 7);
  EXPECT_EQ(bins[1], 4);
  // Bin names are spaced 24 characters apart, so two names fill 48, and the character after them
  // is a guard against writing too far.
  char16_t bin_names[2 * 24 + 1];
  bin_names[48] = u'#';
  EXPECT_EQ(Caps(spl::DC_BINNAMES, bin_names), 2u);
  EXPECT_EQ(std::u16string(bin_names), u"Automatic");
  EXPECT_EQ(std::u16string(bin_names + 24), u"Manual feed");
  EXPECT_EQ(bin_names[48], u'#');

  // Resolutions on a copy: the application's record is left as it was.
  DRIVERDEVMODE app = stored;
  // Mode 1 is the fit mode, which reduces the reported resolution: 300 / 4 = 75. Working that out
  // must not alter the caller's record, which is why its bytes are compared with a copy taken
  // beforehand.
  app.PrintModeCode = 1;
  const DRIVERDEVMODE before = app;
  int32_t res[2] = {};
  // The result counts resolutions, not integers: one resolution is returned although two numbers,
  // horizontal and vertical, are written.
  EXPECT_EQ(Caps(spl::DC_ENUMRESOLUTIONS, res, &app.dmPublic), 1u);
  EXPECT_EQ(res[0], 75);  // a quarter of 300 in the fit mode
  EXPECT_EQ(res[1], 75);
  EXPECT_EQ(Bytes(app), Bytes(before));

  // Orientation: Letter turns by 90 in landscape, envelope #10 by 270.
  EXPECT_EQ(Caps(spl::DC_ORIENTATION), 270u);
  DRIVERDEVMODE envelope = stored;
  envelope.dmPublic.dmPaperSize = 20;
  EXPECT_EQ(Caps(spl::DC_ORIENTATION, nullptr, &envelope.dmPublic), 90u);

  // Without a capability object.
  VPCapCacheEnd();
  std::filesystem::remove(win::DriversDir() / "MODCAP4.CVC");
  for (uint16_t index : {spl::DC_PAPERS, spl::DC_PAPERSIZE, spl::DC_PAPERNAMES, spl::DC_BINS, spl::DC_MINEXTENT,
                         spl::DC_ORIENTATION})
    EXPECT_EQ(Caps(index), kFail) << index;
  // The copies limit does not need the capability file, so 999 still comes back, but the printer
  // itself must exist.
  EXPECT_EQ(Caps(spl::DC_COPIES), 999u);
  EXPECT_EQ(Caps(spl::DC_COPIES, nullptr, nullptr, u"Nobody"), kFail);
}

TEST_F(Entries, ConvertDevModeSizesAndDefaults) {
  auto convert = At<DrvConvertDevModeFn>(kOrdinalConvertDevMode);
  DRIVERDEVMODE out{};
  // The size is both input and output. A buffer of 100 bytes is too small, so the call fails and
  // writes back the size needed: 188 + 1154 = 1342 for the 3.51 form and 220 + 1154 = 1374 for the
  // current one.
  int32_t size = 100;
  EXPECT_EQ(convert(u"Office", nullptr, &out.dmPublic, &size, spl::CDM_CONVERT351), 0);
  EXPECT_EQ(size, 1342);
  EXPECT_EQ(spl::GetLastError(), uint32_t(spl::ERROR_INSUFFICIENT_BUFFER));
  // Set back to 100 because the call before replaced it with 1342.
  size = 100;
  EXPECT_EQ(convert(u"Office", nullptr, &out.dmPublic, &size, spl::CDM_DRIVER_DEFAULT), 0);
  EXPECT_EQ(size, 1374);
  // The size is already the right 1374 here, so it is the null output alone that makes the call
  // fail.
  EXPECT_EQ(convert(u"Office", nullptr, nullptr, &size, spl::CDM_DRIVER_DEFAULT), 0);
  EXPECT_EQ(convert(u"Office", nullptr, &out.dmPublic, nullptr, spl::CDM_CONVERT), 0);
  EXPECT_EQ(spl::GetLastError(), uint32_t(spl::ERROR_INVALID_PARAMETER));
  // A mode the entry does not know is accepted with 1 and no conversion is expected, yet the
  // printer is still looked up: the same call for an unknown name gives 0.
  EXPECT_EQ(convert(u"Office", nullptr, &out.dmPublic, &size, 7), 1);
  EXPECT_EQ(convert(u"Nobody", nullptr, &out.dmPublic, &size, 7), 0);

  // The driver default: the stored record when valid, else the defaults.
  DRIVERDEVMODE stored = Defaults(u"Kept");
  // Three copies mark the stored record, so that it can be told from freshly built defaults.
  stored.dmPublic.dmCopies = 3;
  DRIVERDEVMODE broken = stored;
  // A wrong tail signature is enough to make the stored record invalid; the driver default must
  // then be the built defaults, without the three copies.
  broken.PrivSignatureTail = 0;
  AddPrinter(u"Kept", u"LPT3:", u"CV Brevant C12 Printer", Bytes(stored));
  AddPrinter(u"Broken", u"LPT3:", u"CV Brevant C12 Printer", Bytes(broken));
  size = 1374;
  ASSERT_EQ(convert(u"Kept", nullptr, &out.dmPublic, &size, spl::CDM_DRIVER_DEFAULT), 1);
  EXPECT_EQ(Bytes(out), Bytes(stored));
  ASSERT_EQ(convert(u"Broken", nullptr, &out.dmPublic, &size, spl::CDM_DRIVER_DEFAULT), 1);
  EXPECT_EQ(Bytes(out), Bytes(Defaults(u"Broken")));

  // 3.51: the old header with this driver's private part.
  std::vector<uint8_t> old(1342, 0);
  size = 1342;
  ASSERT_EQ(convert(u"Office", &stored.dmPublic, reinterpret_cast<DEVMODEW*>(old.data()), &size,
                    spl::CDM_CONVERT351), 1);
  EXPECT_EQ(size, 1342);
  // The old record is read byte by byte, low byte first: offset 68 holds the public size, now 188,
  // and offset 64 the specification version, 0x320.
  EXPECT_EQ(old[68] | old[69] << 8, 188);
  EXPECT_EQ(old[64] | old[65] << 8, 0x320);
  // The private part is carried over unchanged; only its start moves, from offset 220 to 188,
  // because the old public header is 32 bytes shorter.
  EXPECT_EQ(std::memcmp(old.data() + 188, reinterpret_cast<uint8_t*>(&stored) + 220, 1154), 0);
  // And back.
  DRIVERDEVMODE back = Defaults(u"Office");
  // The size must again be that of the output form. The three copies set on the original record
  // have to survive both conversions.
  size = 1374;
  ASSERT_EQ(convert(u"Office", reinterpret_cast<DEVMODEW*>(old.data()), &back.dmPublic, &size, spl::CDM_CONVERT), 1);
  EXPECT_EQ(size, 1374);
  EXPECT_EQ(back.dmPublic.dmCopies, 3);
}

TEST_F(Entries, NonInteractiveDocumentProperties) {
  auto sheets = At<DrvDocumentPropertySheetsFn>(kOrdinalDocumentPropertySheets);
  auto props = At<DrvDocumentPropertiesFn>(kOrdinalDocumentProperties);
  auto advanced = At<DrvAdvancedDocumentPropertiesFn>(kOrdinalAdvancedDocumentProperties);
  std::u16string office = u"Office";
  spl::DOCUMENTPROPERTYHEADER h;
  h.pszPrinterName = office.data();
  // With no output record the call answers with the size a caller must allocate, both as its
  // result and in cbOut.
  EXPECT_EQ(sheets(nullptr, reinterpret_cast<intptr_t>(&h)), 1374);
  EXPECT_EQ(h.cbOut, 1374u);
  EXPECT_EQ(sheets(nullptr, 0), -1);
  DRIVERDEVMODE out{};
  // Mode 0 asks for the size even when an output buffer is given; DM_COPY without a buffer does
  // the same.
  EXPECT_EQ(props(nullptr, nullptr, office.data(), &out.dmPublic, nullptr, 0), 1374);
  EXPECT_EQ(props(nullptr, nullptr, office.data(), nullptr, nullptr, spl::DM_COPY), 1374);
  EXPECT_EQ(advanced(nullptr, nullptr, office.data(), nullptr, nullptr), 1374);

  // MODIFY | COPY delivers the merged record, not the stored one.
  DRIVERDEVMODE in = Stored();
  // Merging follows dmFields, so naming just the copies means the 12 is the one value this record
  // asks to have taken over.
  in.dmPublic.dmFields = DM_COPIES;
  in.dmPublic.dmCopies = 12;
  h.pdmIn = &in.dmPublic;
  h.pdmOut = &out.dmPublic;
  h.fMode = spl::DM_MODIFY | spl::DM_COPY;
  // Cleared so that the 1374 checked below must come from this call and not from the size query
  // above.
  h.cbOut = 0;
  ASSERT_EQ(sheets(nullptr, reinterpret_cast<intptr_t>(&h)), 1);
  EXPECT_EQ(h.cbOut, 1374u);
  EXPECT_EQ(out.dmPublic.dmCopies, 12);
  // A private part with program flag 0x4000 drops DM_COPIES from the fields.
  in.ProgramFlags = 0x4000;
  ASSERT_EQ(sheets(nullptr, reinterpret_cast<intptr_t>(&h)), 1);
  EXPECT_EQ(out.dmPublic.dmFields & DM_COPIES, 0u);
  // COPY alone: the stored record.
  h.fMode = spl::DM_COPY;
  // The input record with its 12 copies is passed, but without DM_MODIFY it is not merged, so the
  // output equals the stored record byte for byte.
  ASSERT_EQ(props(nullptr, nullptr, office.data(), &out.dmPublic, &in.dmPublic, spl::DM_COPY), 1);
  EXPECT_EQ(Bytes(out), Bytes(Stored()));
  // Through a printer handle when the name is unknown; nothing at all: 0, IDCANCEL.
  spl::HANDLE handle = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &handle, nullptr), 0);
  std::u16string nobody = u"Nobody";
  EXPECT_EQ(props(nullptr, handle, nobody.data(), &out.dmPublic, nullptr, spl::DM_COPY), 1);
  spl::ClosePrinter(handle);
  EXPECT_EQ(props(nullptr, nullptr, nobody.data(), &out.dmPublic, nullptr, spl::DM_COPY), 2);
}

class Events : public Entries {
 protected:
  // Passes no device context and zero for both buffer sizes; what the pointers refer to depends on
  // the event. The entry's answers are 1 for success and -1 for failure.
  int32_t Event(spl::HANDLE printer, int32_t event, void* in, void* out) {
    return At<DrvDocumentEventFn>(kOrdinalDocumentEvent)(printer, nullptr, event, 0, in, 0, out);
  }
  // The handle is kept in handles_, so a test can open a printer inside an argument list and leave
  // closing it to TearDown.
  spl::HANDLE Open(const char16_t* name) {
    spl::HANDLE h = nullptr;
    EXPECT_NE(spl::OpenPrinterW(name, &h, nullptr), 0);
    handles_.push_back(h);
    return h;
  }
  // Handles are closed and the monitor is asked to quit before the base class frees the module.
  // The close message is posted, so the tear-down does not wait for the monitor to act on it.
  void TearDown() override {
    for (auto h : handles_) spl::ClosePrinter(h);
    if (ui::HWND w = ui::FindWindowW(u"WATCHER_WndClass", nullptr)) ui::PostMessageW(w, ui::WM_CLOSE, 0, 0);
    Entries::TearDown();
  }
  // The stand-in status monitor as the driver directory's "watcher".
  void PlaceWatcher() {
    // Creating a link fails if the name exists, so any earlier one goes first; removing a name
    // that is not there is no error.
    std::filesystem::remove(win::DriversDir() / "watcher");
    std::filesystem::create_symlink(testing_support::TestBinDir() / "propui_watcher_stub",
                                    win::DriversDir() / "watcher");
  }
  std::vector<spl::HANDLE> handles_;
};

TEST_F(Events, CreateDcHandsOutTheStoredRecordFixedForItsPrintMode) {
  DRIVERDEVMODE foreign = Stored();
  // The older version makes the application's record foreign, and 44 copies mark it. The expected
  // record is built from the stored one, so if the application's values got through, the byte
  // comparison would fail.
  foreign.dmPublic.dmDriverVersion = 0x4002;
  foreign.dmPublic.dmCopies = 44;
  spl::DOCEVENT_CREATEDCPRE pre;
  pre.pdm = &foreign.dmPublic;
  DRIVERDEVMODE* handed = nullptr;
  ASSERT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_CREATEDCPRE, &pre, &handed), 1);
  ASSERT_TRUE(handed);
  DRIVERDEVMODE expected = Stored();
  int32_t st = 1;
  PerPrinter office(&st, u"", u"Office");
  // Repeats the steps expected of the event on a fresh stored record: first the fix for the print
  // mode, then the user mode text. Both must be applied before the comparison, which covers the
  // whole record.
  ASSERT_EQ(FixCreateDCDevMode(&expected, office), 0);
  ReadUserModeText(&expected);
  EXPECT_EQ(Bytes(*handed), Bytes(expected)) << Differences(Bytes(*handed), Bytes(expected));

  // RESETDCPRE takes a pointer to the device mode; a program rule with
  // flag 8 (0x80) forces 75 dpi.
  WriteRules(win::MainModuleBaseName(), u",,1|8");
  DRIVERDEVMODE app = Stored();
  app.dmPublic.dmFields = 0;
  DEVMODEW* app_ptr = &app.dmPublic;
  DRIVERDEVMODE* reset = nullptr;
  ASSERT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_RESETDCPRE, &app_ptr, &reset), 1);
  EXPECT_EQ(reset->dmPublic.dmPrintQuality, 75);
  EXPECT_EQ(reset->YResolution, 75);

  // POST frees what PRE handed out, once; null and foreign pointers are left.
  DRIVERDEVMODE* nothing = nullptr;
  // The POST events take the address of the block pointer as input and use no output. A null
  // block, a block the driver never handed out and a null input are each answered with 1.
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_CREATEDCPOST, &nothing, nullptr), 1);
  DRIVERDEVMODE mine = Stored();
  DRIVERDEVMODE* not_handed = &mine;
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_CREATEDCPOST, &not_handed, nullptr), 1);
  // The alteration has to come before the block is freed. It shows that a block is recognised by
  // its having been handed out and not by its contents.
  handed->PrivSignatureTail = 0;  // an altered block is freed all the same
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_CREATEDCPOST, &handed, nullptr), 1);
  // The pointer still holds the old address. The second call must find that this block is no
  // longer outstanding and do nothing, or the memory would be freed twice.
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_CREATEDCPOST, &handed, nullptr), 1);
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_RESETDCPOST, &reset, nullptr), 1);
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_CREATEDCPOST, nullptr, nullptr), 1);

  // A missing input or printer handle is a failure, -1, while events that need no work, even
  // unknown numbers such as 77, are answered with 1.
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_CREATEDCPRE, nullptr, &handed), -1);
  EXPECT_EQ(Event(nullptr, spl::DOCUMENTEVENT_CREATEDCPRE, &pre, &handed), -1);
  EXPECT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_STARTPAGE, nullptr, nullptr), 1);
  EXPECT_EQ(Event(Open(u"Office"), 77, nullptr, nullptr), 1);
}

TEST_F(Events, StartDocTimesTheDocumentAndStartsTheMonitorForNetworkPrinters) {
  PlaceWatcher();
  AddPrinter(u"\\\\server\\p", u"\\\\server\\p", u"CV Brevant C12 Printer");
  spl::DOCINFOW doc;
  doc.lpszDocName = u"Report";
  // The event expects the address of a pointer to the document record, so the pointer needs a
  // variable of its own.
  const spl::DOCINFOW* doc_ptr = &doc;
  const auto timings = win::WindowsDir() / "TIMINGS.INI";

  // Local printer, timings off: nothing started, nothing timed, the switch stored.
  ASSERT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_STARTDOC, &doc_ptr, nullptr), 1);
  EXPECT_FALSE(ui::FindWindowW(u"WATCHER_WndClass", nullptr));
  EXPECT_FALSE(win::ProfileGet(timings, u"Report", u"StartDoc"));
  int32_t st = 1;
  DriverSettings common(&st, u"Common");
  ASSERT_EQ(st, 0);
  // Starts at 7 so that the 0 must have been read. That the value can be read at all shows that
  // the event stored the switch, as nothing in this test has written it yet.
  uint16_t timings_on = 7;
  EXPECT_EQ(common.RetrieveWord(u"Timings", &timings_on), 0);
  EXPECT_EQ(timings_on, 0);

  // Timings on: a line for the document; an empty name writes none.
  ASSERT_EQ(common.StoreWord(u"Timings", 1), 0);
  ASSERT_EQ(Event(Open(u"Office"), spl::DOCUMENTEVENT_STARTDOC, &doc_ptr, nullptr), 1);
  EXPECT_TRUE(win::ProfileGet(timings, u"Report", u"StartDoc"));
  spl::DOCINFOW empty;
  empty.lpszDocName = u"";
  const spl::DOCINFOW* empty_ptr = &empty;

  // A network printer: the monitor is started and its window found.
  ASSERT_EQ(Event(Open(u"\\\\server\\p"), spl::DOCUMENTEVENT_STARTDOC, &empty_ptr, nullptr), 1);
  EXPECT_TRUE(ui::FindWindowW(u"WATCHER_WndClass", nullptr));
  // Timings are still on during this last event, so the single section, that of the earlier
  // document, shows that the empty name added none.
  EXPECT_EQ(win::ProfileSections(timings).size(), 1u);
}

// A monitor that shows no window is looked for 10 times, with a pause of
// 500 ms after each miss.
TEST_F(Events, AMonitorWithoutAWindowIsAwaitedTenTimesHalfASecondApart) {
  std::filesystem::remove(win::DriversDir() / "watcher");
  // This program exits at once and never opens a window, so every look for one misses.
  std::filesystem::create_symlink("/bin/true", win::DriversDir() / "watcher");
  // Time is under the test's control from here on, so the pauses add to the tick count without a
  // real wait. Ten pauses make 5000 ms; leaving out the one after the last miss would give 4500.
  win::ManualClock clock;
  const uint64_t start = win::GetTickCount64();
  EXPECT_EQ(StartMonitorProgram(), nullptr);
  EXPECT_EQ(win::GetTickCount64() - start, 10u * 500u);
}

// A printer added through the spooler, whose driver names PROPUI as the
// module of its events: the installation event writes the values.
// The model name is kept up to 63 characters and names the settings
// section whose "CVCFileName" is copied when it holds up to 64.
TEST_F(Events, ModelAndCapabilityFileNamesAreKeptUpToTheirLimits) {
  struct Row {
    const char16_t* printer;
    size_t model, file;  // lengths of the driver name and of the file name
    bool copied;
  };
  // Each row sits on one side of both limits: 63 and 64 are kept whole, while 64 and 65 are each
  // one too many. The long model name is shortened, but the long file name is not copied at all.
  const Row rows[] = {{u"Long63", 63, 64, true}, {u"Long64", 64, 65, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    // Three leading characters, row.model - 4 filler letters and a final Z give exactly row.model
    // characters. At 64 the cut to 63 removes just the Z, so a name kept too long is noticed.
    const std::u16string driver = u"CV " + std::u16string(row.model - 4, u'm') + u"Z";
    const std::u16string kept = driver.substr(0, 63);
    const std::u16string file = std::u16string(row.file - 4, u'f') + u".CVC";
    int32_t st = 1;
    // The section carries the shortened name, so the setting can be found in both rows. In the
    // second row it is then the file name's 65 characters that keep it from being copied.
    DriverSettings model(&st, kept.c_str());
    ASSERT_EQ(model.StoreStr(u"CVCFileName", file.c_str()), 0);
    ASSERT_EQ(spl::RegisterPrinterDriver(driver, u"KGRAPH.DLL", u"PROPUI.DLL"), 0u);
    spl::PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<char16_t*>(row.printer);
    info.pPortName = const_cast<char16_t*>(u"LPT1:");
    info.pDriverName = const_cast<char16_t*>(driver.c_str());
    // Adding the printer raises the installation event, so the driver and its model settings have
    // to be in place before this call. The values are read from the spooler's record afterwards.
    spl::HANDLE added = spl::AddPrinterW(nullptr, 2, reinterpret_cast<const uint8_t*>(&info));
    ASSERT_TRUE(added) << spl::GetLastError();
    spl::ClosePrinter(added);
    spl::PrinterRecord rec;
    ASSERT_EQ(spl::FindPrinter(row.printer, &rec), 0u);
    auto text = [&](const char16_t* name) { return TextValue(rec, name); };
    EXPECT_EQ(text(u"Printer Model Name"), kept);
    EXPECT_EQ(text(u"CVCFileName"), row.copied ? file : u"(missing)");
  }
}

// A job keeps its printer's name to 63 characters: a printer of a longer
// name could never find its settings again, and is refused as it is added.
TEST_F(Events, APrinterNameOf63CharactersIsSetUpAndOneOf64Refused) {
  int32_t st = 1;
  DriverSettings model(&st, u"CV Brevant C12 Printer");
  ASSERT_EQ(model.StoreStr(u"CVCFileName", u"MODCAP4.CVC"), 0);
  ASSERT_EQ(spl::RegisterPrinterDriver(u"CV Brevant C12 Printer", u"KGRAPH.DLL", u"PROPUI.DLL"), 0u);
  // The two lengths straddle the limit, with the same driver and port for both, so the name's
  // length alone decides the outcome.
  for (const size_t length : {63u, 64u}) {
    SCOPED_TRACE(length);
    const std::u16string name(length, u'n');
    spl::PRINTER_INFO_2W info{};
    info.pPrinterName = const_cast<char16_t*>(name.c_str());
    info.pPortName = const_cast<char16_t*>(u"LPT1:");
    info.pDriverName = const_cast<char16_t*>(u"CV Brevant C12 Printer");
    spl::HANDLE added = spl::AddPrinterW(nullptr, 2, reinterpret_cast<const uint8_t*>(&info));
    spl::PrinterRecord rec;
    if (length == 63) {
      ASSERT_TRUE(added) << spl::GetLastError();
      spl::ClosePrinter(added);
      ASSERT_EQ(spl::FindPrinter(name, &rec), 0u);
      // This value is written by the installation event, so finding it shows that the printer was
      // set up and not merely listed.
      EXPECT_EQ(TextValue(rec, u"SPLUserModePrinterDriver"), u"DRVSHIM.DLL");
    } else {
      EXPECT_FALSE(added);
      EXPECT_EQ(spl::GetLastError(), uint32_t(spl::ERROR_INVALID_PRINTER_NAME));
      // A refused printer must leave no record behind, so looking it up has to fail as well.
      EXPECT_NE(spl::FindPrinter(name, &rec), 0u);
    }
  }
}

TEST_F(Events, PrinterInitializationWritesItsValues) {
  int32_t st = 1;
  DriverSettings model(&st, u"CV Brevant C12 Printer");
  ASSERT_EQ(model.StoreStr(u"CVCFileName", u"MODCAP4.CVC"), 0);
  ASSERT_EQ(spl::RegisterPrinterDriver(u"CV Brevant C12 Printer", u"KGRAPH.DLL", u"PROPUI.DLL"), 0u);
  // The zeroed record names no device mode, so whatever the printer holds afterwards was supplied
  // during installation.
  spl::PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<char16_t*>(u"Fresh");
  info.pPortName = const_cast<char16_t*>(u"LPT1:");
  info.pDriverName = const_cast<char16_t*>(u"CV Brevant C12 Printer");
  spl::HANDLE added = spl::AddPrinterW(nullptr, 2, reinterpret_cast<const uint8_t*>(&info));
  ASSERT_TRUE(added) << spl::GetLastError();
  spl::ClosePrinter(added);
  auto event = At<DrvPrinterEventFn>(kOrdinalPrinterEvent);

  spl::PrinterRecord rec;
  ASSERT_EQ(spl::FindPrinter(u"Fresh", &rec), 0u);
  auto text = [&](const char16_t* name) { return TextValue(rec, name); };
  EXPECT_EQ(text(u"SPLUserModePrinterDriver"), u"DRVSHIM.DLL");  // no terminator
  // 24 characters is the length of a ctime text without its closing newline, and the next check
  // makes sure the newline is gone.
  EXPECT_EQ(text(u"Install Time").size(), 24u);
  EXPECT_NE(text(u"Install Time").back(), u'\n');
  EXPECT_EQ(text(u"Printer Model Name"), u"CV Brevant C12 Printer");
  EXPECT_EQ(text(u"CVCFileName"), u"MODCAP4.CVC");
  const spl::PrinterValue* metric = rec.FindValue(u"MetricSystem");
  ASSERT_TRUE(metric);
  EXPECT_EQ(metric->type, uint32_t(spl::REG_DWORD));
  EXPECT_EQ(metric->data, (std::vector<uint8_t>{0, 0, 0, 0}));
  // The missing device mode was repaired.
  ASSERT_EQ(rec.devMode.size(), 1374u);
  EXPECT_EQ(rec.devMode, Bytes(Defaults(u"Fresh")));

  // Deleting needs no work and succeeds, while initialising a printer that does not exist reports
  // 0.
  EXPECT_EQ(event(u"Fresh", spl::PRINTER_EVENT_DELETE, 0, 0), 1);
  EXPECT_EQ(event(u"Nobody", spl::PRINTER_EVENT_INITIALIZE, 0, 0), 0);
}

// The top-left pixel of the picture an owner-drawn item of the page draws
// (centred in the item) when the page is asked to draw it.
ui::COLORREF DrawnCorner(ui::HWND page, int item) {
  ui::HWND window = ui::GetDlgItem(page, item);
  ui::RECT r{};
  ui::GetClientRect(window, &r);
  ui::HDC screen = ui::GetDC(window);
  ui::HDC dc = ui::CreateCompatibleDC(screen);
  // Made to match the window's context, not the memory one: a new memory context holds a
  // monochrome bitmap, and a canvas matching that would lose the colours.
  ui::HBITMAP canvas = ui::CreateCompatibleBitmap(screen, r.right, r.bottom);
  ui::HGDIOBJ old = ui::SelectObject(dc, canvas);
  ui::DRAWITEMSTRUCT dis{};
  dis.CtlType = ui::ODT_STATIC;
  dis.CtlID = ui::UINT(item);
  dis.itemAction = ui::ODA_DRAWENTIRE;
  dis.hwndItem = window;
  dis.hDC = dc;
  dis.rcItem = r;
  ui::SendMessageW(page, ui::WM_DRAWITEM, ui::WPARAM(item), reinterpret_cast<ui::LPARAM>(&dis));
  // Loaded just for its size, which gives the picture's place in the item: a picture 100 wide
  // centred in an item 200 wide starts at x = 50.
  ui::HBITMAP logo = ui::LoadBitmapW(win::Module::Find(u"PROPUI.DLL"), ui::MAKEINTRESOURCEW(712));
  ui::BITMAP bm{};
  ui::GetObjectW(logo, sizeof bm, &bm);
  const ui::COLORREF corner = ui::GetPixel(dc, (r.right - bm.bmWidth) / 2, (r.bottom - bm.bmHeight) / 2);
  ui::DeleteObject(logo);
  // The canvas must be deselected before it is deleted, and the pixel has been read by then.
  ui::SelectObject(dc, old);
  ui::DeleteObject(canvas);
  ui::DeleteDC(dc);
  ui::ReleaseDC(window, screen);
  return corner;
}

TEST_F(Entries, DevicePageUnderTheCommonPropertySheet) {
  win::Module* compstui = nullptr;
  ASSERT_EQ(win::Module::Load(u"compstui.dll", &compstui), win::Status::Ok);
  auto run = reinterpret_cast<ui::CommonPropertySheetUIWFn>(compstui->Symbol("CommonPropertySheetUIW"));
  auto device = At<ui::PFNPROPSHEETUI>(kOrdinalDevicePropertySheets);
  spl::HANDLE printer = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &printer, nullptr), 0);
  spl::DEVICEPROPERTYHEADER header;
  header.hPrinter = printer;
  std::u16string caption, model;
  // The logo's magenta shows the button face, here an unusual one.
  const int face_index = ui::COLOR_BTNFACE;
  // The usual colour is saved before the change so that it can be put back after the sheet closes;
  // the system colour is not private to this test.
  const ui::COLORREF face = 0x3A5A7A, usual = ui::GetSysColor(ui::COLOR_BTNFACE);
  ui::SetSysColors(1, &face_index, &face);
  ui::COLORREF logo_corner = 0;
  // These start at the opposite of what is expected, so the test fails if the idle callback never
  // runs.
  bool has_apply = true;
  win::Status shot = win::Status::NotFound;
  // Has to be registered before the sheet is run, because that call returns only when the dialog
  // closes. The callback collects everything it needs while the windows exist and then presses OK
  // to end it.
  ui::test::WhenIdle([&] {
    ui::HWND frame = ui::test::ModalDialog();
    caption = ui::GetWindowText(frame);
    has_apply = ui::GetDlgItem(frame, ui::kSheetApplyId) != nullptr;
    ui::HWND page = reinterpret_cast<ui::HWND>(ui::SendMessageW(frame, ui::PSM_GETCURRENTPAGEHWND, 0, 0));
    model = ui::GetWindowText(ui::GetDlgItem(page, 5802));
    logo_corner = DrawnCorner(page, 5804);
    shot = ui::SnapshotWindow(frame, testing_support::TestBinDir() / "snapshots" / "device_info_page.png");
    ui::test::PressDlgItem(frame, ui::IDOK);
  });
  // The callback above saves its picture here, but it runs only during the call below, so creating
  // the directory now is early enough.
  std::filesystem::create_directories(testing_support::TestBinDir() / "snapshots");
  // Starts at 9 so that the 0 must be written by the call. The page reports 0 even though the
  // sheet is closed with OK.
  ui::DWORD result = 9;
  EXPECT_GE(run(nullptr, device, reinterpret_cast<ui::LPARAM>(&header), &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(caption, u"NULL-UI-Title1 Properties");
  EXPECT_FALSE(has_apply);
  EXPECT_EQ(model, u"CV Brevant C12 Printer");
  EXPECT_EQ(logo_corner, face);
  ui::SetSysColors(1, &face_index, &usual);
  EXPECT_EQ(shot, win::Status::Ok);
  spl::ClosePrinter(printer);
  win::Module::Free(compstui);

  // Null records and unknown reasons.
  EXPECT_EQ(device(nullptr, 0), -1);
  ui::PROPSHEETUI_INFO info;
  // The record has no header attached yet; the next call adds one but gives an unknown reason.
  // Both are refused with -1.
  EXPECT_EQ(device(&info, 0), -1);
  info.lParamInit = reinterpret_cast<ui::LPARAM>(&header);
  info.Reason = 9;
  EXPECT_EQ(device(&info, 0), -1);
}

}  // namespace
