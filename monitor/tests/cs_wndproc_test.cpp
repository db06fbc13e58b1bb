// The window and dialog procedure classes route each message to its
// handler with the arguments taken apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/cs_wndproc.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/test_input.h"
#include "platform/win/dialog_template.h"

namespace {

using namespace ui;

// Takes the widest signed integer, so ids, flags and message parameters share one decimal format
// and a co-ordinate of -5 prints as "-5".
std::string Num(intptr_t v) { return std::to_string(v); }
// A handle is noted as the decimal of its value: 0x10020 gives "65568" and null gives "0". That is
// why the expected strings in the tests hold plain numbers.
std::string Ptr(const void* p) { return Num(static_cast<intptr_t>(reinterpret_cast<uintptr_t>(p))); }

// Notes every handler and default call; each handler keeps the base
// behaviour, so what reaches DefProcessMsg is the base classes' choice.
template <class Base>
class Probe : public Base {
 public:
  // Handler and default calls share this one list in the order they happen, so comparing the whole
  // vector also catches an extra, missing or swapped call.
  std::vector<std::string> calls;
  void Note(std::string s) { calls.push_back(std::move(s)); }

  // Stands in for the default processing and does not call the base. 555 is a marker the tests can
  // recognise: when ProcessMsg answers it, the message went through the default processing and its
  // result was handed back unchanged.
  LRESULT DefProcessMsg(HWND, UINT m, WPARAM w, LPARAM l) override {
    Note("Def(" + Num(m) + "," + Num(static_cast<intptr_t>(w)) + "," + Num(l) + ")");
    return 555;
  }
  // The note is made before the base is called, here and in the other handlers. The base may go on
  // to DefProcessMsg, and the handler must stand before "Def(...)" in the list.
  void OnActivate(HWND h, UINT s, HWND o, BOOL m) override {
    Note("OnActivate(" + Num(s) + "," + Ptr(o) + "," + Num(m) + ")");
    Base::OnActivate(h, s, o, m);
  }
  void OnClose(HWND h) override { Note("OnClose"), Base::OnClose(h); }
  void OnCommand(HWND h, int id, HWND c, UINT code) override {
    Note("OnCommand(" + Num(id) + "," + Ptr(c) + "," + Num(code) + ")");
    Base::OnCommand(h, id, c, code);
  }
  BOOL OnCreate(HWND h, CREATESTRUCTW* cs) override {
    Note("OnCreate(" + Ptr(cs) + ")");
    // 0 or more replaces the base's answer and keeps the message from the base; a negative value
    // lets the base decide.
    return create_answer >= 0 ? create_answer : Base::OnCreate(h, cs);
  }
  // One handler serves the whole WM_CTLCOLOR family, so the message number is noted as well. It is
  // what tells a static control (312) from a message box (306).
  LRESULT OnCtlColor(HWND h, HDC dc, HWND c, UINT m) override {
    Note("OnCtlColor(" + Ptr(dc) + "," + Ptr(c) + "," + Num(m) + ")");
    return Base::OnCtlColor(h, dc, c, m);
  }
  void OnDestroy(HWND h) override { Note("OnDestroy"), Base::OnDestroy(h); }
  void OnDrawItem(HWND h, const DRAWITEMSTRUCT* d) override { Note("OnDrawItem(" + Ptr(d) + ")"), Base::OnDrawItem(h, d); }
  void OnDropFiles(HWND h, HDROP d) override { Note("OnDropFiles(" + Ptr(d) + ")"), Base::OnDropFiles(h, d); }
  LRESULT OnEraseBkgnd(HWND h, HDC dc) override {
    Note("OnEraseBkgnd(" + Ptr(dc) + ")");
    return Base::OnEraseBkgnd(h, dc);
  }
  void OnLButtonDown(HWND h, BOOL d, int x, int y, UINT k) override {
    Note("OnLButtonDown(" + Num(d) + "," + Num(x) + "," + Num(y) + "," + Num(k) + ")");
    Base::OnLButtonDown(h, d, x, y, k);
  }
  void OnRButtonDown(HWND h, BOOL d, int x, int y, UINT k) override {
    Note("OnRButtonDown(" + Num(d) + "," + Num(x) + "," + Num(y) + "," + Num(k) + ")");
    Base::OnRButtonDown(h, d, x, y, k);
  }
  void OnNCDestroy(HWND h) override { Note("OnNCDestroy"), Base::OnNCDestroy(h); }
  void OnQuit(HWND h, int c) override { Note("OnQuit(" + Num(c) + ")"), Base::OnQuit(h, c); }
  // Takes the other window and the minimised flag apart although the test's message carries
  // neither; both are expected as 0.
  LRESULT OnNCActivate(HWND h, BOOL a, HWND o, BOOL m) override {
    Note("OnNCActivate(" + Num(a) + "," + Ptr(o) + "," + Num(m) + ")");
    return Base::OnNCActivate(h, a, o, m);
  }
  void OnNCLButtonDown(HWND h, BOOL d, int x, int y, UINT hit) override {
    Note("OnNCLButtonDown(" + Num(d) + "," + Num(x) + "," + Num(y) + "," + Num(hit) + ")");
    Base::OnNCLButtonDown(h, d, x, y, hit);
  }
  void OnPaint(HWND h) override {
    Note("OnPaint");
    // With paint_handled set the base is left out, as in a window that paints itself, and nothing
    // reaches DefProcessMsg.
    if (!paint_handled) Base::OnPaint(h);
  }
  LRESULT OnQueryDragIcon(HWND h) override {
    Note("OnQueryDragIcon");
    return Base::OnQueryDragIcon(h);
  }
  void OnSetFocus(HWND h, HWND o) override { Note("OnSetFocus(" + Ptr(o) + ")"), Base::OnSetFocus(h, o); }
  void OnShowWindow(HWND h, BOOL s, UINT st) override {
    Note("OnShowWindow(" + Num(s) + "," + Num(st) + ")");
    Base::OnShowWindow(h, s, st);
  }
  void OnSize(HWND h, UINT k, int cx, int cy) override {
    Note("OnSize(" + Num(k) + "," + Num(cx) + "," + Num(cy) + ")");
    Base::OnSize(h, k, cx, cy);
  }
  void OnSysColorChange(HWND h) override { Note("OnSysColorChange"), Base::OnSysColorChange(h); }
  void OnSysCommand(HWND h, UINT c, int x, int y) override {
    Note("OnSysCommand(" + Num(c) + "," + Num(x) + "," + Num(y) + ")");
    Base::OnSysCommand(h, c, x, y);
  }
  void OnTimer(HWND h, UINT id) override { Note("OnTimer(" + Num(id) + ")"), Base::OnTimer(h, id); }
  void OnWinIniChange(HWND h, LPCWSTR s) override {
    // Tells the string by its first letter alone, after a null check. Anything that does not start
    // with 'd' is noted as "?".
    Note("OnWinIniChange(" + std::string(s && s[0] == u'd' ? "devices" : "?") + ")");
    Base::OnWinIniChange(h, s);
  }

