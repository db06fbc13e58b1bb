/*
 * Keeps the notification icons and the dropped file lists of this process in one mutex-guarded
 * state, and passes file opening and printing on to the platform layer. An icon is matched by
 * window and id together, and a click on it becomes a posted message. A drop is stored under a
 * fresh number, which travels to the window as the message's wParam, serves as the handle for
 * queries, and stays valid until DragFinish removes the list. The mutex is not recursive, so it is
 * released before calling anything that takes it again.
 */
#include "platform/ui/shell.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/win/shell_assoc.h"
#include "platform/win/text.h"

namespace ui {

namespace {

struct Shell {
  std::mutex m;
  std::vector<test::NotifyIcon> icons;
  std::map<uintptr_t, std::vector<std::u16string>> drops;
  uintptr_t nextDrop = 0x5D0000;
};

Shell& S() {
  // Never deleted, so the state stays usable while static objects are being destroyed at exit.
  static auto* s = new Shell;
  return *s;
}

// Icons whose window has gone are dropped, as the shell drops them when the
// pointer passes over them.
void ForgetGoneLocked(Shell& s) {
  std::erase_if(s.icons, [](const test::NotifyIcon& i) { return !IsWindow(i.window); });
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, const NOTIFYICONDATAW* data) {
  if (!data || !IsWindow(data->hWnd)) return FALSE;
  Shell& s = S();
  std::lock_guard<std::mutex> l(s.m);
  // Must come before the lookup, because erasing from the vector would invalidate the iterator
  // found.
  ForgetGoneLocked(s);
  auto it = std::find_if(s.icons.begin(), s.icons.end(),
                         [&](const test::NotifyIcon& i) { return i.window == data->hWnd && i.id == data->uID; });
  switch (message) {
    case NIM_ADD:
      if (it != s.icons.end()) return FALSE;
      s.icons.push_back({data->hWnd, data->uID, 0, nullptr, u""});
      // push_back may have moved the vector's storage, so the iterator is taken anew. The code
      // after the switch then fills the flagged fields for both add and modify.
      it = s.icons.end() - 1;
      break;
    case NIM_MODIFY:
      if (it == s.icons.end()) return FALSE;
      break;
    case NIM_DELETE:
      if (it == s.icons.end()) return FALSE;
      s.icons.erase(it);
      return TRUE;
    default: return FALSE;
  }
  if (data->uFlags & NIF_MESSAGE) it->callback = data->uCallbackMessage;
  if (data->uFlags & NIF_ICON) it->icon = data->hIcon;
  if (data->uFlags & NIF_TIP) {
    // Looks at 63 characters at most; a tip with no zero among them is cut to 63.
    const char16_t* end = std::char_traits<char16_t>::find(data->szTip, 63, u'\0');
    it->tip.assign(data->szTip, end ? end : data->szTip + 63);
  }
  return TRUE;
}

INT_PTR ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, int) {
  if (!file || !*file) return SE_ERR_FNF;
  const std::u16string v = verb ? verb : u"open";
  const std::filesystem::path path(win::ToUtf8(file));
  win::Status st;
  if (v == u"open")
    st = win::ShellOpen(path);
  else if (v == u"print")
    st = win::ShellPrint(path);
  else
    return SE_ERR_NOASSOC;
  // Any value above 32 tells the caller of success.
  if (st == win::Status::Ok) return 42;
  std::error_code ec;
  // The reason is sorted out only after a failure: a missing file is reported ahead of a missing
  // association. With the error code overload, a path that cannot be examined counts as missing
  // instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return SE_ERR_FNF;
  return st == win::Status::NotFound ? SE_ERR_NOASSOC : SE_ERR_OOM;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  auto ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  // The other extended style bits are read first and written back unchanged.
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~DWORD(WS_EX_ACCEPTFILES)));
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT chars) {
  Shell& s = S();
  std::lock_guard<std::mutex> l(s.m);
  auto it = s.drops.find(reinterpret_cast<uintptr_t>(drop));
  if (it == s.drops.end()) return 0;
  const auto& files = it->second;
  if (index == 0xFFFFFFFF) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::u16string& f = files[index];
  if (!buffer) return static_cast<UINT>(f.size());
  // Without this check the unsigned chars - 1 below would wrap to a huge length. With chars 5, an
  // 8-character name is cut to 4 plus the zero.
  if (chars == 0) return 0;
  const size_t n = std::min<size_t>(f.size(), chars - 1);
  std::copy_n(f.data(), n, buffer);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

void DragFinish(HDROP drop) {
  Shell& s = S();
  std::lock_guard<std::mutex> l(s.m);
  s.drops.erase(reinterpret_cast<uintptr_t>(drop));
}

namespace test {

std::vector<NotifyIcon> NotifyIcons() {
  Shell& s = S();
  std::lock_guard<std::mutex> l(s.m);
  ForgetGoneLocked(s);
  return s.icons;
}

BOOL ClickNotifyIcon(HWND window, UINT id, UINT mouse) {
  UINT callback = 0;
  {
    Shell& s = S();
    std::lock_guard<std::mutex> l(s.m);
    auto it = std::find_if(s.icons.begin(), s.icons.end(),
                           [&](const NotifyIcon& i) { return i.window == window && i.id == id; });
    if (it == s.icons.end() || !it->callback) return FALSE;
    // Copied out so that the message is posted after the lock is released.
    callback = it->callback;
  }
  return PostMessageW(window, callback, id, static_cast<LPARAM>(mouse));
}

BOOL DropFiles(HWND hwnd, const std::vector<std::u16string>& files) {
  if (!(GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) return FALSE;
  uintptr_t key;
  {
    Shell& s = S();
    std::lock_guard<std::mutex> l(s.m);
    key = s.nextDrop++;
    // Stored before the message is posted, since the receiver may ask for the files as soon as it
    // arrives.
    s.drops[key] = files;
  }
  if (PostMessageW(hwnd, WM_DROPFILES, static_cast<WPARAM>(key), 0)) return TRUE;
  // No window will receive this handle, so the list is released here.
  DragFinish(reinterpret_cast<HDROP>(key));
  return FALSE;
}

size_t OpenDrops() {
  Shell& s = S();
  std::lock_guard<std::mutex> l(s.m);
  return s.drops.size();
}

win::Status SnapshotNotifyArea(const std::filesystem::path& png) {
  constexpr int kIcon = 32, kGap = 6, kTip = 200;
  const auto icons = NotifyIcons();
  // Two icons give 2 * 238 + 6 = 482 pixels; an empty area still gives a strip 6 wide.
  const int width = std::max<int>(1, int(icons.size()) * (kIcon + kGap + kTip) + kGap);
  const int height = kIcon + 2 * kGap;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  SetBkMode(dc, TRANSPARENT);
  int x = kGap;
  for (const NotifyIcon& i : icons) {
    if (i.icon) DrawIcon(dc, x, kGap, i.icon);
    TextOutW(dc, x + kIcon + kGap, kGap + kIcon / 2 - 8, i.tip.c_str(), static_cast<int>(i.tip.size()));
    x += kIcon + kGap + kTip;
  }
  // The bitmap has to leave the device context before it is saved and finally deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  win::Status st = SaveBitmapPng(bitmap, png);
  DeleteObject(bitmap);
  return st;
}

}  // namespace test

}  // namespace ui
