// Help input and dragging: F1 and the right button reach a dialog as
// WM_HELP and WM_CONTEXTMENU naming the item; a drag follows the capture.
#include <vector>

#include "platform/ui/tests/ui_test_support.h"

namespace {

using namespace ui;
using ui_test::UiTest;

struct HelpSeen {
  std::vector<HELPINFO> help;
  std::vector<HWND> context;
};
HelpSeen g_help;

INT_PTR HelpProc(HWND, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_HELP) g_help.help.push_back(*reinterpret_cast<const HELPINFO*>(lparam));
  if (msg == WM_CONTEXTMENU) g_help.context.push_back(reinterpret_cast<HWND>(wparam));
  return msg == WM_INITDIALOG || msg == WM_HELP || msg == WM_CONTEXTMENU;
}

class HelpInput : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_help = HelpSeen{};
  }
};

TEST_F(HelpInput, F1AndARightClickReachTheDialogNamingTheItem) {
  HWND dlg = CreateDialogParamW(Resources(), MAKEINTRESOURCEW(100), nullptr, HelpProc, 0);
  ASSERT_TRUE(dlg);
  ShowWindow(dlg, SW_SHOW);
  // Every kind of standard control passes F1 on.
  for (int id : {1016, 1014, 1019, 1021}) {
    HWND item = GetDlgItem(dlg, id);
    SetFocus(item);
    test::Key(item, VK_F1);
    ASSERT_FALSE(g_help.help.empty());
    EXPECT_EQ(g_help.help.back().iCtrlId, id);
    EXPECT_EQ(g_help.help.back().hItemHandle, item);
    EXPECT_EQ(g_help.help.back().iContextType, HELPINFO_WINDOW);
    EXPECT_EQ(g_help.help.back().cbSize, sizeof(HELPINFO));
  }
  EXPECT_EQ(g_help.help.size(), 4u);
  // Keys a control uses stay with it.
  test::Key(GetDlgItem(dlg, 1016), VK_LEFT);
  EXPECT_EQ(g_help.help.size(), 4u);

  HWND button = GetDlgItem(dlg, 1014);
  RECT r;
  GetWindowRect(button, &r);
  POINT at{r.left + 3, r.top + 3};
  ScreenToClient(dlg, &at);
  test::RightClick(dlg, at.x, at.y);
  ASSERT_EQ(g_help.context.size(), 1u);
  EXPECT_EQ(g_help.context[0], button);
  DestroyWindow(dlg);
}

// Takes the capture on a press and logs the moves and the release.
struct DragSeen {
  std::vector<POINT> moves;
  POINT release{-1, -1};
};
DragSeen g_drag;

LRESULT DragProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_LBUTTONDOWN: SetCapture(hwnd); return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd) g_drag.moves.push_back(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
      return 0;
    case WM_LBUTTONUP:
      g_drag.release = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      ReleaseCapture();
      return 0;
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

TEST_F(HelpInput, ADragReachesTheCapturingWindowOutsideItself) {
  WNDCLASSW wc;
  wc.lpfnWndProc = DragProc;
  wc.lpszClassName = u"DragTest";
  RegisterClassW(&wc);
  HWND parent = Recorder(WS_VISIBLE);
  HWND knob = CreateWindowExW(0, u"DragTest", u"", WS_CHILD | WS_VISIBLE, 20, 20, 10, 10, parent, nullptr, nullptr,
                              nullptr);
  g_drag = DragSeen{};
  test::Drag(parent, POINT{25, 25}, POINT{105, 45});
  ASSERT_EQ(g_drag.moves.size(), 4u);
  EXPECT_EQ(g_drag.moves.back().x, 85);  // the knob's own co-ordinates, beyond its right edge
  EXPECT_EQ(g_drag.moves.back().y, 25);
  EXPECT_EQ(g_drag.release.x, 85);
  EXPECT_EQ(g_drag.release.y, 25);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(knob);
  UnregisterClassW(u"DragTest", nullptr);
}

}  // namespace
