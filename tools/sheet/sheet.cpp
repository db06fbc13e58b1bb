/*
 * Builds a tabbed window from dialog templates and routes its messages to virtual handlers.
 * Sheet::Create makes the frame, the tab control and the added pages, sizes them to the largest
 * page and shows the first. Both window procedures find their object through a pointer stored in
 * the window and cleared at WM_NCDESTROY, so handlers can run before the creating call returns. A
 * tab change arrives as WM_NOTIFY and ends in Activate, whose active_ also tells RunMessageLoop
 * which page gets the dialog keys.
 */
#include "tools/sheet/sheet.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/styles.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window.h"

namespace sheet {

using ui::FALSE;
using ui::TRUE;

namespace {

constexpr int kMargin = 6;
constexpr int kTabHeight = 24;
constexpr int kTabsId = 0x3020;

}  // namespace

// ---- Page ----

Page::Page(ui::HINSTANCE module, uint16_t template_id, std::u16string caption)
    : module_(module), template_(template_id), caption_(std::move(caption)) {}

Page::~Page() {
  // hwnd_ is cleared when the window goes, so a page whose sheet window went first does nothing
  // here. In this destructor virtual calls stay in Page: a subclass's OnDestroy does not run for a
  // window that is still open now.
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
}

bool Page::OnCommand(int, int, ui::HWND) { return false; }
bool Page::OnDrawItem(const ui::DRAWITEMSTRUCT&) { return false; }
bool Page::OnMessage(ui::UINT, ui::WPARAM, ui::LPARAM, ui::INT_PTR*) { return false; }

bool Page::Create(Sheet* owner, ui::HWND parent) {
  sheet_ = owner;
  hwnd_ = ui::CreateDialogParamW(module_, ui::MAKEINTRESOURCEW(template_), parent, &Page::Proc,
                                 reinterpret_cast<ui::LPARAM>(this));
  return hwnd_ != nullptr;
}

ui::INT_PTR Page::Proc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_INITDIALOG) {
    auto* page = reinterpret_cast<Page*>(lparam);
    // Stored before OnInit, which runs while CreateDialogParamW has not yet returned and may cause
    // messages that come back to this procedure.
    ui::SetWindowLongPtrW(hwnd, ui::DWLP_USER, lparam);
    page->hwnd_ = hwnd;
    page->OnInit();
    return TRUE;
  }
  auto* page = reinterpret_cast<Page*>(ui::GetWindowLongPtrW(hwnd, ui::DWLP_USER));
  if (!page) return FALSE;
  ui::INT_PTR result = 0;
  switch (msg) {
    case ui::WM_COMMAND:
      return page->OnCommand(ui::LOWORD(wparam), ui::HIWORD(wparam), reinterpret_cast<ui::HWND>(lparam)) ? TRUE
                                                                                                          : FALSE;
    case ui::WM_DRAWITEM:
      return page->OnDrawItem(*reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam)) ? TRUE : FALSE;
    case ui::WM_DESTROY:
      page->OnDestroy();
      return FALSE;
    case ui::WM_NCDESTROY:
      ui::SetWindowLongPtrW(hwnd, ui::DWLP_USER, 0);
      page->hwnd_ = nullptr;
      return FALSE;
    default:
      if (page->OnMessage(msg, wparam, lparam, &result)) {
        // The colour messages answer with the brush itself.
        if (msg >= ui::WM_CTLCOLORMSGBOX && msg <= ui::WM_CTLCOLORSTATIC) return result;
        // A dialog procedure's TRUE just means handled; the real result goes through
        // DWLP_MSGRESULT, written after the handler so that nested messages cannot overwrite it.
        ui::SetWindowLongPtrW(hwnd, ui::DWLP_MSGRESULT, result);
        return TRUE;
      }
      return FALSE;
  }
}

// ---- Sheet ----

