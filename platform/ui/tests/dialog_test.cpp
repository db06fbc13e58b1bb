// Dialogs from templates, modal loops, the script and message boxes.
#include <cstring>

#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/win/dialog_template.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// Runs dialogs through their modal and modeless paths, then checks the template codecs and the
// message boxes. Both dialog procedures report into the shared g_seen, which the Dialogs fixture
// renews before each test, so expected button lists start from empty. A modal call blocks its
// caller, so a test that wants to look inside queues a callback first and checks the results once
// the call returns. With nothing queued, the loop answers by itself.
struct Seen {
  LPARAM init_param = 0;
  HWND init_focus = nullptr;
  std::vector<int> commands;
};
// Dialog procedures are plain functions without captures, so this global is their way to pass
// results to a test.
Seen g_seen;

// Ends with 10 times the id of any button pressed.
INT_PTR PressProc(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_seen.init_param = lparam;
      g_seen.init_focus = reinterpret_cast<HWND>(wparam);
      // The modal test reads this text back from its idle callback, which shows that
      // initialisation came first.
      SetDlgItemTextW(dlg, 1002, u"typed");
      // TRUE lets the dialog manager set the focus to the control it proposed in wparam.
      return TRUE;
    case WM_COMMAND:
      // The high word is the notification code; anything but a click is swallowed without ending
      // the dialog.
      if (HIWORD(wparam) == BN_CLICKED) {
        g_seen.commands.push_back(LOWORD(wparam));
        // Ten times the id keeps the result distinct from the id itself: 1001 ends with 10010,
        // IDOK with 10.
        EndDialog(dlg, LOWORD(wparam) * 10);
      }
      return TRUE;
    default: return FALSE;
  }
}

// Refuses to end on OK and Cancel.
INT_PTR StubbornProc(HWND, UINT msg, WPARAM wparam, LPARAM) {
  // Records the click but never calls EndDialog, so the dialog survives each button press.
  if (msg == WM_COMMAND && HIWORD(wparam) == BN_CLICKED) g_seen.commands.push_back(LOWORD(wparam));
  return msg == WM_INITDIALOG || msg == WM_COMMAND;
}

class Dialogs : public UiTest {
 protected:
  // The base fixture goes first; the record is replaced whole, so commands from the last test
  // cannot leak in.
  void SetUp() override {
    UiTest::SetUp();
    g_seen = Seen{};
  }
};

TEST_F(Dialogs, ModalDialogFromATemplateEndsWithTheValueOfThePressedButton) {
  HWND owner = Recorder();
  HWND seen_dialog = nullptr;
  RECT press{};
  std::u16string edit_text;
  bool owner_disabled = false;
  // Must be queued before DialogBoxParamW, which does not return until the dialog ends. The
  // captured locals outlive that call, so references are enough.
  test::WhenIdle([&] {
    seen_dialog = test::ModalDialog();
    owner_disabled = !IsWindowEnabled(owner);
    edit_text = GetWindowText(GetDlgItem(seen_dialog, 1002));
    // Measured before the press, because the button is gone once the dialog has ended.
    GetWindowRect(GetDlgItem(seen_dialog, 1001), &press);
    test::PressDlgItem(seen_dialog, 1001);
  });
  INT_PTR r = DialogBoxParamW(Resources(), MAKEINTRESOURCEW(101), owner, PressProc, 1234);
  EXPECT_EQ(r, 10010);
  ASSERT_TRUE(seen_dialog);
  EXPECT_FALSE(IsWindow(seen_dialog));  // gone once it ended
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner));  // and given back
  EXPECT_EQ(g_seen.init_param, 1234);
  EXPECT_TRUE(g_seen.init_focus);  // the first tab stop, the edit
  EXPECT_EQ(edit_text, u"typed");
  EXPECT_EQ(g_seen.commands, std::vector<int>{1001});
  // Dialog units follow the template's font: 50 x 14 units.
  LONG base = GetDialogBaseUnits();
  // A horizontal unit is a quarter of the font's average width, a vertical one an eighth of its
  // height. An 8 x 16 font would give 100 x 28 pixels; the loose bounds avoid tying the test to
  // one font.
  EXPECT_GT(press.right - press.left, 40);
  EXPECT_GT(press.bottom - press.top, 15);
  EXPECT_GT(LOWORD(static_cast<uintptr_t>(base)), 0);
}

