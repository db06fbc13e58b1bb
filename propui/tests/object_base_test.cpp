// The object base: the window map, controls bound to a page made from a
// RESPACK template, the monitor link's help, the library wrappers.
#include <map>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"
#include "platform/win/module.h"
#include "propui/base_wnd.h"
#include "propui/capabilities_dll.h"
#include "propui/monitor_link.h"
#include "propui/rule_tables.h"
#include "propui/tests/propui_fixture.h"
#include "propui/wnd_object_map.h"

namespace {

using namespace propui_test;

// The walk contract: First hands out the key added last, and Next finds the given key and hands
// out the one added before it. Setting b a second time changes its value but not its place, so the
// walk runs c, b with 4, then a.
TEST(WndObjectMap, NewestFirstPointerSizedKeys) {
  WndObjectMap map;
  // Two keys that share their low 32 bits stay apart.
  const uintptr_t a = uintptr_t(1) << 40 | 7, b = 7, c = 9;
  EXPECT_EQ(map.Set(a, 1), 1);
  EXPECT_EQ(map.Set(b, 2), 1);
  EXPECT_EQ(map.Set(c, 3), 1);
  EXPECT_EQ(map.Set(b, 4), 1);  // replaced in place
  uintptr_t k = 5, v = 5;
  ASSERT_EQ(map.First(&k, &v), 1);
  EXPECT_EQ(k, c);
  // The same variable is the current key and the output, so Next must be finished with the old key
  // before it stores the new one.
  ASSERT_EQ(map.Next(k, &k, &v), 1);
  EXPECT_EQ(k, b);
  EXPECT_EQ(v, 4u);
  ASSERT_EQ(map.Next(k, &k, &v), 1);
  EXPECT_EQ(k, a);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(map.Next(k, &k, &v), 0);  // after the last
  EXPECT_EQ(k, 0u);
  EXPECT_EQ(v, 0u);
  // Nonzero again, so that the zero sum below shows that a failed Next clears both outputs instead
  // of leaving them alone.
  k = v = 5;
  EXPECT_EQ(map.Next(12345, &k, &v), 0);  // unknown key
  EXPECT_EQ(k + v, 0u);
  map.Remove(b);
  // 77 was never added: removing it must leave the other entries alone, and a is still found with
  // its value 1 below.
  map.Remove(77);
  EXPECT_EQ(map.Lookup(b, &v), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(map.Lookup(a, &v), 1);
  EXPECT_EQ(v, 1u);
  map.SetSpare(99);
  EXPECT_EQ(map.GetSpare(), 99u);
  WndObjectMap empty;
  EXPECT_EQ(empty.First(&k, &v), 0);
}

// A page made from a RESPACK template, and controls whose subclassing puts
// the binding's procedure on their item.
ui::INT_PTR PageProc(ui::HWND, ui::UINT msg, ui::WPARAM, ui::LPARAM) { return msg == ui::WM_INITDIALOG; }

// Every item message passes here: shows and hides are logged by control id.
std::vector<std::pair<int, bool>>* g_shows = nullptr;
// Only items whose control has been subclassed come here. The former procedure is not called, so
// such an item acts as a plain window, which is enough to follow its visibility.
ui::LRESULT ItemProc(ui::HWND w, ui::UINT msg, ui::WPARAM wp, ui::LPARAM lp) {
  // For WM_SHOWWINDOW a nonzero wParam means a show and zero a hide. The log pointer is null
  // outside a running ObjectBase test.
  if (msg == ui::WM_SHOWWINDOW && g_shows) g_shows->push_back({ui::GetDlgCtrlID(w), wp != 0});
  return ui::DefWindowProcW(w, msg, wp, lp);
}

// Counts the calls that the base makes to its two hooks, so that a test can tell a first Realize
// from a repeated one and see when a value is collected.
class Ctrl : public BaseWnd {
 public:
  void Subclass() override {
    // SetWindowLongPtrW returns the procedure it replaces. If this ran twice on one window, the
    // previous procedure would become ItemProc itself, which is why the tests watch the count.
    SetPreviousProc(reinterpret_cast<ui::WNDPROC>(
        ui::SetWindowLongPtrW(GetHwnd(), ui::GWLP_WNDPROC, reinterpret_cast<ui::LONG_PTR>(InstallProc()))));
    ++subclassed;
  }
  void Harvest() override { ++harvested; }
  int subclassed = 0, harvested = 0;
};

// Keeps two live pages, 198 and 187, so that a control can be offered a binding it must refuse as
// well as the one it must take.
class ObjectBase : public PropuiTest {
 protected:
  void SetUp() override {
    PropuiTest::SetUp();
    ASSERT_EQ(win::Module::Load(u"RESPACK.DLL", &respack_), win::Status::Ok);
    page_ = Page(198);
    other_ = Page(187);
    ASSERT_TRUE(page_ && other_);
    g_shows = &shows_;
  }
  void TearDown() override {
    // The log belongs to the fixture while the pointer is global, so the pointer is taken back
    // before the windows go and cannot outlive the log.
    g_shows = nullptr;
    ui::DestroyWindow(page_);
    ui::DestroyWindow(other_);
    // Freed after both pages, since they were created from this module.
    win::Module::Free(respack_);
    PropuiTest::TearDown();
  }
  // The page as a window of its own (pages are children of a sheet).
  ui::HWND Page(uint16_t id) {
    win::DialogTemplate t;
    if (win::DecodeDialogTemplate(ui::FindDialogTemplate(respack_, ui::MAKEINTRESOURCEW(id)), &t) != win::Status::Ok)
      return nullptr;
    // The whole style is replaced: a child style could not stand without a parent, and the page
    // must be visible because IsWindowVisible on an item also looks at the windows above it.
    t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE;
    // The encoded bytes must stay alive until the dialog has been created, as the call gets only a
    // pointer into them.
    const std::vector<uint8_t> bytes = win::EncodeDialogTemplate(t);
    return ui::CreateDialogIndirectParamW(respack_, reinterpret_cast<const ui::DLGTEMPLATE*>(bytes.data()), nullptr,
                                          PageProc, 0);
  }
  win::Module* respack_ = nullptr;
  ui::HWND page_ = nullptr, other_ = nullptr;
  std::vector<std::pair<int, bool>> shows_;
};

TEST_F(ObjectBase, AttachesToItsPageAndRealizesOnce) {
  // A binding holds the page id, the page's window and the procedure that subclassing installs.
  // Attach compares the id, looks for the item in the window and, by default, realizes the control
  // at once.
  const PageBinding setup{187, other_, ItemProc}, layout{198, page_, ItemProc};
  // Any page: the first binding whose window holds the item (5767 is only
  // on the Layout page).
  Ctrl any;
  // Init takes the page id, then the item id that keys the rule tables, then the control id in the
  // dialog.
  any.Init(BaseWnd::kAnyPage, 9000, 5767, 0, 1, 1);
  any.Attach(setup);
  EXPECT_FALSE(any.IsAttached());
  any.Attach(layout);
  EXPECT_TRUE(any.IsAttached());
  EXPECT_EQ(any.GetHwnd(), ui::GetDlgItem(page_, 5767));
  EXPECT_EQ(any.subclassed, 1);
  // A page id of its own ignores other pages, even holding the item (53).
  Ctrl help;
  help.Init(198, 9000, 53, 0, 1, 1);
  help.Attach(setup);
  EXPECT_FALSE(help.IsAttached());
  help.Attach(layout);
  EXPECT_EQ(help.GetHwnd(), ui::GetDlgItem(page_, 53));
  // A second Attach does nothing.
  ui::HWND before = help.GetHwnd();
  // The page id matches and page 187 also holds an item 53, so only the existing attachment keeps
  // the control from moving to the other window.
  help.Attach(PageBinding{198, other_, ItemProc});
  EXPECT_EQ(help.GetHwnd(), before);
  EXPECT_EQ(help.GetDlgHwnd(), page_);

  // Realized again after Unrealize: harvested once, subclassed once.
  help.Unrealize();
  // Unrealize collects the value while the item can still be reached, then drops the handle but
  // keeps the attachment, so Realize needs no new binding.
  EXPECT_EQ(help.harvested, 1);
  EXPECT_FALSE(help.GetHwnd());
  EXPECT_TRUE(help.IsAttached());
  help.Realize();
  // Still 1: the second Realize finds the item again without calling Subclass, and the procedure
  // from the first time is still in place.
  EXPECT_EQ(help.subclassed, 1);
  EXPECT_EQ(ui::GetWindowLongPtrW(help.GetHwnd(), ui::GWLP_WNDPROC), reinterpret_cast<ui::LONG_PTR>(ItemProc));

  // Hidden at once when realized, at the next Refresh when not.
  help.SetVisible(0);
  EXPECT_FALSE(ui::IsWindowVisible(help.GetHwnd()));
  help.SetVisible(1);
  help.Unrealize();
  help.SetVisible(0);
  // The control has no handle now, so the item is looked up through the page. It stays visible
  // because SetVisible could change only the flag.
  EXPECT_TRUE(ui::IsWindowVisible(ui::GetDlgItem(page_, 53)));
  help.Realize();  // pushes its state: Refresh
  EXPECT_FALSE(ui::IsWindowVisible(help.GetHwnd()));
  // Enable on an unrealized control answers the flag.
  Ctrl loose;
  loose.Init(198, 0, 241, 0, 1, 1);
  // The answer is the flag just set, not the previous state that EnableWindow would report.
  EXPECT_EQ(loose.Enable(0), 0);
  EXPECT_EQ(loose.Enable(1), 1);
  // Starts as junk, so an empty result proves that GetText writes a terminator even without a
  // window.
  char16_t text[8] = u"junk";
  EXPECT_EQ(loose.GetText(text, 8)[0], 0);
}

// A mode change runs phase 2 over all the controls and then phase 1 over all of them. Keeping the
// phase as the outer loop is what lets the leaving items hide before the entering ones show; one
// pass per control would mix the two.
TEST_F(ObjectBase, LeavingItemsHideBeforeEnteringOnesShow) {
  // 9482 (poster sheets) and 9540 (booklet binding) on their Layout items.
  const PageBinding layout{198, page_, ItemProc};
  Ctrl poster, booklet;
  poster.Init(198, 9482, 5500, 0, 1, 1);
  booklet.Init(198, 9540, 4201, 0, 1, 1);
  for (Ctrl* c : {&poster, &booklet}) {
    // Without this, Attach would realize both items at once, and the test could not see the mode
    // decide which of them gets a handle.
    c->SetAutoRealize(0);
    c->Attach(layout);
  }
  // Into 398: the poster item is there, the booklet item not.
  for (int phase : {2, 1})
    for (Ctrl* c : {&poster, &booklet}) ApplyModeState(*c, 398, phase);
  EXPECT_TRUE(poster.GetHwnd());
  EXPECT_FALSE(booklet.GetHwnd());
  EXPECT_FALSE(booklet.IsAvailable());
  EXPECT_TRUE(ui::IsWindowVisible(poster.GetHwnd()));
  // 398 -> 397: the poster item stays but hides (5), booklet comes (7).
  shows_.clear();
  // State 7 realizes and shows an item, while 5 keeps it realized but hidden. Item 9482 is 7 in
  // mode 398 and 5 in the other modes.
  for (int phase : {2, 1})
    for (Ctrl* c : {&poster, &booklet}) ApplyModeState(*c, 397, phase);
  EXPECT_TRUE(booklet.GetHwnd());
  EXPECT_TRUE(ui::IsWindowVisible(booklet.GetHwnd()));
  EXPECT_FALSE(ui::IsWindowVisible(poster.GetHwnd()));
  // 397 -> 398: the booklet item hides in phase 2, before the poster shows.
  shows_.clear();
  for (int phase : {2, 1})
    for (Ctrl* c : {&booklet, &poster}) ApplyModeState(*c, 398, phase);
  // Each entry is a control id and whether it was shown. Just the two ends of the log are
  // compared, so further messages between them do no harm.
  ASSERT_GE(shows_.size(), 2u);
  EXPECT_EQ(shows_.front(), std::make_pair(4201, false));
  EXPECT_EQ(shows_.back(), std::make_pair(5500, true));
  EXPECT_FALSE(booklet.GetHwnd());
  // The booklet item was realized once, on entering 397, and leaving that mode collects its value
  // without subclassing it again.
  EXPECT_EQ(booklet.subclassed, 1);
  EXPECT_GE(booklet.harvested, 1);
  // An item without a row, or a mode without a column, is left alone.
  Ctrl none;
  none.Init(198, 1, 5501, 0, 1, 1);
  ApplyModeState(none, 398, 1);
  EXPECT_TRUE(none.IsAvailable());
  // Mode 12 has no column, so the lookup yields no state and the poster control keeps what mode
  // 398 gave it.
  ApplyModeState(poster, 12, 0);
  EXPECT_TRUE(poster.IsVisible());
}

TEST_F(ObjectBase, MonitorLinkRemembersOnlyRealLinks) {
  ui::HWND w = ui::CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  {
    MonitorLink link(u"PROPUI", u"CV Brevant C12 Printer");
    ASSERT_TRUE(link.GetHandle());
    // Topic 0 means that there is no help. Neither call may reach the help viewer or make the link
    // remember the window, or EndHelp would later send a quit for help that was never opened.
    link.DoLink(w, 0);
    link.DoContextLink(w, 5, 0, 1);
    EXPECT_FALSE(link.HelpWindow());
    EXPECT_TRUE(ui::RecordedHelpCalls().empty());
    // A real topic: this is the first recorded call, and the HELP_QUIT from EndHelp is the second.
    // EndHelp then forgets the window.
    link.DoContextLink(w, 5, 506, 8);
    EXPECT_EQ(link.HelpWindow(), w);
    link.EndHelp();
    auto calls = ui::RecordedHelpCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].command, ui::HELP_QUIT);
    EXPECT_FALSE(link.HelpWindow());
    // A window gone by the end: no call.
    link.DoLink(w, 10);
    ui::DestroyWindow(w);
    // DoLink made the third call. A quit sent to the destroyed window would have made a fourth, so
    // a count of 3 shows that EndHelp checks the window first.
    link.EndHelp();
    EXPECT_EQ(ui::RecordedHelpCalls().size(), 3u);
    // The shared buffer: overwritten by the next call without a buffer.
    const char16_t* first = link.LoadString(9244);
    EXPECT_NE(first[0], 0);
    // A copy is needed, because the pointer from LoadString refers to the shared buffer and its
    // text changes with the next call.
    const std::u16string kept = first;
    EXPECT_EQ(link.LoadString(9245), first);
    EXPECT_NE(std::u16string(first), kept);
    char16_t small[4];
    // A size of 4 counts the terminator, so three characters of the string fit.
    EXPECT_EQ(std::u16string(link.LoadString(9244, small, 4)), kept.substr(0, 3));
  }
  // Without a library name there is no handle, yet LoadString still returns an empty string that
  // callers can read.
  MonitorLink closed(nullptr, u"x");
  EXPECT_FALSE(closed.GetHandle());
  EXPECT_EQ(closed.LoadString(9244)[0], 0);
}