  int create_answer = -1;  // < 0: the base class answers
  bool paint_handled = false;
};

// One row of the routing table: the message as it is sent, the notes it must leave and what
// ProcessMsg must answer.
struct Case {
  UINT msg;
  WPARAM w;
  LPARAM l;
  std::vector<std::string> calls;  // the handler, then Def(...) when the message goes on
  // 555 throughout the table, since each of its messages ends in the default processing.
  LRESULT answer;
};

// Builds the text that Probe::DefProcessMsg notes. The two formats must stay the same, or the rows
// fail though the routing is right.
std::string DefOf(UINT m, WPARAM w, LPARAM l) {
  return "Def(" + Num(m) + "," + Num(static_cast<intptr_t>(w)) + "," + Num(l) + ")";
}

// Sends one message per row straight to ProcessMsg, without a window. The Def note shows whether
// the base handlers put the arguments back together as they came.
TEST(CSWndProc, EveryMessageReachesItsHandler) {
  static const char16_t kDevices[] = u"devices";
  // The probe notes the address of this structure, not its contents.
  DRAWITEMSTRUCT dis;
  const LPARAM devices = reinterpret_cast<LPARAM>(kDevices), draw = reinterpret_cast<LPARAM>(&dis);
  // The cast stores -5 as the 16-bit 0xFFFB. The handlers must extend the sign again; a plain
  // widening would show 65531.
  const LPARAM xy = MAKELPARAM(static_cast<WORD>(-5), 7);  // x = -5, y = 7
  // WM_COMMAND shows the round trip: MAKEWPARAM(53, 1) is 0x10035, the handler sees id 53, code 1
  // and control 0x10040 (65600), and the default call gets 0x10035 again. WM_NCACTIVATE is the
  // exception: its lParam 99 is not passed through but arrives as 0.
  const Case cases[] = {
      {WM_DESTROY, 0, 0, {"OnDestroy", DefOf(WM_DESTROY, 0, 0)}, 555},
      {WM_SIZE, 2, MAKELPARAM(300, 200), {"OnSize(2,300,200)", DefOf(WM_SIZE, 2, MAKELPARAM(300, 200))}, 555},
      {WM_ACTIVATE, MAKEWPARAM(1, 1), 0x10020, {"OnActivate(1,65568,1)", DefOf(WM_ACTIVATE, 0x10001, 0x10020)}, 555},
      {WM_SETFOCUS, 0x10030, 0, {"OnSetFocus(65584)", DefOf(WM_SETFOCUS, 0x10030, 0)}, 555},
      {WM_PAINT, 0, 0, {"OnPaint", DefOf(WM_PAINT, 0, 0)}, 555},
      {WM_CLOSE, 0, 0, {"OnClose", DefOf(WM_CLOSE, 0, 0)}, 555},
      {WM_QUIT, 4, 0, {"OnQuit(4)", DefOf(WM_QUIT, 4, 0)}, 555},
      {WM_ERASEBKGND, 0x1234, 0, {"OnEraseBkgnd(4660)", DefOf(WM_ERASEBKGND, 0x1234, 0)}, 555},
      {WM_SYSCOLORCHANGE, 0, 0, {"OnSysColorChange", DefOf(WM_SYSCOLORCHANGE, 0, 0)}, 555},
      {WM_SHOWWINDOW, 1, 3, {"OnShowWindow(1,3)", DefOf(WM_SHOWWINDOW, 1, 3)}, 555},
      {WM_WININICHANGE, 0, devices, {"OnWinIniChange(devices)", DefOf(WM_WININICHANGE, 0, devices)}, 555},
      {WM_DRAWITEM, 309, draw, {"OnDrawItem(" + Num(draw) + ")", DefOf(WM_DRAWITEM, 309, draw)}, 555},
      {WM_QUERYDRAGICON, 0, 0, {"OnQueryDragIcon", DefOf(WM_QUERYDRAGICON, 0, 0)}, 555},
      {WM_NCDESTROY, 0, 0, {"OnNCDestroy", DefOf(WM_NCDESTROY, 0, 0)}, 555},
      {WM_NCACTIVATE, 1, 99, {"OnNCActivate(1,0,0)", DefOf(WM_NCACTIVATE, 1, 0)}, 555},
      {WM_NCLBUTTONDOWN, 2, xy, {"OnNCLButtonDown(0,-5,7,2)", DefOf(WM_NCLBUTTONDOWN, 2, xy)}, 555},
      {WM_COMMAND, MAKEWPARAM(53, 1), 0x10040, {"OnCommand(53,65600,1)", DefOf(WM_COMMAND, 0x10035, 0x10040)}, 555},
      {WM_SYSCOMMAND, 0xF060, xy, {"OnSysCommand(61536,-5,7)", DefOf(WM_SYSCOMMAND, 0xF060, xy)}, 555},
      {WM_TIMER, 1, 0, {"OnTimer(1)", DefOf(WM_TIMER, 1, 0)}, 555},
      {WM_CTLCOLORSTATIC, 0x55, 0x10050, {"OnCtlColor(85,65616,312)", DefOf(WM_CTLCOLORSTATIC, 0x55, 0x10050)}, 555},
      {WM_CTLCOLORMSGBOX, 0x55, 0x10050, {"OnCtlColor(85,65616,306)", DefOf(WM_CTLCOLORMSGBOX, 0x55, 0x10050)}, 555},
      {WM_LBUTTONDOWN, MK_CONTROL, xy, {"OnLButtonDown(0,-5,7,8)", DefOf(WM_LBUTTONDOWN, MK_CONTROL, xy)}, 555},
      {WM_RBUTTONDOWN, 0, xy, {"OnRButtonDown(0,-5,7,0)", DefOf(WM_RBUTTONDOWN, 0, xy)}, 555},
      {WM_DROPFILES, 0x77, 0, {"OnDropFiles(119)", DefOf(WM_DROPFILES, 0x77, 0)}, 555},
      // A message the class does not know goes on with its own arguments.
      {WM_MOVE, 3, MAKELPARAM(4, 5), {DefOf(WM_MOVE, 3, MAKELPARAM(4, 5))}, 555},
  };
  for (const Case& c : cases) {
    // A new probe for each row, so the list holds the notes of this message alone.
    Probe<CSWndProc> p;
    LRESULT r = p.ProcessMsg(nullptr, c.msg, c.w, c.l, FALSE);
    // The message number is printed on failure because the loop gives no other hint of the failing
    // row.
    EXPECT_EQ(p.calls, c.calls) << "message " << c.msg;
    EXPECT_EQ(r, c.answer) << "message " << c.msg;
  }
}

// Covers the answers a handler can change: swallowing a message, refusing creation, and keeping
// the last message on request.
TEST(CSWndProc, HandlersDecideWhatGoesOn) {
  Probe<CSWndProc> p;
  p.paint_handled = true;  // an OnPaint of its own keeps WM_PAINT here
  // Here the answer is 0 and not 555, because no default call was made.
  EXPECT_EQ(p.ProcessMsg(nullptr, WM_PAINT, 0, 0, FALSE), 0);
  EXPECT_EQ(p.calls, std::vector<std::string>{"OnPaint"});

  CREATESTRUCTW cs;
  Probe<CSWndProc> created;
  created.create_answer = 0;
  // A FALSE from OnCreate becomes -1, the answer to WM_CREATE that makes the system give up the
  // window; a TRUE becomes 0 and creation goes on.
  EXPECT_EQ(created.ProcessMsg(nullptr, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), FALSE), -1);
  created.create_answer = 1;
  EXPECT_EQ(created.ProcessMsg(nullptr, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), FALSE), 0);
  created.create_answer = -1;  // the base asks the default processing, which answers 555 here
  EXPECT_EQ(created.ProcessMsg(nullptr, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), FALSE), 0);
  // Looks at the last note alone, since the same probe has taken three WM_CREATE messages and the
  // earlier notes are still in the list.
  EXPECT_EQ(created.calls.back(), DefOf(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)));

  // The last message is kept only when asked.
  Probe<CSWndProc> saver;
  // A handle value with no window behind it is enough, as the test only checks that the value
  // comes back.
  HWND h = HwndFromValue(0x10077);
  saver.ProcessMsg(h, WM_TIMER, 5, 6, TRUE);
  // Sent with FALSE, so it must leave the WM_TIMER saved before it in place: the checks below
  // still expect 5 and 6.
  saver.ProcessMsg(h, WM_CLOSE, 0, 0, FALSE);
  HWND sh = nullptr;
  UINT sm = 0;
  WPARAM sw = 0;
  LPARAM sl = 0;
  saver.GetLastMsg(&sh, &sm, &sw, &sl);
  EXPECT_EQ(sh, h);
  EXPECT_EQ(sm, WM_TIMER);
  EXPECT_EQ(sw, 5u);
  EXPECT_EQ(sl, 6);
}

