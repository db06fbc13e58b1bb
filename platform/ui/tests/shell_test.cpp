// The notification area, dropped files and the shell's print verb.
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/shell.h"
#include "platform/ui/styles.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/win/shell_assoc.h"
#include "platform/win/text.h"

namespace {

using namespace ui;
using ui_test::UiTest;

// string_view::copy writes at most 64 characters and adds no terminator, so a shorter tip relies
// on szTip starting out zeroed.
NOTIFYICONDATAW Icon(HWND w, UINT flags, UINT callback, HICON icon, std::u16string_view tip) {
  NOTIFYICONDATAW d;
  d.hWnd = w, d.uID = 77, d.uFlags = flags, d.uCallbackMessage = callback, d.hIcon = icon;
  tip.copy(d.szTip, 64);
  return d;
}

TEST_F(UiTest, NotifyIconsAreAddedChangedClickedAndDeleted) {
  HWND w = Recorder();
  HICON first = LoadIconW(Resources(), MAKEINTRESOURCEW(11));
  HICON second = LoadIconW(Resources(), MAKEINTRESOURCEW(11));
  ASSERT_NE(first, nullptr);
  auto d = Icon(w, NIF_MESSAGE | NIF_ICON | NIF_TIP, WM_USER + 29, first, u"Model");
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &d));  // not there yet
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  // Window and id together name an icon, so a second add of the same pair is refused.
  EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &d));
  // Only what the flags name changes: here the icon, not the tip.
  auto m = Icon(w, NIF_ICON, 0, second, u"ignored");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &m));
  auto icons = test::NotifyIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].window, w);
  EXPECT_EQ(icons[0].id, 77u);
  EXPECT_EQ(icons[0].callback, WM_USER + 29);
  EXPECT_EQ(icons[0].icon, second);
  EXPECT_EQ(icons[0].tip, u"Model");
  // A tip fills at most 63 characters, terminated or not.
  auto t = Icon(w, NIF_TIP, 0, nullptr, u"");
  // Every element is filled so that no terminator is left; the reader has to stop at 63 characters
  // on its own.
  std::fill(std::begin(t.szTip), std::end(t.szTip), u'x');
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &t));
  EXPECT_EQ(test::NotifyIcons()[0].tip, std::u16string(63, u'x'));

  ui_test::Log().clear();
  // The click comes back as the callback message given at NIM_ADD, with the icon's id in wParam
  // and the mouse message in lParam. It is read only after pumping the queue.
  ASSERT_TRUE(test::ClickNotifyIcon(w, 77, WM_RBUTTONDOWN));
  ui_test::Pump();
  ASSERT_EQ(ui_test::Messages(WM_USER + 29, WM_USER + 29).size(), 1u);
  EXPECT_EQ(ui_test::Log().back().wparam, 77u);
  EXPECT_EQ(ui_test::Log().back().lparam, WM_RBUTTONDOWN);
  // No icon with id 78 was added for this window, so there is nothing to click.
  EXPECT_FALSE(test::ClickNotifyIcon(w, 78, WM_LBUTTONDOWN));

  const auto png = ui_test::SnapshotDir() / "notify_area.png";
  EXPECT_EQ(test::SnapshotNotifyArea(png), win::Status::Ok);
  // The structure still names the first icon picture although the second is showing: deletion goes
  // by window and id alone.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &d));
  EXPECT_TRUE(test::NotifyIcons().empty());
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &d));
  // An icon goes with its window.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &d));
  DestroyWindow(w);
  EXPECT_TRUE(test::NotifyIcons().empty());
  // The notification area no longer refers to either picture at this point, so both can be
  // destroyed.
  DestroyIcon(first);
  DestroyIcon(second);
}

TEST_F(UiTest, FilesDroppedOnAWindowThatAcceptsThem) {
  HWND w = Recorder();
  EXPECT_FALSE(test::DropFiles(w, {u"/a"}));
  DragAcceptFiles(w, TRUE);
  // Acceptance is kept as an extended style bit of the window, which is why a drop is refused
  // before this call and again after DragAcceptFiles with FALSE.
  EXPECT_TRUE(GetWindowLongPtrW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  ui_test::Log().clear();
  ASSERT_TRUE(test::DropFiles(w, {u"/tmp/one.txt", u"/tmp/second file.txt"}));
  ui_test::Pump();
  ASSERT_EQ(ui_test::Messages(WM_DROPFILES, WM_DROPFILES).size(), 1u);
  // The message carries the drop handle in wParam, and the receiver has to release it with
  // DragFinish.
  auto drop = reinterpret_cast<HDROP>(ui_test::Log().back().wparam);
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
  // Without a buffer the answer is the name's length, terminator not counted: 5 for "/tmp/" and 15
  // for "second file.txt" make 20.
  EXPECT_EQ(DragQueryFileW(drop, 1, nullptr, 0), 20u);
  char16_t buffer[8];
  EXPECT_EQ(DragQueryFileW(drop, 1, buffer, 8), 7u);  // cut to fit
  EXPECT_EQ(std::u16string(buffer), u"/tmp/se");
  // Indexes run from 0, so 2 is one past the last of two files.
  EXPECT_EQ(DragQueryFileW(drop, 2, buffer, 8), 0u);
  EXPECT_EQ(test::OpenDrops(), 1u);
  DragFinish(drop);
  EXPECT_EQ(test::OpenDrops(), 0u);
  // Once finished, the handle no longer stands for a drop and reports no files.
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 0u);
  DragAcceptFiles(w, FALSE);
  EXPECT_FALSE(test::DropFiles(w, {u"/a"}));
}

TEST_F(UiTest, ThePrintVerbStartsTheAssociatedProgramWithSlashP) {
  auto doc = root() / "letter.txt";
  std::ofstream(doc) << "hello";
  const std::u16string file = win::FromUtf8(doc.string());
  // Nothing is associated with .txt yet; the same call succeeds further down, after
  // SetAssociation.
  EXPECT_EQ(ShellExecuteW(nullptr, u"print", file.c_str(), nullptr, u"", SW_MINIMIZE), SE_ERR_NOASSOC);
  // This extension has no program either at this point, so the result shows that a missing file is
  // reported ahead of a missing association.
  EXPECT_EQ(ShellExecuteW(nullptr, u"print", u"/no/such/file.txt", nullptr, u"", SW_MINIMIZE), SE_ERR_FNF);
  auto program = root() / "drivers" / "editor";
  // The script stands in for the editor. It writes its argument count and first two arguments to
  // "printed" in the root, one level above its own folder.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > \"$(dirname \"$0\")/../printed\"\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_EQ(win::SetAssociation(u".txt", u"EDITOR"), win::Status::Ok);
  // ShellExecuteW reports success by a value above 32; the SE_ERR codes lie at or below it.
  EXPECT_GT(ShellExecuteW(nullptr, u"print", file.c_str(), nullptr, u"", SW_MINIMIZE), 32);
  std::string printed;
  // The program runs as a process of its own, so its output is polled for: up to 2500 rounds with
  // 2 ms of sleep each, about five seconds, before the comparison fails.
  for (int i = 0; i < 2500 && printed.empty(); ++i) {
    std::ifstream in(root() / "printed");
    std::getline(in, printed);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Exactly two arguments arrive, and the path is one of them as it stands, without quotes around
  // it.
  EXPECT_EQ(printed, "2|/p|" + doc.string());
  // The extension has a program by now, so it is the verb that is turned down here.
  EXPECT_EQ(ShellExecuteW(nullptr, u"explore", file.c_str(), nullptr, u"", SW_MINIMIZE), SE_ERR_NOASSOC);
}

}  // namespace