TEST_F(ObjectBase, LibraryWrappers) {
  EXPECT_TRUE(TabDialogDll().IsUsable());
  EXPECT_TRUE(CommCtrlDll().IsUsable());
  EXPECT_FALSE(TabDialogDll(u"NOSUCH.DLL").IsUsable());
  // Being loaded is not enough: a wrapper is usable only when its library also exports the
  // function it needs.
  EXPECT_FALSE(CommCtrlDll(u"TABDLG.DLL").IsUsable());  // no PropertySheet there
  EXPECT_EQ(TabDialogDll(u"NOSUCH.DLL").ShowTabDialog(nullptr), -1);
}

// ---- capabilities --------------------------------------------------------

TEST(CapabilitiesModes, LayoutModesAndPrintModeCodes) {
  // For code 0 the two flags choose the mode: equal flags give 394, only the second gives 374,
  // only the first gives 396. An unknown code such as 64 gives 0.
  struct Case {
    uint16_t code;
    bool first, second;
    uint16_t mode;
  } cases[] = {{0, false, false, 394}, {0, true, true, 394}, {0, false, true, 374}, {0, true, false, 396},
               {256, true, true, 398}, {512, false, false, 398}, {8, false, false, 398}, {2, true, false, 399},
               {1, false, false, 399}, {16, false, false, 395}, {4, false, false, 392}, {32, false, false, 397},
               {64, false, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(CapabilitiesDll::ModeFromCode(c.code, c.first, c.second), c.mode) << c.code;
  // Not an exact inverse: 256 becomes mode 398, which goes back to 8. Mode 399 needs the flag to
  // choose between 1 and 2, and an unknown mode gives 0.
  struct Back {
    uint16_t mode;
    bool flag;
    uint16_t code;
  } backs[] = {{398, false, 8}, {399, true, 1}, {399, false, 2}, {374, true, 0}, {396, false, 0},
               {394, false, 0}, {397, false, 32}, {395, false, 16}, {392, false, 4}, {1, false, 0}};
  for (const Back& b : backs) EXPECT_EQ(CapabilitiesDll::CodeFromMode(b.mode, b.flag), b.code) << b.mode;
  // An unknown symbol set falls back to string 2511 and an unknown string to symbol set 277. The
  // two belong together, so a fallback survives the round trip.
  EXPECT_EQ(CapabilitiesDll::SymbolSetString(9999), 2511);
  EXPECT_EQ(CapabilitiesDll::SymbolSetString(341), 2509);
  EXPECT_EQ(CapabilitiesDll::SymbolSetString(308), 2514);
  EXPECT_EQ(CapabilitiesDll::SymbolSetFromString(2498), 21);
  EXPECT_EQ(CapabilitiesDll::SymbolSetFromString(1), 277);
  EXPECT_EQ(CapabilitiesDll::MediaClass(0x1205), 0x205);
  EXPECT_TRUE(CapabilitiesDll::IsSpecialPaper(1569));
  EXPECT_FALSE(CapabilitiesDll::IsSpecialPaper(1570));
  // 0xFFFF is no known paper, and the fallback depends on the direction of the conversion: 1536
  // inward, 2 outward. The emulation settings show the same two values.
  EXPECT_EQ(CapabilitiesDll::ConvertPaper(11, 0xFFFF), 0x600);
  EXPECT_EQ(CapabilitiesDll::ConvertPaper(12, 0xFFFF), 2);
}

TEST_F(ObjectBase, CapabilitiesOfAPrinter) {
  CapabilitiesDll none;
  EXPECT_TRUE(none.IsUsable());  // the engine library is there
  EXPECT_EQ(none.MediaValue(512, 1), 0);  // no object, no media table
  EXPECT_EQ(none.FindMedia(512), 0);
  uint16_t index = 77;
  EXPECT_NE(none.GetPrinterIndex(&index), 0);
  // A nonzero return is the failure here, and the caller's index is left as it was.
  EXPECT_EQ(index, 77);

  CapabilitiesDll caps;
  ASSERT_EQ(caps.OpenCapabilities(u"Office", u"LPT1:"), 1);
  EXPECT_EQ(caps.OpenCapabilities(u"Nobody", u"LPT1:"), 0);
  ASSERT_GT(caps.MediaValue(512, 1), 0);
  // 528 has no entry of its own and is answered by the entry of class 512, as FindMedia confirms
  // below.
  EXPECT_EQ(caps.MediaValue(528, 1), caps.MediaValue(512, 1));
  EXPECT_EQ(caps.MediaValue(528, 2), caps.MediaValue(512, 2));
  uint32_t offset = 99;
  const uint16_t code = caps.FindMedia(528, &offset);
  EXPECT_EQ(CapabilitiesDll::MediaClass(code), 512);
  // The offset is in bytes and points at the start of a record, hence a multiple of the record
  // size.
  EXPECT_EQ(offset % CapabilitiesDll::kMediaRecordSize, 0u);
  EXPECT_GT(caps.MediaCount(), 1);
  EXPECT_EQ(caps.MediaValue(0x2FF, 1), 0);

  // Papers by internal id: Letter (0) holds itself; Legal (1) holds Letter,
  // not the other way round; an unknown paper is no format at all.
  const uint16_t letter = CapabilitiesDll::ConvertPaper(6, 1), legal = CapabilitiesDll::ConvertPaper(6, 5);
  // 256 means that the first paper fits into the second and 512 that it does not. As 999 shows,
  // 256 alone does not prove that the paper exists.
  EXPECT_EQ(caps.ComparePaperFit(letter, letter), 256);
  EXPECT_EQ(caps.ComparePaperFit(letter, legal), 256);
  EXPECT_EQ(caps.ComparePaperFit(legal, letter), 512);
  EXPECT_EQ(caps.ComparePaperFit(999, 999), 256);
  uint16_t w = 0, h = 0;
  // A resolution of 0 is taken as 300 dpi: 8.5 inches make 2550 dots and 11 inches make 3300.
  ASSERT_EQ(caps.PaperSizeInDots(CapabilitiesDll::ConvertPaper(9, letter), &w, &h, 0, 0), 1);
  EXPECT_EQ(w, 2550);
  EXPECT_EQ(h, 3300);
  PAPERRANGE range{};
  EXPECT_EQ(caps.GetCustomPaperRange(&range, 0, 0), 0);  // taken as 300 dpi
  EXPECT_EQ(range.minWidth, 900);
}

// ---- the tables, against the printed ones ---------------------------------

uint8_t Mode(uint16_t item, uint16_t mode) {
  // 0xEE is not a state, so a row found without a column for the mode shows up as a mismatch.
  uint8_t s = 0xEE;
  EXPECT_EQ(LookupModeState(item, mode, &s), 1) << item;
  return s;
}

TEST(RuleTables, ModeStates) {
  // This order gives the columns below their meaning: in the row for 9560 the only 7 is second,
  // which is mode 392.
  const uint16_t ascending[] = {374, 392, 394, 395, 396, 397, 398, 399};
  struct Row {
    uint16_t item;
    uint8_t s[8];  // ascending mode order
  } rows[] = {
      {9521, {5, 0, 5, 0, 5, 0, 0, 7}}, {9560, {0, 7, 0, 0, 0, 0, 0, 0}}, {9042, {7, 0, 7, 7, 7, 7, 7, 7}},
      {9440, {3, 3, 7, 7, 7, 3, 3, 7}}, {9446, {7, 5, 5, 7, 7, 7, 7, 7}}, {9461, {7, 5, 5, 7, 5, 5, 5, 7}},
      {9051, {7, 0, 7, 7, 7, 7, 7, 7}}, {9050, {7, 0, 0, 0, 0, 7, 0, 0}}, {9551, {5, 5, 5, 5, 5, 7, 5, 5}},
      {9500, {0, 0, 0, 0, 0, 0, 0, 0}}, {9501, {5, 5, 5, 7, 5, 5, 5, 5}}, {9445, {5, 5, 5, 5, 5, 5, 7, 7}},
  };
  for (const Row& r : rows)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(Mode(r.item, ascending[c]), r.s[c]) << r.item << " in " << ascending[c];
  for (uint16_t item = 9481; item <= 9485; ++item)
    for (uint16_t mode : ascending) EXPECT_EQ(Mode(item, mode), mode == 398 ? 7 : 5) << item << " in " << mode;
  // Mode 392 brings 9560/9561, 9054, 9059, 9061, 9044, 9049 and takes 9051, 9042.
  for (uint16_t item : {9560, 9561, 9054, 9059, 9061, 9044, 9049}) EXPECT_EQ(Mode(item, 392), 7) << item;
  for (uint16_t item : {9051, 9042, 9521, 9522}) EXPECT_EQ(Mode(item, 392), 0) << item;
  uint8_t s = 0xEE;
  EXPECT_EQ(LookupModeState(1, 394, &s), 0);
  // The return value says only that the row exists. A caller must preset the state, since a mode
  // without a column returns 1 and stores nothing.
  EXPECT_EQ(LookupModeState(9440, 400, &s), 1);
  EXPECT_EQ(s, 0xEE);  // no column: nothing stored
  // Pins a row by its position, so that a row added or lost before it is noticed.
  EXPECT_EQ(kModeStateMatrix[77].item, 9556);
}

TEST(RuleTables, OptionStates) {
  auto state = [](uint16_t item, uint16_t option) {
    uint8_t s = 0xEE;
    EXPECT_EQ(LookupOptionState(item, option, &s), 1);
    return s;
  };
  EXPECT_EQ(state(9244, 997), 7);
  EXPECT_EQ(state(9245, 997), 7);
  EXPECT_EQ(state(9242, 961), 7);
  EXPECT_EQ(state(9243, 961), 7);
  // These items belong to other options and are hidden under 961, while 9308 at the end has 0
  // there instead of 5.
  for (uint16_t item : {9244, 9245, 9266, 9267}) EXPECT_EQ(state(item, 961), 5) << item;
  EXPECT_EQ(state(9242, 999), 5);
  EXPECT_EQ(state(9266, 999), 7);
  EXPECT_EQ(state(9247, 967), 7);
  EXPECT_EQ(state(9261, 996), 7);
  EXPECT_EQ(state(9264, 994), 7);
  EXPECT_EQ(state(9281, 992), 7);
  EXPECT_EQ(state(9284, 993), 7);
  EXPECT_EQ(state(9287, 971), 7);
  EXPECT_EQ(state(9301, 995), 7);
  EXPECT_EQ(state(9304, 990), 7);
  EXPECT_EQ(state(9308, 974), 7);
  EXPECT_EQ(state(9308, 961), 0);
}

TEST(RuleTables, HelpPicturesAndCaptions) {
  uint16_t topic = 1, text = 1;
  // Item 9000 has a row of zeros and returns 1, while 4242 has no row, returns 0 and also stores
  // zeros. Only the return value tells them apart.
  EXPECT_EQ(HelpIdForControl(9000, &topic, &text), 1);
  EXPECT_EQ(topic, 0);
  EXPECT_EQ(text, 0);
  struct Help {
    uint16_t item, topic, text;
  } helps[] = {{187, 10, 0},     {4100, 18, 0},   {9001, 506, 350},  {9042, 504, 2408}, {9043, 503, 2336},
               {9055, 502, 4207}, {9126, 599, 5820}, {9446, 542, 9234}, {12000, 557, 0},  {10060, 551, 1},
               {9015, 602, 3796}, {9481, 598, 9088}, {9144, 577, 764}};
  for (const Help& h : helps) {
    EXPECT_EQ(HelpIdForControl(h.item, &topic, &text), 1) << h.item;
    EXPECT_EQ(topic, h.topic) << h.item;
    EXPECT_EQ(text, h.text) << h.item;
  }
  EXPECT_EQ(HelpIdForControl(4242, &topic, &text), 0);
  EXPECT_EQ(topic + text, 0);
  EXPECT_EQ(LookupHelpColumn(1, 9001, &topic), 0);
  EXPECT_EQ(kHelpTable[239].item, 9015);
  // A row with item 0 follows the last real one.
  EXPECT_EQ(kHelpTable[240].item, 0);

  BitmapAttributes a{1, 2, 3, 4};
  EXPECT_EQ(LookupBitmapAttributes(4242, &a), 0);
  // Unlike the help lookup, a failed bitmap lookup leaves the caller's structure untouched.
  EXPECT_EQ(a.id, 1);  // kept
  EXPECT_EQ(LookupBitmapAttributes(633, &a), 1);
  EXPECT_EQ(a.kind, 1);
  EXPECT_EQ(a.map, 0);
  EXPECT_EQ(LookupBitmapAttributes(712, &a), 1);
  EXPECT_EQ(a.kind, 0);
  EXPECT_EQ(a.map, 1);
  EXPECT_EQ(LookupBitmapAttributes(703, &a), 1);
  EXPECT_EQ(a.map, 0);
  EXPECT_EQ(kBitmapAttributeTable[67].id, 794);

  const std::map<uint16_t, uint16_t> captions = {{374, 9249}, {392, 9251}, {394, 9244}, {395, 9248},
                                                 {396, 9250}, {397, 9246}, {398, 9247}, {399, 9245}, {393, 0}};
  for (auto [mode, id] : captions) EXPECT_EQ(ModeCaptionId(mode), id) << mode;
}

}  // namespace
