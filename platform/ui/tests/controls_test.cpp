// The standard controls answering the messages the system's dialogs send.
#include <algorithm>
#include <mutex>

#include "platform/ui/tests/ui_test_support.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// A parent that records its notifications and colours its controls.
struct Note {
  UINT msg;
  // The control's id for WM_COMMAND. For a scroll message ParentProc puts the high word of wparam
  // here instead, which is the position.
  int id;
  WORD code;
  HWND from;
};
// Filled by ParentProc in the order the messages arrive and emptied by SetUp, so a test can index
// it from 0.
std::vector<Note> g_notes;
// While this is null, ParentProc leaves WM_CTLCOLORSTATIC to DefWindowProcW. A test that sets it
// owns the brush; SetUp only clears the pointer.
HBRUSH g_static_brush = nullptr;
std::vector<DRAWITEMSTRUCT> g_draws;

// Notifications are sent straight to this procedure, so they are recorded before the call that
// caused them returns, and the tests need no message loop to see them.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_COMMAND:
      g_notes.push_back({msg, LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)});
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      // The words are the other way round from WM_COMMAND: the scroll code is in the low word and
      // the position in the high word.
      g_notes.push_back({msg, static_cast<int>(HIWORD(wparam)), LOWORD(wparam), reinterpret_cast<HWND>(lparam)});
      return 0;
    case WM_CTLCOLORSTATIC:
      if (g_static_brush) {
        // Without this the text would be drawn on boxes of the DC's background colour, hiding the
        // brush behind the letters.
        SetBkMode(reinterpret_cast<HDC>(wparam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(g_static_brush);
      }
      break;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
      // Copied because the pointer is good only while the message is handled. The hDC in the copy
      // must not be used later.
      g_draws.push_back(*dis);
      HBRUSH b = CreateSolidBrush(RGB(0, 200, 0));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Gives each test a fresh parent window and empty records. Controls made with Make are its
// children and go when TearDown destroys it.
class Controls : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    static std::once_flag once;
    // A window class stays registered for the whole process, while SetUp runs before each test; a
    // second registration of the same name would fail.
    std::call_once(once, [] {
      WNDCLASSW wc;
      wc.lpfnWndProc = ParentProc;
      wc.lpszClassName = u"Parent";
      wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
      RegisterClassW(&wc);
    });
    g_notes.clear();
    g_draws.clear();
    g_static_brush = nullptr;
    // A popup without a border at the screen's origin, so its client points are also screen
    // points. The WM_NCHITTEST check with (15, 15) relies on this.
    parent_ = CreateWindowExW(0, u"Parent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UiTest::TearDown();
  }
  // Every control is placed at (10, 10), so several made in one test lie on top of each other. A
  // test that clicks by position must move them apart first, or make only one. The id travels in
  // the menu parameter, as is usual for child windows.
  HWND Make(const char16_t* cls, DWORD style, int id, const char16_t* text = u"", int w = 100, int h = 20) {
    HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, w, h, parent_,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    EXPECT_TRUE(c);
    return c;
  }
  // The codes one control sent, oldest first. The test on msg is needed because a scroll note
  // keeps a position in id, which could equal a control's id.
  std::vector<WORD> Codes(int id) {
    std::vector<WORD> out;
    for (auto& n : g_notes)
      if (n.id == id && n.msg == WM_COMMAND) out.push_back(n.code);
    return out;
  }
  HWND parent_ = nullptr;
};

TEST_F(Controls, ButtonsCheckPressAndNotify) {
  HWND check = Make(u"Button", BS_AUTOCHECKBOX, 10, u"Grey");
  HWND plain = Make(u"Button", BS_CHECKBOX, 11);
  // WS_GROUP starts a radio group that runs, in creation order, up to the next control with
  // WS_GROUP. So 12, 13 and 14 form one group and 15 starts another; changing the order of these
  // lines changes the groups.
  HWND r1 = Make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 12);
  HWND r2 = Make(u"Button", BS_AUTORADIOBUTTON, 13);
  HWND r3 = Make(u"Button", BS_AUTORADIOBUTTON, 14);
  HWND other = Make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 15);
  HWND push = Make(u"Button", BS_PUSHBUTTON, 16, u"Go");

  test::Press(check);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 10), BST_CHECKED);
  test::Press(check);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 10), BST_UNCHECKED);
  test::Press(plain);  // not automatic: the owner decides
  EXPECT_EQ(IsDlgButtonChecked(parent_, 11), BST_UNCHECKED);
  CheckDlgButton(parent_, 11, BST_CHECKED);
  EXPECT_EQ(SendMessageW(plain, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));

  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  test::Press(r1);
  test::Press(r3);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 12), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 14), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(parent_, 15), BST_CHECKED);  // another group
  // Checks 13 and clears the rest of 12 to 14, so the check that r3 held moves to r2.
  CheckRadioButton(parent_, 12, 14, 13);
  EXPECT_EQ(SendMessageW(r2, BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(SendMessageW(r3, BM_GETCHECK, 0, 0), 0);

  test::Press(push);
  EXPECT_EQ(GetFocus(), push);
  EnableWindow(push, FALSE);
  test::Press(push);  // a disabled button does nothing
  // One code for two presses: the second came after EnableWindow(push, FALSE) and sent nothing.
  EXPECT_EQ(Codes(16), std::vector<WORD>{BN_CLICKED});
  EXPECT_EQ(Codes(10), (std::vector<WORD>{BN_CLICKED, BN_CLICKED}));
  EXPECT_EQ(g_notes.back().from, push);
  SendMessageW(push, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(GetWindowLongPtrW(push, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(SendMessageW(push, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON, DLGC_DEFPUSHBUTTON);
}

TEST_F(Controls, OwnerDrawnItemsAreDrawnByTheirParent) {
  HWND button = Make(u"Button", BS_OWNERDRAW, 309, u"", 40, 30);
  HWND picture = Make(u"Static", SS_OWNERDRAW, 520, u"", 20, 20);
  // UpdateWindow paints at once if anything is invalid, so the order of these two calls decides
  // which item is g_draws[0].
  UpdateWindow(button);
  UpdateWindow(picture);
  ASSERT_EQ(g_draws.size(), 2u);
  EXPECT_EQ(g_draws[0].CtlType, ODT_BUTTON);
  EXPECT_EQ(g_draws[0].CtlID, 309u);
  EXPECT_EQ(g_draws[0].hwndItem, button);
  EXPECT_EQ(g_draws[0].itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(g_draws[0].rcItem.right, 40);
  EXPECT_EQ(g_draws[1].CtlType, ODT_STATIC);
  HDC dc = GetDC(button);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 200, 0));  // what the parent drew
  ReleaseDC(button, dc);
  test::Press(button);
  EXPECT_EQ(Codes(309), std::vector<WORD>{BN_CLICKED});
}

TEST_F(Controls, StaticTextsAndClicksThroughThem) {
  HWND label = Make(u"Static", SS_LEFT, 4787, u"Old");
  HWND notify = Make(u"Static", SS_NOTIFY, 4788, u"Link");
  SetDlgItemTextW(parent_, 4787, u"New text");
  EXPECT_EQ(GetWindowText(label), u"New text");
  // Both statics were made at (10, 10). Moved, this one covers y from 40 to 60, so the click at
  // (15, 45) lands on it and not on the label.
  MoveWindow(notify, 10, 40, 100, 20, TRUE);
  test::Click(parent_, 15, 45);
  EXPECT_EQ(Codes(4788), std::vector<WORD>{STN_CLICKED});
  EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, MAKELPARAM(15, 15)), HTTRANSPARENT);
  // The parent's brush paints the text's background.
  g_static_brush = CreateSolidBrush(RGB(255, 255, 0));
  // UpdateWindow paints only what is invalid, so without this the label would not ask its parent
  // for the new brush.
  InvalidateRect(label, nullptr, TRUE);
  UpdateWindow(label);
  HDC dc = GetDC(label);
  // The label is 100 x 20, so (98, 18) is near its bottom right corner, clear of the short text at
  // its left.
  EXPECT_EQ(GetPixel(dc, 98, 18), RGB(255, 255, 0));
  ReleaseDC(label, dc);
  DeleteObject(g_static_brush);
  // Cleared with the deletion so that ParentProc cannot hand a deleted brush to a later paint.
  g_static_brush = nullptr;
}

TEST_F(Controls, EditsTakeTypingWithinTheirLimit) {
  HWND edit = Make(u"Edit", WS_BORDER, 312);
  SendMessageW(edit, EM_LIMITTEXT, 3, 0);
  test::Type(edit, u"12345");
  EXPECT_EQ(GetWindowText(edit), u"123");
  auto codes = Codes(312);
  // Of five characters typed, three fit the limit and each gives EN_CHANGE; the other two are
  // refused and each gives EN_MAXTEXT.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 3);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(parent_, 312, &ok, FALSE), 123u);
  EXPECT_TRUE(ok);

  // Selection, replacing it, backspace and the line read.
  SendMessageW(edit, EM_SETSEL, 1, 2);
  DWORD a = 0, b = 0;
  LRESULT sel = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(sel, static_cast<LRESULT>(MAKELONG(1, 2)));
  // The edit is at its limit of 3, but the selected "2" is replaced, so the length stays the same
  // and "123" becomes "193".
  test::Type(edit, u"9");
  EXPECT_EQ(GetWindowText(edit), u"193");
  // Character 8 is backspace. The caret stands after the "9" just typed, so that is what goes,
  // leaving "13".
  SendMessageW(edit, WM_CHAR, 8, 0);
  EXPECT_EQ(GetWindowText(edit), u"13");
  // EM_GETLINE reads the buffer's size in characters from its first element, here 5, before it
  // writes. It adds no terminating null, so the string below is built from the returned length.
  char16_t line[8] = {5};
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 2);
  EXPECT_EQ(std::u16string(line, 2), u"13");

  SetDlgItemInt(parent_, 312, 42, FALSE);
  EXPECT_EQ(GetWindowText(edit), u"42");
  // One character that is no digit fails the whole number: the result is 0, and only ok tells this
  // from a real 0.
  SetDlgItemTextW(parent_, 312, u"4x");
  EXPECT_EQ(GetDlgItemInt(parent_, 312, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
  SetDlgItemTextW(parent_, 312, u"-7");
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(parent_, 312, &ok, TRUE)), -7);
  EXPECT_TRUE(ok);

  HWND digits = Make(u"Edit", ES_NUMBER, 313);
  test::Type(digits, u"1a2");
  EXPECT_EQ(GetWindowText(digits), u"12");
}

// The edit's own procedure, saved when OnlyNines replaces it; OnlyNines passes on to it whatever
// it does not swallow.
WNDPROC g_edit_proc = nullptr;
LRESULT OnlyNines(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_CHAR && wparam != u'9') return 0;  // as a number edit refuses characters
  return CallWindowProcW(g_edit_proc, hwnd, msg, wparam, lparam);
}

