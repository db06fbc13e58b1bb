// Property sheets: the frame's conversation with its pages, the common
// property-sheet protocol, the three modules loaded by name.
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/common_sheet.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/tests/ui_test_support.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// What the pages were told, as "<page>:<code>" with the codes named.
std::vector<std::string> g_events;
// Indexed by page number; while an entry is true, PageProc refuses to let that page be left.
bool g_refuse_leave[2] = {false, false};
// The lParam each page found in its record at WM_INITDIALOG; -1 means the page was never made.
LPARAM g_init_record_param[2] = {-1, -1};
const PROPSHEETPAGEW* g_init_record[2] = {nullptr, nullptr};

// Notification codes are negative numbers kept in a UINT, so an unlisted one is logged as signed
// to stay readable.
std::string CodeName(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "SETACTIVE";
    case PSN_KILLACTIVE: return "KILLACTIVE";
    case PSN_APPLY: return "APPLY";
    case PSN_RESET: return "RESET";
    case PSN_HELP: return "HELP";
    default: return std::to_string(static_cast<int>(code));
  }
}

// Stands behind both pages. The record's lParam is the page number and must be 0 or 1, as it
// indexes the two-element arrays above; each message of interest becomes one entry in g_events.
INT_PTR PageProc(HWND page, UINT msg, WPARAM, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    auto* rec = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    // WM_NOTIFY does not carry the page record, so the number is kept in the window for later.
    SetWindowLongPtrW(page, DWLP_USER, rec->lParam);
    g_init_record[rec->lParam] = rec;
    g_init_record_param[rec->lParam] = rec->lParam;
    g_events.push_back(std::to_string(rec->lParam) + ":INIT");
    return TRUE;
  }
  if (msg != WM_NOTIFY) return FALSE;
  auto index = GetWindowLongPtrW(page, DWLP_USER);
  auto* n = reinterpret_cast<const PSHNOTIFY*>(lparam);
  g_events.push_back(std::to_string(index) + ":" + CodeName(n->hdr.code));
  LONG_PTR answer = n->hdr.code == PSN_KILLACTIVE && g_refuse_leave[index] ? TRUE : 0;
  // A dialog procedure's return value only says that the message was handled; the real answer
  // travels in DWLP_MSGRESULT. It is written for every notification, so that an earlier refusal
  // does not linger as the answer to the next one.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
  return TRUE;
}

// Runs a modal sheet of two pages and checks what they were told through g_events. Since the frame
// blocks the test, each test queues its clicks with test::WhenIdle before opening the sheet.
class PropertySheets : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_events.clear();
    g_refuse_leave[0] = g_refuse_leave[1] = false;
    g_init_record[0] = g_init_record[1] = nullptr;
    g_init_record_param[0] = g_init_record_param[1] = -1;
  }
  // Builds a valid record whose template is given by address. pResource points into the resource
  // data of Resources() and is not a copy; tests that need a bad record change one field of the
  // result.
  PROPSHEETPAGEW Page(int index, WORD template_id) {
    PROPSHEETPAGEW p;
    p.dwFlags = PSP_DLGINDIRECT;
    p.hInstance = Resources();
    p.pResource = reinterpret_cast<const DLGTEMPLATE*>(
        FindDialogTemplate(Resources(), MAKEINTRESOURCEW(template_id)).data());
    p.pfnDlgProc = PageProc;
    p.lParam = index;
    return p;
  }
  // Returns only when the frame has closed, so the records and header may live on this stack. The
  // answer is 1 when something was applied and 0 after a plain cancel.
  INT_PTR RunTwoPages(DWORD flags = 0) {
    PROPSHEETPAGEW pages[2] = {Page(0, 110), Page(1, 111)};
    PROPSHEETHEADERW h;
    // The flag says that ppsp holds page records; without it the header is read as a list of page
    // handles.
    h.dwFlags = PSH_PROPSHEETPAGE | flags;
    h.pszCaption = u"Brevant C12";
    h.nPages = 2;
    h.ppsp = pages;
    return PropertySheetW(&h);
  }
  static HWND CurrentPage(HWND frame) {
    return reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
  }
};

using Events = std::vector<std::string>;