// Adds the dialog handlers to the probe. Unlike the window probe it lets the real CSDlgProc decide
// the default answer, so the marker 555 does not appear here.
class DlgProbe : public Probe<CSDlgProc> {
 public:
  LRESULT OnInitDialog(HWND h, HWND focus, LPARAM param) override {
    Note("OnInitDialog(" + Ptr(focus) + "," + Num(param) + ")");
    CSDlgProc::OnInitDialog(h, focus, param);
    // The base's own answer is dropped, so the TRUE that the test sees from ProcessMsg comes from
    // this handler.
    return TRUE;
  }
  // OnOK and OnCancel note the press and leave the base out; there is no dialog window here to
  // end.
  void OnOK() override { Note("OnOK"); }
  void OnCancel() override { Note("OnCancel"); }
  LRESULT DefProcessMsg(HWND h, UINT m, WPARAM w, LPARAM l) override {
    // Called for its note; its 555 is thrown away and the base's answer is returned instead.
    Probe<CSDlgProc>::DefProcessMsg(h, m, w, l);
    return CSDlgProc::DefProcessMsg(h, m, w, l);
  }
};

// Drives the dialog class without a window. IDOK and IDCANCEL pass through OnCommand first and
// then reach their own handlers.
TEST(CSDlgProc, InitDialogOkAndCancelAreItsOwn) {
  DlgProbe p;
  EXPECT_EQ(p.ProcessMsg(nullptr, WM_INITDIALOG, 0x10010, 42, TRUE), TRUE);
  EXPECT_EQ(p.ProcessMsg(nullptr, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0, FALSE), 0);
  EXPECT_EQ(p.ProcessMsg(nullptr, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0, FALSE), 0);
  // Neither OK nor Cancel: the command ends in OnCommand, with no further handler and no default
  // call in the list below.
  EXPECT_EQ(p.ProcessMsg(nullptr, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0, FALSE), 0);
  EXPECT_EQ(p.ProcessMsg(nullptr, WM_MOVE, 0, 0, FALSE), 0);  // dialogs have no default processing
  EXPECT_EQ(p.calls, (std::vector<std::string>{"OnInitDialog(65552,42)", "OnCommand(1,0,0)", "OnOK",
                                               "OnCommand(2,0,0)", "OnCancel", "OnCommand(1001,0,0)",
                                               DefOf(WM_MOVE, 0, 0)}));
  UINT last = 0;
  // Null pointers are given for the values not wanted. The first message was the one sent with
  // TRUE, so it is the one still kept after four more.
  p.GetLastMsg(nullptr, &last, nullptr, nullptr);
  EXPECT_EQ(last, WM_INITDIALOG);  // saved once, by the dialog class
}