TEST_F(Dialogs, NobodyThereMeansTheDefaultButton) {
  // No callback is queued here, so the modal loop itself presses OK and PressProc returns 1 * 10.
  EXPECT_EQ(DialogBoxParamW(Resources(), MAKEINTRESOURCEW(101), nullptr, PressProc, 0), IDOK * 10);
  // A dialog that will not end is closed, then ended as cancelled.
  EXPECT_EQ(DialogBoxParamW(Resources(), MAKEINTRESOURCEW(101), nullptr, StubbornProc, 0), IDCANCEL);
  // The first IDOK comes from PressProc. StubbornProc then gets the default button, and IDCANCEL
  // when the dialog is closed.
  EXPECT_EQ(g_seen.commands, (std::vector<int>{IDOK, IDOK, IDCANCEL}));
}

TEST_F(Dialogs, ModelessDialogTakesKeysAndCloses) {
  // There is no modal loop here: the test hands each message to IsDialogMessageW itself.
  // StubbornProc keeps the dialog alive through Return and Escape.
  HWND dlg = CreateDialogParamW(Resources(), MAKEINTRESOURCEW(101), nullptr, StubbornProc, 5);
  ASSERT_TRUE(dlg);
  EXPECT_FALSE(IsWindowVisible(dlg));  // its template does not ask to be shown
  ShowWindow(dlg, SW_SHOW);
  HWND edit = GetDlgItem(dlg, 1002);
  EXPECT_EQ(GetFocus(), edit);
  MSG m;
  // One message is reused below, with only the key changed between calls.
  m.hwnd = edit, m.message = WM_KEYDOWN, m.wParam = VK_RETURN;
  EXPECT_TRUE(IsDialogMessageW(dlg, &m));  // Return presses the default button
  m.wParam = VK_ESCAPE;
  EXPECT_TRUE(IsDialogMessageW(dlg, &m));
  m.wParam = VK_TAB;
  EXPECT_TRUE(IsDialogMessageW(dlg, &m));
  // Tab moved the focus from the edit, 1002, to the button, 1001.
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 1001));
  test::Close(dlg);  // closing is Cancel
  // In order: Return, Escape, then the close request. Tab adds no command.
  EXPECT_EQ(g_seen.commands, (std::vector<int>{IDOK, IDCANCEL, IDCANCEL}));
  HWND other = Recorder();
  // A message for a window outside the dialog is not consumed, so a caller's loop must still
  // dispatch it.
  m.hwnd = other;
  EXPECT_FALSE(IsDialogMessageW(dlg, &m));
  DestroyWindow(dlg);
}

TEST_F(Dialogs, TemplatesThatAreMissingOrDamagedMakeNoDialog) {
  // -1 reports that no dialog was made; the procedure never ran to choose a result.
  EXPECT_EQ(DialogBoxParamW(Resources(), MAKEINTRESOURCEW(999), nullptr, PressProc, 0), -1);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(101), nullptr, PressProc, 0), -1);
  auto bytes = FindDialogTemplate(Resources(), MAKEINTRESOURCEW(101));
  ASSERT_FALSE(bytes.empty());
  // The edit below needs a private, writable copy of the resource bytes.
  std::vector<uint8_t> copy(bytes.begin(), bytes.end());
  copy[4] = static_cast<uint8_t>(copy[4] - 1);  // claims one byte less than it holds
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(copy.data()), nullptr, PressProc, 0), -1);
  std::vector<uint8_t> junk(64, 0xAB);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(junk.data()), nullptr, PressProc, 0),
            nullptr);
  // An unknown control class fails the dialog.
  win::DialogTemplate t;
  t.style = WS_POPUP;
  // The fields run style, extended style, id, position, size, class and text, so apart from its
  // class this is an ordinary 10 x 10 control with id 5.
  t.controls.push_back({0, 0, 5, 0, 0, 10, 10, u"NoSuchClass", u""});
  auto enc = win::EncodeDialogTemplate(t);
  EXPECT_EQ(CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(enc.data()), nullptr, PressProc, 0),
            nullptr);
}