// The script runs inside RunTwoPages, so it only collects values in locals, which are compared
// after the sheet has closed.
TEST_F(PropertySheets, TabClicksMovePagesAndARefusingPageStays) {
  HWND first = nullptr, second = nullptr, after_refusal = nullptr;
  bool apply_after_change = false, apply_after_unchange = true;
  Events on_tab_clicks;
  std::u16string caption;
  test::WhenIdle([&] {
    HWND frame = test::ModalDialog();
    caption = GetWindowText(frame);
    first = CurrentPage(frame);
    test::SelectTab(frame, 1);
    second = CurrentPage(frame);
    // Page 1 now answers TRUE to PSN_KILLACTIVE, so the click on tab 0 must leave it current.
    g_refuse_leave[1] = true;
    test::SelectTab(frame, 0);
    after_refusal = CurrentPage(frame);
    g_refuse_leave[1] = false;
    // Copied before OK is pressed; the log is then cleared, so the events of the close can be
    // checked by themselves.
    on_tab_clicks = g_events;
    HWND apply = GetDlgItem(frame, kSheetApplyId);
    // The page reports itself changed, which enables Apply; taking that back disables it again, as
    // no other page has changes.
    SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(second), 0);
    apply_after_change = IsWindowEnabled(apply);
    SendMessageW(frame, PSM_UNCHANGED, reinterpret_cast<WPARAM>(second), 0);
    apply_after_unchange = IsWindowEnabled(apply);
    g_events.clear();
    test::PressDlgItem(frame, IDOK);
  });
  EXPECT_EQ(RunTwoPages(PSH_PROPTITLE), 1);
  EXPECT_EQ(caption, u"Brevant C12 Properties");
  // Page 1 is initialised only when its tab is first chosen. The last entry is the refused leave,
  // and so no SETACTIVE follows it.
  EXPECT_EQ(on_tab_clicks, (Events{"0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "1:INIT", "1:SETACTIVE",
                                   "1:KILLACTIVE"}));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_EQ(after_refusal, second);
  EXPECT_TRUE(apply_after_change);
  EXPECT_FALSE(apply_after_unchange);
  // OK asks only the current page for leave, then applies both pages in index order, not in the
  // order of use.
  EXPECT_EQ(g_events, (Events{"1:KILLACTIVE", "0:APPLY", "1:APPLY"}));
  // Each page saw its own copy of its record.
  EXPECT_EQ(g_init_record_param[0], 0);
  EXPECT_EQ(g_init_record_param[1], 1);
}

// Page 1 was never shown, so it has no window and gets neither INIT nor APPLY, and the sheet still
// answers 1.
TEST_F(PropertySheets, OkAppliesOnlyThePagesMadeSoFar) {
  test::WhenIdle([&] { test::PressDlgItem(test::ModalDialog(), IDOK); });
  EXPECT_EQ(RunTwoPages(), 1);
  EXPECT_EQ(g_events, (Events{"0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "0:APPLY"}));
}

// Help reaches the page without asking it to give up being current, and Cancel sends RESET with no
// KILLACTIVE before it, so a page cannot refuse a cancel that way.
TEST_F(PropertySheets, CancelResetsAndHelpGoesToTheCurrentPage) {
  bool has_apply = true;
  test::WhenIdle([&] {
    HWND frame = test::ModalDialog();
    has_apply = GetDlgItem(frame, kSheetApplyId) != nullptr;
    test::PressDlgItem(frame, kSheetHelpId);
    test::PressDlgItem(frame, IDCANCEL);
  });
  EXPECT_EQ(RunTwoPages(PSH_NOAPPLYNOW), 0);
  EXPECT_FALSE(has_apply);
  EXPECT_EQ(g_events, (Events{"0:INIT", "0:SETACTIVE", "0:HELP", "0:RESET"}));
}

// An Apply cannot be undone by the Cancel after it, so the sheet answers 1 where a plain cancel
// gives 0. The page still gets RESET, for whatever changed since.
TEST_F(PropertySheets, ApplyThenCancelStillAnswersApplied) {
  test::WhenIdle([&] {
    HWND frame = test::ModalDialog();
    SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(CurrentPage(frame)), 0);
    test::PressDlgItem(frame, kSheetApplyId);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, kSheetApplyId)));
    test::PressDlgItem(frame, IDCANCEL);
  });
  EXPECT_EQ(RunTwoPages(), 1);
  EXPECT_EQ(g_events, (Events{"0:INIT", "0:SETACTIVE", "0:KILLACTIVE", "0:APPLY", "0:RESET"}));
}