TEST_F(Controls, TypingGoesThroughASubclass) {
  HWND edit = Make(u"Edit", 0, 320);
  g_edit_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OnlyNines)));
  // "1" and "x" are swallowed before the edit sees them, so two of the four characters arrive.
  test::Type(edit, u"19x9");
  EXPECT_EQ(GetWindowText(edit), u"99");
}

TEST_F(Controls, ListBoxesHoldEntriesAndReportChoices) {
  HWND list = Make(u"ListBox", LBS_NOTIFY | LBS_SORT, 6012, u"", 100, 60);
  // Added out of order; LBS_SORT puts them at alpha 0, Bravo 1, Charlie 2, the indexes used below.
  for (const char16_t* s : {u"Charlie", u"alpha", u"Bravo"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  char16_t buf[32];
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf)), 5);
  EXPECT_EQ(std::u16string(buf), u"alpha");  // sorted without case
  EXPECT_EQ(SendMessageW(list, LB_GETTEXTLEN, 2, 0), 7);
  EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  // A start of -1 searches from the first entry. Case is ignored but the whole entry must match,
  // so "Brav" finds nothing.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"BRAVO")), 1);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"Brav")), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 2, 0), 2);
  // An index past the end fails and also clears the choice of entry 2 made just before.
  EXPECT_EQ(SendMessageW(list, LB_SETCURSEL, 9, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
  SendMessageW(list, LB_SETITEMDATA, 1, 77);
  EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 1, 0), 77);
  test::Choose(list, 1);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  // Only Choose shows up here: LB_SETCURSEL changed the selection above without notifying the
  // parent.
  EXPECT_EQ(Codes(6012), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE}));
  // Returns the number of entries left. Entry 0 goes, so the chosen Bravo moves from 1 to 0.
  EXPECT_EQ(SendMessageW(list, LB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);  // the chosen entry moved up
  int stops[1] = {20};
  EXPECT_TRUE(SendMessageW(list, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(stops)));
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(Controls, ComboBoxesShowTheirChoice) {
  HWND combo = Make(u"ComboBox", CBS_DROPDOWNLIST, 943, u"", 120, 100);
  RECT r;
  GetWindowRect(combo, &r);
  EXPECT_LT(r.bottom - r.top, 40);  // the field, not the dropped list
  for (const char16_t* s : {u"LPT1", u"LPT2", u"FILE"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Matches the start of an entry without regard to case, selects it and returns its index.
  EXPECT_EQ(SendMessageW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"lpt2")), 1);
  EXPECT_EQ(GetWindowText(combo), u"LPT2");
  EXPECT_EQ(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"file")), 2);
  char16_t buf[16];
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf)), 4);
  EXPECT_EQ(std::u16string(buf), u"LPT1");
  test::Choose(combo, 2);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetWindowText(combo), u"FILE");
  // Checked before CB_SHOWDROPDOWN is sent below, so the codes come from Choose alone.
  EXPECT_EQ(Codes(943), (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_FALSE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(GetWindowText(combo), u"");
}

TEST_F(Controls, ScrollBarsKeepTheirRangeAndTellTheirParent) {
  HWND bar = Make(u"ScrollBar", SBS_VERT, 313, u"", 16, 60);
  EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 0, 999, FALSE));
  // Returns the position before the change, which is 0 for a new bar.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 5, TRUE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);
  // Beyond the range, so the position is held at its upper end, 999.
  SetScrollPos(bar, SB_CTL, 5000, TRUE);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 999);
  int lo = -1, hi = -1;
  GetScrollRange(bar, SB_CTL, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 999);
  test::Scroll(bar, SB_LINEUP);
  // The bar covers y from 10 to 70 in the parent, so y = 66 is 4 pixels above its lower end.
  test::Click(parent_, 12, 66);  // the lower arrow
  ASSERT_GE(g_notes.size(), 3u);
  EXPECT_EQ(g_notes[0].msg, WM_VSCROLL);
  EXPECT_EQ(g_notes[0].code, SB_LINEUP);
  EXPECT_EQ(g_notes[0].from, bar);
  EXPECT_EQ(g_notes[1].code, SB_LINEDOWN);
  EXPECT_EQ(g_notes[2].code, SB_ENDSCROLL);
  // Still 999 after SB_LINEUP: the bar only reports the request, and ParentProc records it without
  // calling SetScrollPos.
  EXPECT_EQ(g_notes[1].id, 999);  // the position rides along
}

}  // namespace