// A dialog whose procedure hands every message to its object, as the
// system's dialog procedures do.
class OkDialog : public CSDlgProc {
 public:
  // Kept by OnInitDialog because OnOK is given no window, yet needs one to end the dialog.
  HWND dlg = nullptr;
  LPARAM init = 0;
  LRESULT OnInitDialog(HWND h, HWND, LPARAM param) override {
    dlg = h, init = param;
    return TRUE;
  }
  // 7 is unlike any button id used here, so seeing it as the box's result proves that this handler
  // ended the dialog.
  void OnOK() override { EndDialog(dlg, 7); }
};
// A plain dialog procedure has no object of its own and finds it here. It must be set before the
// dialog is created, because OkProc uses it without a check from the first message on.
OkDialog* g_dialog = nullptr;
INT_PTR OkProc(HWND h, UINT m, WPARAM w, LPARAM l) { return g_dialog->ProcessMsg(h, m, w, l, TRUE); }

using DialogRoot = testing_support::RootTest;

// Runs the class behind a real modal dialog built in memory, so the press travels through the
// dialog's own message handling.
TEST_F(DialogRoot, DialogProcedureRoutesARealDialog) {
  win::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 100, t.cy = 40;
  t.font_size = 8, t.font_face = u"MS Sans Serif";
  t.controls.push_back({WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, IDOK, 10, 10, 40, 14, u"Button", u"OK"});
  auto bytes = win::EncodeDialogTemplate(t);
  OkDialog d;
  g_dialog = &d;
  // Queued before the modal call, which does not return until the dialog ends. ModalDialog() is
  // asked inside the callback because the dialog does not exist yet at this point.
  ui::test::WhenIdle([&] { ui::test::PressDlgItem(ui::test::ModalDialog(), IDOK); });
  // 31 is the creation parameter and must come out in OnInitDialog; 7 is what OnOK passed to
  // EndDialog.
  EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, OkProc, 31), 7);
  EXPECT_EQ(d.init, 31);
  // The object is about to leave scope, so the global must not keep pointing to it.
  g_dialog = nullptr;
}

}  // namespace