// Each bad record is the good one with a single field spoilt, so a refusal can be put down to that
// field.
TEST_F(PropertySheets, BadPageRecordsAreRefused) {
  PROPSHEETPAGEW good = Page(0, 110);
  HPROPSHEETPAGE h = CreatePropertySheetPageW(&good);
  EXPECT_TRUE(h);
  DestroyPropertySheetPage(h);

  PROPSHEETPAGEW small = good;
  small.dwSize = sizeof(PROPSHEETPAGEW) - 8;
  PROPSHEETPAGEW no_template = good;
  no_template.pResource = nullptr;
  PROPSHEETPAGEW by_name = good;
  // Without PSP_DLGINDIRECT the record names its template instead of pointing at one, a form that
  // is refused here.
  by_name.dwFlags = 0;
  PROPSHEETPAGEW no_proc = good;
  no_proc.pfnDlgProc = nullptr;
  // Works on a copy, as the resource data is shared with the other tests.
  std::vector<uint8_t> broken(FindDialogTemplate(Resources(), MAKEINTRESOURCEW(110)).begin(),
                              FindDialogTemplate(Resources(), MAKEINTRESOURCEW(110)).end());
  broken.resize(broken.size() - 6);  // the last control cut short
  for (const PROPSHEETPAGEW* p : {&small, &no_template, &by_name, &no_proc})
    EXPECT_FALSE(CreatePropertySheetPageW(p));
  std::vector<uint8_t> bytes(broken);
  uint32_t claimed = static_cast<uint32_t>(bytes.size());  // a size mark that fits, a body that does not
  // Bytes 4 to 7 hold the template's length. Setting them to the shortened size makes the length
  // agree with the data, so the refusal has to come from decoding the controls.
  std::memcpy(bytes.data() + 4, &claimed, 4);
  PROPSHEETPAGEW undecodable = good;
  undecodable.pResource = reinterpret_cast<const DLGTEMPLATE*>(bytes.data());
  EXPECT_FALSE(CreatePropertySheetPageW(&undecodable));

  // A header without pages and a null header both answer -1, which keeps failure apart from the 0
  // of a cancel.
  PROPSHEETHEADERW none;
  EXPECT_EQ(PropertySheetW(&none), -1);
  EXPECT_EQ(PropertySheetW(nullptr), -1);
}

TEST_F(PropertySheets, SnapshotShowsTheSheet) {
  // Starts as a failure, so the test does not pass if the script never runs.
  win::Status shot = win::Status::NotFound;
  test::WhenIdle([&] {
    HWND frame = test::ModalDialog();
    HWND page = CurrentPage(frame);
    for (const char16_t* s : {u"Letter 8.5 x 11 in", u"A4 210 x 297 mm"})
      SendDlgItemMessageW(page, 1102, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // The list entry, the radio button and the enabled Apply give the picture some state to show.
    // The snapshot has to come before IDCANCEL, which ends the frame.
    SendDlgItemMessageW(page, 1102, CB_SETCURSEL, 0, 0);
    CheckRadioButton(page, 1104, 1105, 1104);
    SendMessageW(frame, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
    shot = SnapshotWindow(frame, ui_test::SnapshotDir() / "property_sheet.png");
    test::PressDlgItem(frame, IDCANCEL);
  });
  RunTwoPages(PSH_PROPTITLE);
  EXPECT_EQ(shot, win::Status::Ok);
}

// The common property-sheet protocol, through the module loaded by name.
struct Driver {
  // The reason of each call to DriverSheet, in order: 0 is init, 1 the header query, 2 destroy and
  // 3 set result.
  std::vector<int> reasons;
  std::vector<LPARAM> set_results;
  WORD flags = PSUIHDRF_PROPTITLE;
  // What the init call returns; 0 makes the whole sheet fail before a frame appears.
  LONG init_answer = 1;
  std::vector<PROPSHEETPAGEW> pages;
  // One entry for each record in pages, in the same order: the page's handle, or 0 when it was
  // refused.
  std::vector<LONG_PTR> added;
  HANDLE sheet = nullptr;
};
// DriverSheet reaches its state through this pointer and not through its lParam. It is valid only
// between SetUp and TearDown of CommonSheets.
Driver* g_driver = nullptr;
// One for each page number, filled at WM_INITDIALOG and used at PSN_APPLY.
PSPINFO g_psp[2];

// Adds the common-sheet side to PageProc, which it calls last, so logging and answers stay the
// same. On apply, the page reports CPSUI_OK through the callback in its PSPINFO, which brings
// DriverSheet a set-result call.
INT_PTR ComPageProc(HWND page, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_INITDIALOG) {
    auto* rec = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    // The PSPINFO begins dwSize bytes after the start of the record. It is copied out because the
    // later notification does not carry the record.
    std::memcpy(&g_psp[rec->lParam], reinterpret_cast<const uint8_t*>(rec) + rec->dwSize, sizeof(PSPINFO));
  }
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lparam)->code == PSN_APPLY) {
    // The index is there because PageProc stored it while handling WM_INITDIALOG.
    const PSPINFO& psp = g_psp[GetWindowLongPtrW(page, DWLP_USER)];
    psp.pfnComPropSheet(psp.hComPropSheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(psp.hCPSUIPage), CPSUI_OK);
  }
  return PageProc(page, msg, wparam, lparam);
}