TEST(DialogTemplate, RoundTripsAndRefusesEveryTruncation) {
  win::DialogTemplate t;
  t.style = 0x80C80080;
  // A negative position checks that the sign survives encoding; the control id -1 below does the
  // same for ids.
  t.x = -3, t.cx = 200, t.cy = 100;
  t.font_size = 8, t.font_weight = 700, t.italic = true;
  t.caption = u"Caption \u20ac", t.font_face = u"MS Sans Serif", t.class_name = u"MYDLGCLASS";
  t.controls.push_back({0x50010001, 0x200, -1, 1, 2, 3, 4, u"Button", u"OK"});
  t.controls.push_back({0x50000000, 0, 6001, 5, 6, 7, 8, u"Static", u""});
  auto bytes = win::EncodeDialogTemplate(t);
  // The size is worked out from the bytes alone, as no length is passed in.
  EXPECT_EQ(win::DialogTemplateSize(bytes.data()), bytes.size());
  win::DialogTemplate back;
  ASSERT_EQ(win::DecodeDialogTemplate(bytes, &back), win::Status::Ok);
  EXPECT_EQ(back.caption, t.caption);
  EXPECT_EQ(back.class_name, t.class_name);
  EXPECT_EQ(back.x, -3);
  EXPECT_TRUE(back.italic);
  ASSERT_EQ(back.controls.size(), 2u);
  EXPECT_EQ(back.controls[0].id, -1);
  EXPECT_EQ(back.controls[0].exstyle, 0x200u);
  EXPECT_EQ(back.controls[1].id, 6001);
  // Tries each proper prefix, from empty to one byte short; none may decode or be read past its
  // end.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(win::DecodeDialogTemplate(std::span(bytes.data(), n), &back), win::Status::BadFormat) << n;

  win::MenuTemplate m;
  // The third child has the same 0x10 flag as File but no children, so an empty submenu must
  // survive the trip.
  m.items.push_back({0x10, 0, u"&File", {{0, 300, u"&Print", {}}, {0x800, 0, u"", {}}, {0x10, 0, u"Empty", {}}}});
  m.items.push_back({0x8, 302, u"&Help", {}});
  auto mb = win::EncodeMenuTemplate(m);
  win::MenuTemplate mback;
  ASSERT_EQ(win::DecodeMenuTemplate(mb, &mback), win::Status::Ok);
  ASSERT_EQ(mback.items.size(), 2u);
  ASSERT_EQ(mback.items[0].items.size(), 3u);
  EXPECT_EQ(mback.items[0].items[0].id, 300u);
  EXPECT_TRUE(mback.items[0].items[2].items.empty());
  EXPECT_EQ(mback.items[1].flags, 0x8);
  for (size_t n = 0; n < mb.size(); ++n)
    EXPECT_EQ(win::DecodeMenuTemplate(std::span(mb.data(), n), &mback), win::Status::BadFormat) << n;
}

TEST_F(UiTest, MessageBoxesAnswerFromTheScriptElseTheDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  } defaults[] = {{MB_OK, IDOK},
                  {MB_OKCANCEL, IDOK},
                  {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                  {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
                  {MB_YESNO | MB_DEFBUTTON3, IDYES},  // no third button: the first
                  {MB_RETRYCANCEL | MB_ICONSTOP | MB_SYSTEMMODAL, IDRETRY},
                  {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY}};
  for (const Case& c : defaults) EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.type), c.answer) << c.type;
  // Answers are used up in order: the first two boxes below take them and the third falls back to
  // its default, IDOK.
  test::AnswerMessageBoxes({IDNO, IDCANCEL});
  HWND owner = Recorder();
  EXPECT_EQ(MessageBoxW(owner, u"Really?", u"Question", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Again?", nullptr, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"Once more", nullptr, MB_OKCANCEL), IDOK);
  auto log = test::MessageBoxLog();
  // Boxes answered by default are logged too: seven from the table plus three, so the first
  // scripted box is at index 7.
  ASSERT_EQ(log.size(), std::size(defaults) + 3);
  EXPECT_EQ(log[std::size(defaults)].owner, owner);
  EXPECT_EQ(log[std::size(defaults)].text, u"Really?");
  // A null caption is logged as the standard title.
  EXPECT_EQ(log[std::size(defaults) + 1].caption, u"Error");
}

}  // namespace