bool Sheet::RegisterSheetClass(ui::HINSTANCE instance, const char16_t* class_name, ui::HICON icon,
                               int extra_bytes, int background) {
  ui::WNDCLASSW existing;
  // A class already registered under this name is taken as it is; the icon, extra bytes and
  // background given here then have no effect.
  if (ui::GetClassInfoW(instance, class_name, &existing)) return true;
  ui::WNDCLASSW wc;
  wc.lpfnWndProc = &Sheet::Proc;
  wc.cbWndExtra = extra_bytes;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = ui::LoadCursorW(nullptr, ui::MAKEINTRESOURCEW(ui::IDC_ARROW));
  // A system colour index plus one stands for a brush: 15 becomes 16, and index 0 stays distinct
  // from a null brush.
  wc.hbrBackground = reinterpret_cast<ui::HBRUSH>(static_cast<intptr_t>(background + 1));
  wc.lpszClassName = class_name;
  return ui::RegisterClassW(&wc) != 0;
}

Sheet::Sheet(std::u16string class_name, std::u16string title)
    : class_(std::move(class_name)), title_(std::move(title)) {}

Sheet::~Sheet() { Destroy(); }

// Add pages before Create, which makes windows for those listed then; the pointers must stay valid
// while the sheet uses them.
void Sheet::AddPage(Page* page) { pages_.push_back(page); }

bool Sheet::Create(int x, int y, bool minimised) {
  hwnd_ = ui::CreateWindowExW(0, class_.c_str(), title_.c_str(), kStyle, x, y, 200, 100, nullptr, nullptr, nullptr,
                              this);
  if (!hwnd_) return false;
  tabs_ = ui::CreateWindowExW(0, ui::WC_TABCONTROLW, u"", ui::WS_CHILD | ui::WS_VISIBLE, kMargin, kMargin, 10, 10,
                              hwnd_, reinterpret_cast<ui::HMENU>(static_cast<intptr_t>(kTabsId)), nullptr, nullptr);
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (!pages_[i]->Create(this, hwnd_)) {
      // Takes down the pages made so far too, as they are children of this window.
      Destroy();
      return false;
    }
    ui::ShowWindow(pages_[i]->hwnd(), ui::SW_HIDE);
    ui::TCITEMW item;
    item.mask = ui::TCIF_TEXT;
    item.pszText = const_cast<char16_t*>(pages_[i]->caption().c_str());
    ui::SendMessageW(tabs_, ui::TCM_INSERTITEMW, i, reinterpret_cast<ui::LPARAM>(&item));
  }
  Layout();
  Activate(0);
  OnCreated();
  ui::ShowWindow(hwnd_, minimised ? ui::SW_SHOWMINIMIZED : ui::SW_SHOWNORMAL);
  return true;
}

void Sheet::Destroy() {
  if (hwnd_ && ui::IsWindow(hwnd_)) ui::DestroyWindow(hwnd_);
  hwnd_ = nullptr;
}