// Plays the part of the driver that owns the sheet: it adds pages at init, names the sheet when
// asked for the header, and takes over the results the pages report. Every call is logged first,
// including those it has no case for.
LONG DriverSheet(PROPSHEETUI_INFO* info, LPARAM lparam) {
  Driver& d = *g_driver;
  d.reasons.push_back(info->Reason);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT:
      d.sheet = info->hComPropSheet;
      for (auto& p : d.pages)
        d.added.push_back(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                                reinterpret_cast<LPARAM>(&p), 0));
      // The starting result; a cancelled sheet brings no set-result call, so this 0 is what the
      // caller gets.
      info->Result = 0;
      return d.init_answer;
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
      // Static because the title is read through the pointer after this function has returned.
      static char16_t title[] = u"Office C12";
      h->Flags = d.flags;
      h->pTitle = title;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* r = reinterpret_cast<SETRESULT_INFO*>(lparam);
      d.set_results.push_back(r->Result);
      // The latest report replaces the one before, and the last one is handed to the caller of the
      // sheet.
      info->Result = static_cast<UINT_PTR>(r->Result);
      return 1;
    }
    default: return 1;
  }
}

// Runs the same two pages through CommonPropertySheetUIW, found by name in the loaded module, with
// DriverSheet in the middle.
class CommonSheets : public PropertySheets {
 protected:
  void SetUp() override {
    PropertySheets::SetUp();
    ASSERT_EQ(win::Module::Load(u"compstui.dll", &module_), win::Status::Ok);
    run_ = reinterpret_cast<CommonPropertySheetUIWFn>(module_->Symbol("CommonPropertySheetUIW"));
    ASSERT_TRUE(run_);
    driver_.pages = {Page(0, 110), Page(1, 111)};
    // Page installs PageProc; the pages here need the procedure that also reads the PSPINFO and
    // reports a result.
    for (auto& p : driver_.pages) p.pfnDlgProc = ComPageProc;
    g_driver = &driver_;
  }
  void TearDown() override {
    g_driver = nullptr;
    // run_ points into this module and must not be called after this.
    win::Module::Free(module_);
    PropertySheets::TearDown();
  }
  win::Module* module_ = nullptr;
  CommonPropertySheetUIWFn run_ = nullptr;
  Driver driver_;
};

// Follows a whole sheet: init, header query, one set-result for each of the two pages, destroy,
// which gives the reasons 0, 1, 3, 3, 2.
TEST_F(CommonSheets, OkBringsSetResultAndTheResultOfTheClose) {
  std::u16string caption;
  bool has_apply = false;
  test::WhenIdle([&] {
    HWND frame = test::ModalDialog();
    caption = GetWindowText(frame);
    has_apply = GetDlgItem(frame, kSheetApplyId) != nullptr;
    // Visiting the second tab creates its page; otherwise only page 0 would be applied and only
    // one result reported.
    test::SelectTab(frame, 1);
    test::PressDlgItem(frame, IDOK);
  });
  // 7 is neither possible outcome, so it shows that the call writes the result itself.
  DWORD result = 7;
  EXPECT_EQ(run_(nullptr, DriverSheet, 0x1234, &result), 1);
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(caption, u"Office C12 Properties");
  EXPECT_TRUE(has_apply);
  EXPECT_EQ(driver_.reasons, (std::vector<int>{0, 1, 3, 3, 2}));
  EXPECT_EQ(driver_.set_results, (std::vector<LPARAM>{CPSUI_OK, CPSUI_OK}));
  ASSERT_EQ(driver_.added.size(), 2u);
  EXPECT_NE(driver_.added[0], 0);
  EXPECT_NE(driver_.added[1], driver_.added[0]);
  // The PSPINFO each page found right behind its record.
  for (int i = 0; i < 2; ++i) {
    // Each page must have received its own PSPINFO: the same sheet handle as the driver saw, but
    // the page handle that adding that very page returned.
    EXPECT_EQ(g_psp[i].cbSize, sizeof(PSPINFO));
    EXPECT_EQ(g_psp[i].hComPropSheet, driver_.sheet);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(g_psp[i].hCPSUIPage), driver_.added[size_t(i)]);
    EXPECT_TRUE(g_psp[i].pfnComPropSheet);
  }
}

TEST_F(CommonSheets, CancelLeavesResultZeroAndNoApplyDropsTheButton) {
  // Replaces the default PSUIHDRF_PROPTITLE as well, which is why the caption below lacks the word
  // Properties.
  driver_.flags = PSUIHDRF_NOAPPLYNOW;
  std::u16string caption;
  bool has_apply = true;
  test::WhenIdle([&] {
    HWND frame = test::ModalDialog();
    caption = GetWindowText(frame);
    has_apply = GetDlgItem(frame, kSheetApplyId) != nullptr;
    test::PressDlgItem(frame, IDCANCEL);
  });
  DWORD result = 7;
  EXPECT_EQ(run_(nullptr, DriverSheet, 0, &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(caption, u"Office C12");
  EXPECT_FALSE(has_apply);
  // No 3 in the list: cancelling applies no page, so no result is reported, but the driver still
  // gets its destroy call.
  EXPECT_EQ(driver_.reasons, (std::vector<int>{0, 1, 2}));
}

// Page 1 claims a size of 8 and is refused while page 0 is still added. The init answer of 0 then
// ends the sheet with a negative return, skipping the header query but not the destroy call.
TEST_F(CommonSheets, RefusedPagesAddNothingAndAFailingInitMakesNoFrame) {
  driver_.pages[1].dwSize = 8;
  driver_.init_answer = 0;
  bool frame_ran = false;
  test::WhenIdle([&] { frame_ran = true; });
  DWORD result = 7;
  EXPECT_LT(run_(nullptr, DriverSheet, 0, &result), 0);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(driver_.reasons, (std::vector<int>{0, 2}));
  ASSERT_EQ(driver_.added.size(), 2u);
  EXPECT_NE(driver_.added[0], 0);
  EXPECT_EQ(driver_.added[1], 0);
  EXPECT_FALSE(frame_ran);
  // The queued script never ran, as no frame came up; left in place, it could fire in a later
  // test.
  test::ClearScript();
}

TEST_F(PropertySheets, TheModulesLoadByNameAndAMissingOneFailsCleanly) {
  win::Module* comctl = nullptr;
  win::Module* tabdlg = nullptr;
  ASSERT_EQ(win::Module::Load(u"COMCTL32.DLL", &comctl), win::Status::Ok);
  ASSERT_EQ(win::Module::Load(u"TABDLG.DLL", &tabdlg), win::Status::Ok);
  auto sheet = reinterpret_cast<PropertySheetFn>(comctl->Symbol("PropertySheet"));
  auto make = reinterpret_cast<CreatePropertySheetPageFn>(comctl->Symbol("CreatePropertySheetPage"));
  auto tab = reinterpret_cast<TabDialogFn>(tabdlg->Symbol("TabDialog"));
  ASSERT_TRUE(sheet && make && tab);

  PROPSHEETPAGEW p = Page(0, 110);
  HPROPSHEETPAGE handles[1] = {make(&p)};
  ASSERT_TRUE(handles[0]);
  PROPSHEETHEADERW h;
  // dwFlags is left without PSH_PROPSHEETPAGE, so the page comes from phpage, as a handle made
  // beforehand.
  h.nPages = 1;
  h.phpage = handles;
  test::WhenIdle([] { test::PressDlgItem(test::ModalDialog(), IDOK); });
  EXPECT_EQ(sheet(&h), 1);

  PROPSHEETPAGEW pages[1] = {Page(0, 110)};
  PROPSHEETHEADERW by_record;
  by_record.dwFlags = PSH_PROPSHEETPAGE;
  by_record.nPages = 1;
  by_record.ppsp = pages;
  // TabDialog takes the same header and answers like a property sheet: 0 for a cancel.
  test::WhenIdle([] { test::PressDlgItem(test::ModalDialog(), IDCANCEL); });
  EXPECT_EQ(tab(&by_record), 0);
  pages[0].pfnDlgProc = nullptr;
  // A page without a procedure fails with -1 before any frame opens, so no script is queued for
  // this call.
  EXPECT_EQ(tab(&by_record), -1);

  win::Module* missing = nullptr;
  EXPECT_EQ(win::Module::Load(u"NOSUCHUI.DLL", &missing), win::Status::NotFound);
  EXPECT_FALSE(missing);
  win::Module::Free(comctl);
  win::Module::Free(tabdlg);
}

}  // namespace