void Sheet::Layout() {
  // The least page area is 200 by 100. With a largest page of 300 by 200, the pages go to (7, 31),
  // the tab control is 302 by 226 at (6, 6), and the client area becomes 314 by 238 before the
  // frame is added.
  int width = 200, height = 100;
  for (Page* p : pages_) {
    ui::RECT r;
    ui::GetWindowRect(p->hwnd(), &r);
    width = std::max(width, int(r.right - r.left));
    height = std::max(height, int(r.bottom - r.top));
  }
  const int top = kMargin + kTabHeight;
  for (Page* p : pages_) ui::MoveWindow(p->hwnd(), kMargin + 1, top + 1, width, height, FALSE);
  ui::MoveWindow(tabs_, kMargin, kMargin, width + 2, height + kTabHeight + 2, FALSE);
  ui::RECT frame{0, 0, width + 2 * kMargin + 2, top + height + kMargin + 2};
  ui::AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
  ui::RECT at;
  ui::GetWindowRect(hwnd_, &at);
  ui::MoveWindow(hwnd_, at.left, at.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
}

void Sheet::Activate(int index) {
  // Also covers a sheet without pages, where Activate(0) leaves active_ at -1, and a tab control
  // that reports no selection.
  if (index < 0 || size_t(index) >= pages_.size()) return;
  if (active_ >= 0 && active_ != index) ui::ShowWindow(pages_[size_t(active_)]->hwnd(), ui::SW_HIDE);
  active_ = index;
  // Setting the selection by message sends no TCN_SELCHANGE, so this does not call Activate again.
  ui::SendMessageW(tabs_, ui::TCM_SETCURSEL, size_t(index), 0);
  Page* page = pages_[size_t(index)];
  ui::SetWindowPos(page->hwnd(), nullptr, 0, 0, 0, 0, ui::SWP_NOMOVE | ui::SWP_NOSIZE | ui::SWP_NOZORDER);
  ui::ShowWindow(page->hwnd(), ui::SW_SHOW);
  page->OnActivate();
}

bool Sheet::OnMessage(ui::UINT, ui::WPARAM, ui::LPARAM, ui::LRESULT*) { return false; }

ui::LRESULT Sheet::Proc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_NCCREATE) {
    auto* create = reinterpret_cast<const ui::CREATESTRUCTW*>(lparam);
    ui::SetWindowLongPtrW(hwnd, ui::GWLP_USERDATA, reinterpret_cast<ui::LONG_PTR>(create->lpCreateParams));
    static_cast<Sheet*>(create->lpCreateParams)->hwnd_ = hwnd;
    return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  auto* s = reinterpret_cast<Sheet*>(ui::GetWindowLongPtrW(hwnd, ui::GWLP_USERDATA));
  if (!s) return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
  ui::LRESULT result = 0;
  // The subclass sees the message first and can replace the handling below, even tab switching if
  // it claims WM_NOTIFY. WM_NCDESTROY is held back from it so that the stored pointers are surely
  // cleared.
  if (msg != ui::WM_NCDESTROY && s->OnMessage(msg, wparam, lparam, &result)) return result;
  switch (msg) {
    case ui::WM_NOTIFY: {
      const auto* head = reinterpret_cast<const ui::NMHDR*>(lparam);
      if (head->hwndFrom == s->tabs_ && head->code == ui::TCN_SELCHANGE)
        s->Activate(static_cast<int>(ui::SendMessageW(s->tabs_, ui::TCM_GETCURSEL, 0, 0)));
      return 0;
    }
    case ui::WM_CLOSE:
      ui::DestroyWindow(hwnd);
      return 0;
    case ui::WM_DESTROY:
      // No WM_QUIT is posted here; ending RunMessageLoop is left to OnDestroying or to other code.
      s->OnDestroying();
      return 0;
    case ui::WM_NCDESTROY:
      ui::SetWindowLongPtrW(hwnd, ui::GWLP_USERDATA, 0);
      s->hwnd_ = nullptr;
      return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
    default:
      return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

int RunMessageLoop(Sheet* sheet) {
  ui::MSG msg;
  while (ui::GetMessageW(&msg, nullptr, 0, 0)) {
    if (sheet && sheet->hwnd() && sheet->Active() >= 0) {
      ui::HWND page = sheet->PageAt(size_t(sheet->Active()))->hwnd();
      // IsDialogMessageW has already processed a message it answers true for; dispatching it again
      // would deliver it twice.
      if (page && ui::IsDialogMessageW(page, &msg)) continue;
    }
    ui::TranslateMessage(&msg);
    ui::DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

void SayShownHeadless(const char* program, const std::string& what) {
  std::printf("%s: %s\n%s: windows here are headless: nothing shows on a screen; Ctrl-C ends it\n", program,
              what.c_str(), program);
  // Said at once, also into a pipe: the program runs on.
  std::fflush(stdout);
}

}  // namespace sheet
