// The dialog manager: dialogs from templates, modal loops, default dialog
// processing and the dialog-item calls.
#include <algorithm>
#include <cstdlib>

#include "platform/ui/controls_internal.h"
#include "platform/ui/dialog.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"

namespace ui {

using namespace detail;

namespace detail {

// Builds dialogs from templates, runs them modally and supplies their default behaviour. The
// creation calls decode a template and hand it to Create, which makes a hidden window, attaches
// the procedure, adds the controls and sends WM_INITDIALOG. RunModal then feeds messages through
// IsDialogMessageW until EndDialog marks the window's DialogInfo as ended, and answers the dialog
// itself when neither messages nor idle work remain. DefDlgProcW offers a message to the dialog
// procedure before it applies a default, and the item calls find their control by id through
// GetDlgItem.
std::vector<uint32_t>& ModalStack() {  // guarded by the global lock
  // Created on first use and never freed, so the list stays valid while other static objects are
  // destroyed at exit.
  static auto* v = new std::vector<uint32_t>();
  return *v;
}

namespace {

// Adds half the divisor before dividing, to round to the nearest whole number: 8 points at 96 dpi
// is 768 / 72, or 10.67, and gives 11. The 64-bit product cannot overflow, and a zero divisor
// answers -1.
int MulDiv(int a, int b, int c) { return c ? static_cast<int>((int64_t(a) * b + (c > 0 ? c / 2 : -c / 2)) / c) : -1; }

// The caller holds the global lock and may use the pointer just while it does. Null means an
// unknown window or one without dialog state.
DialogInfo* InfoLocked(HWND dlg) {
  Window* w = FindLocked(V(dlg));
  return w ? w->dialog.get() : nullptr;
}

// Returns null when the class is unknown, a window cannot be made, or the dialog is destroyed
// during its own initialisation.
HWND Create(HINSTANCE instance, const win::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  std::u16string cls = t.class_name.empty() ? u"#32770" : t.class_name;
  WNDCLASSW wc;
  // Checked before a font is made, so this exit has nothing to clean up.
  if (!GetClassInfoW(instance, cls.c_str(), &wc)) return nullptr;
  auto info = std::make_unique<DialogInfo>();
  HFONT font;
  if (t.font_size) {
    font = CreateFontW(-MulDiv(t.font_size, 96, 72), 0, 0, 0, t.font_weight ? t.font_weight : FW_NORMAL,
                       t.italic, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, t.font_face.c_str());
    // Tells WM_NCDESTROY to delete the font along with the dialog. The stock font in the other
    // branch is shared and must stay.
    info->owns_font = true;
  } else {
    font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  }
  info->font = font;
  SIZE bu = BaseUnits(font);
  // A horizontal dialog unit is a quarter of the base width, a vertical one an eighth of the base
  // height. With a base of 6 by 13, 100 units are 150 pixels across and 163 down. The minimum of 1
  // keeps sizes from collapsing to zero.
  info->base_x = std::max<LONG>(1, bu.cx), info->base_y = std::max<LONG>(1, bu.cy);
  auto px = [&](int v) { return MulDiv(v, info->base_x, 4); };
  auto py = [&](int v) { return MulDiv(v, info->base_y, 8); };
  DWORD style = t.style;
  DWORD exstyle = t.exstyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  RECT r{0, 0, px(t.cx), py(t.cy)};
  // The template gives the size of the client area. The call grows the rectangle outwards by the
  // frame, so left and top can turn negative and the size has to be taken as a difference.
  AdjustWindowRectEx(&r, style, FALSE, exstyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = px(t.x), y = py(t.y);
  // A child keeps its position relative to the parent. Other dialogs are centred on the screen or,
  // unless DS_ABSALIGN is set, moved by the screen position of the parent's client area.
  if (!(style & WS_CHILD)) {
    if (style & DS_CENTER) {
      x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    } else if (parent && !(style & DS_ABSALIGN)) {
      POINT o{0, 0};
      ClientToScreen(parent, &o);
      x += o.x, y += o.y;
    }
  }
  // Copied out because the next call moves `info` into the window. The lambdas px and py read
  // through `info`, so they must not be used after that point.
  int base_x = info->base_x, base_y = info->base_y;
  // Created without WS_VISIBLE so that the dialog appears complete, after its controls exist and
  // WM_INITDIALOG has run.
  HWND dlg = CreateWindowInternal(exstyle, cls.c_str(), t.caption.c_str(), style & ~WS_VISIBLE, x, y, w, h, parent,
                                  nullptr, instance, nullptr, std::move(info));
  if (!dlg) {
    if (t.font_size) DeleteObject(font);
    return nullptr;
  }
  // Dialogs have no WM_CREATE of their own: the procedure joins now.
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const auto& c : t.controls) {
    // The control id travels in the menu argument, and WS_CHILD is added whatever the template
    // says.
    HWND ctl = CreateWindowExW(c.exstyle, c.class_name.c_str(), c.text.c_str(), c.style | WS_CHILD,
                               MulDiv(c.x, base_x, 4), MulDiv(c.y, base_y, 8), MulDiv(c.cx, base_x, 4),
                               MulDiv(c.cy, base_y, 8), dlg, reinterpret_cast<HMENU>(static_cast<intptr_t>(c.id)),
                               instance, nullptr);
    if (!ctl) {
      // With DS_NOFAILCREATE the dialog does without the control; otherwise one failure gives up
      // the whole dialog.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A nonzero answer asks for the default focus; zero means that the procedure has placed the
  // focus itself.
  LRESULT focus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  // The procedure may have destroyed the window. A mere EndDialog leaves it in place, and RunModal
  // then sees the flag on its first test.
  if (!IsWindow(dlg)) return nullptr;
  // The initialisation may have checked a radio button or hidden controls:
  // the focus goes where tabbing into the dialog would go now.
  if (focus) first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (focus && first && IsWindow(first)) {
    SetFocus(first);
    // A control that supports selection gets its whole text selected, so typing replaces it.
    if (SendMessageW(first, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(first, EM_SETSEL, 0, -1);
  }
  if (t.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

// The template pointer comes without a length, so the size is worked out from the data itself; a
// size of 0 becomes an empty span.
std::span<const uint8_t> TemplateBytes(const DLGTEMPLATE* tmpl) {
  auto* p = reinterpret_cast<const uint8_t*>(tmpl);
  uint32_t n = win::DialogTemplateSize(p);
  return n ? std::span<const uint8_t>(p, n) : std::span<const uint8_t>();
}

// The id sits in the low word and is valid just when the high word says DC_HASDEFID; otherwise
// IDOK stands in.
int DefaultId(HWND dlg) {
  LRESULT r = SendMessageW(dlg, DM_GETDEFID, 0, 0);
  return HIWORD(static_cast<uintptr_t>(r)) == DC_HASDEFID ? LOWORD(static_cast<uintptr_t>(r)) : IDOK;
}

// What an absent user does with a modal dialog: press its default button,
// then close it, then end it as cancelled.
void AnswerUnattended(HWND dlg, int step) {
  if (step == 1) {
    int id = DefaultId(dlg);
    HWND btn = GetDlgItem(dlg, id);
    if (btn && IsWindowEnabled(btn) && IsWindowVisible(btn))
      SendMessageW(btn, BM_CLICK, 0, 0);
    else if (!btn)  // as the Return key would
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    else  // a default button that cannot be pressed: close instead
      SendMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (step == 2) {
    SendMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else {
    // Sets the ended flag directly, so the modal loop stops even if the procedure ignored both
    // earlier attempts.
    EndDialog(dlg, IDCANCEL);
  }
}

}  // namespace

void PictureDialogOnce(HWND dlg) {
  if (!DialogPicturesWanted()) return;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    DialogInfo* info = InfoLocked(dlg);
    if (!info || info->pictured) return;
    // Tested and set under one hold of the lock, so two callers cannot both go on to take the
    // picture.
    info->pictured = true;
  }
  SnapshotDialog(dlg);
}

namespace {

INT_PTR RunModal(HWND dlg, HWND owner) {
  // An owner that was already disabled, perhaps by another dialog, is left alone here and is not
  // enabled at the end either.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  ShowWindow(dlg, SW_SHOWNORMAL);
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    ModalStack().push_back(V(dlg));
  }
  INT_PTR result = 0;
  int unattended = 0;
  bool pictured = false;  // drawn once, when it first waits for its user
  // A dialog that has vanished counts as ended. The result is copied on each look, so the last
  // value seen outlives the window.
  auto ended = [&] {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    DialogInfo* info = InfoLocked(dlg);
    if (!info) return true;
    result = info->result;
    return info->ended;
  };
  while (!ended()) {
    MSG m;
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // Posts the quit message again, because this loop has just removed it and the outer loop
        // needs to see it too.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (!IsDialogMessageW(dlg, &m)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      continue;
    }
    // Fetching can also deliver sent messages, and one of those may have ended the dialog although
    // nothing was queued.
    if (ended()) break;
    if (!pictured) pictured = true, PictureDialogOnce(dlg);
    // Idle work may have changed the dialog, so the sequence of unattended answers starts over at
    // step 1.
    if (RunIdleAction()) {
      unattended = 0;
      continue;
    }
    AnswerUnattended(dlg, ++unattended);
  }
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    auto& s = ModalStack();
    // Removed by value rather than popped, so the list stays right when nested dialogs finish out
    // of order.
    if (auto it = std::find(s.begin(), s.end(), V(dlg)); it != s.end()) s.erase(it);
  }
  // The owner is enabled before the dialog is destroyed, so that activation has an enabled window
  // to return to.
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  return result;
}

}  // namespace

HWND CreateDialogFromTemplate(HINSTANCE instance, const win::DialogTemplate& t, HWND parent, DLGPROC proc,
                              LPARAM param) {
  return Create(instance, t, parent, proc, param);
}

INT_PTR RunModalDialog(HWND dlg, HWND owner) { return RunModal(dlg, owner); }

// Follows the same font and base unit steps as Create, but yields the client size without a frame.
// The font is needed just for measuring and is deleted at once.
SIZE DialogTemplatePixelSize(const win::DialogTemplate& t) {
  HFONT font = t.font_size ? CreateFontW(-MulDiv(t.font_size, 96, 72), 0, 0, 0,
                                         t.font_weight ? t.font_weight : FW_NORMAL, t.italic, 0, 0,
                                         DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, t.font_face.c_str())
                           : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  SIZE bu = BaseUnits(font);
  if (t.font_size) DeleteObject(font);
  return SIZE{MulDiv(t.cx, std::max<LONG>(1, bu.cx), 4), MulDiv(t.cy, std::max<LONG>(1, bu.cy), 8)};
}

}  // namespace detail

HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  win::DialogTemplate t;
  if (!win::Ok(win::DecodeDialogTemplate(TemplateBytes(tmpl), &t))) return nullptr;
  return Create(instance, t, parent, proc, param);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  win::DialogTemplate t;
  if (!win::Ok(win::DecodeDialogTemplate(FindDialogTemplate(instance, name), &t))) return nullptr;
  return Create(instance, t, parent, proc, param);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* tmpl, HWND owner, DLGPROC proc,
                                LPARAM param) {
  win::DialogTemplate t;
  if (!win::Ok(win::DecodeDialogTemplate(TemplateBytes(tmpl), &t))) return -1;
  // A modal dialog must not be a child: RunModal disables the owner, which would cut off input to
  // its children as well.
  t.style &= ~WS_CHILD;
  HWND dlg = Create(instance, t, owner, proc, param);
  // Here -1 reports that no dialog could be run.
  return dlg ? RunModal(dlg, owner) : -1;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  win::DialogTemplate t;
  if (!win::Ok(win::DecodeDialogTemplate(FindDialogTemplate(instance, name), &t))) return -1;
  t.style &= ~WS_CHILD;
  HWND dlg = Create(instance, t, owner, proc, param);
  return dlg ? RunModal(dlg, owner) : -1;
}

// Marks and hides the dialog but does not destroy it; for a modal one RunModal does that after its
// loop.
BOOL EndDialog(HWND dlg, INT_PTR result) {
  auto w = Find(dlg);
  if (!w) return FALSE;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    DialogInfo* info = InfoLocked(dlg);
    if (!info) return FALSE;
    // Flag and result change under one lock, so the modal loop cannot see the flag without its
    // result.
    info->ended = true;
    info->result = result;
  }
  ShowWindow(dlg, SW_HIDE);
  // Wakes a thread that waits on the window's queue, so that it can notice the flag.
  w->queue->cv.notify_all();
  return TRUE;
}

LRESULT DefDlgProcW(HWND dlg, UINT msg, WPARAM wparam, LPARAM lparam) {
  DLGPROC proc = nullptr;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    DialogInfo* info = InfoLocked(dlg);
    if (!info) return DefWindowProcW(dlg, msg, wparam, lparam);
    // Copied so that the procedure runs without the lock, since it may send messages or destroy
    // the dialog. Clearing msg_result keeps the answer to an earlier message from being returned
    // for this one.
    proc = info->proc;
    info->msg_result = 0;
  }
  if (proc) {
    INT_PTR r = proc(dlg, msg, wparam, lparam);
    if (r) {
      // These answer with the procedure's own value; every other message
      // with what the procedure left in DWLP_MSGRESULT.
      if ((msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC) || msg == WM_INITDIALOG ||
          msg == WM_QUERYDRAGICON || msg == 0x0039 /* WM_COMPAREITEM */ || msg == 0x002E /* WM_VKEYTOITEM */ ||
          msg == 0x002F /* WM_CHARTOITEM */)
        return r;
      Globals& g = G();
      std::lock_guard<std::mutex> l(g.lock);
      // Looked up afresh, because the procedure may have destroyed the dialog.
      DialogInfo* info = InfoLocked(dlg);
      return info ? info->msg_result : 0;
    }
  }
  switch (msg) {
    case WM_INITDIALOG: return 0;
    case WM_ERASEBKGND: {
      auto dc = reinterpret_cast<HDC>(wparam);
      // Sent as a message to the dialog itself, so its procedure can choose the background; a null
      // brush falls back to the face colour.
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(dlg, WM_CTLCOLORDLG, wparam, reinterpret_cast<LPARAM>(dlg)));
      RECT rc;
      GetClientRect(dlg, &rc);
      FillRect(dc, &rc, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
      return 1;
    }
    case WM_CLOSE:
      // Closing just reports IDCANCEL; whether the dialog ends is up to its procedure.
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
      return 0;
    case WM_SETFONT: {
      Globals& g = G();
      std::lock_guard<std::mutex> l(g.lock);
      if (DialogInfo* info = InfoLocked(dlg)) info->font = reinterpret_cast<HFONT>(wparam);
      return 0;
    }
    case WM_GETFONT: {
      Globals& g = G();
      std::lock_guard<std::mutex> l(g.lock);
      DialogInfo* info = InfoLocked(dlg);
      return info ? reinterpret_cast<LRESULT>(info->font) : 0;
    }
    case DM_GETDEFID: {
      int id = 0;
      {
        Globals& g = G();
        std::lock_guard<std::mutex> l(g.lock);
        if (DialogInfo* info = InfoLocked(dlg)) id = info->def_id;
      }
      // An id set through DM_SETDEFID wins. Without one, the first child button with the default
      // style supplies it, and 0 means there is none.
      if (!id)
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
          if ((StyleOf(c) & BS_TYPEMASK) == BS_DEFPUSHBUTTON && WndClassIs(c, u"Button")) {
            id = GetDlgCtrlID(c);
            break;
          }
      return id ? MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      // The old default has to be read before the new id is stored, or its button could no longer
      // be found and reset.
      int old = LOWORD(static_cast<uintptr_t>(DefDlgProcW(dlg, DM_GETDEFID, 0, 0)));
      {
        Globals& g = G();
        std::lock_guard<std::mutex> l(g.lock);
        if (DialogInfo* info = InfoLocked(dlg)) info->def_id = static_cast<int>(wparam);
      }
      // The exact style is tested before a switch, so buttons of other types, such as check boxes,
      // keep their look.
      if (HWND b = old ? GetDlgItem(dlg, old) : nullptr)
        if ((StyleOf(b) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) SendMessageW(b, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      if (HWND b = GetDlgItem(dlg, static_cast<int>(wparam)))
        if ((StyleOf(b) & BS_TYPEMASK) == BS_PUSHBUTTON) SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // With a nonzero lparam, wparam is the window to focus; otherwise it is a direction, where
      // nonzero means backwards.
      HWND target = lparam ? reinterpret_cast<HWND>(wparam) : GetNextDlgTabItem(dlg, GetFocus(), wparam != 0);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_NCDESTROY: {
      HFONT font = nullptr;
      {
        Globals& g = G();
        std::lock_guard<std::mutex> l(g.lock);
        DialogInfo* info = InfoLocked(dlg);
        // Ownership is cleared under the lock, so the font is handed over for deletion once.
        if (info && info->owns_font) font = info->font, info->owns_font = false;
      }
      if (font) DeleteObject(font);
      return DefWindowProcW(dlg, msg, wparam, lparam);
    }
    default: return DefWindowProcW(dlg, msg, wparam, lparam);
  }
}

// TRUE means that the message has been dealt with, including any dispatch, so the caller must not
// dispatch it again.
BOOL IsDialogMessageW(HWND dlg, MSG* msg) {
  if (!dlg || !msg || !msg->hwnd || (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
    // The focused control states which keys it wants for itself, and those are left out of the
    // dialog's keyboard handling.
    LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    bool all = code & DLGC_WANTALLKEYS;
    int key = static_cast<int>(msg->wParam);
    if (msg->message == WM_CHAR && !all && (key == u'\t' || key == u'\r' || key == 0x1B)) return TRUE;
    if (msg->message == WM_KEYDOWN && !all) {
      if (key == VK_TAB && !(code & DLGC_WANTTAB)) {
        HWND next = GetNextDlgTabItem(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0);
        if (next) {
          SetFocus(next);
          if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(next, EM_SETSEL, 0, -1);
        }
        return TRUE;
      }
      if (key == VK_RETURN) {
        // A focused push button is pressed by Return itself; from other controls the key goes to
        // the default button.
        int id = (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) ? GetDlgCtrlID(msg->hwnd) : DefaultId(dlg);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
        return TRUE;
      }
      if (key == VK_ESCAPE) {
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
        return TRUE;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

BOOL MapDialogRect(HWND dlg, RECT* rect) {
  if (!rect) return FALSE;
  int bx, by;
  {
    Globals& g = G();
    std::lock_guard<std::mutex> l(g.lock);
    DialogInfo* info = InfoLocked(dlg);
    if (!info) return FALSE;
    bx = info->base_x, by = info->base_y;
  }
  // Uses the dialog's own base units: with 6 by 13, a left of 4 becomes 6 and a top of 8 becomes
  // 13.
  rect->left = MulDiv(rect->left, bx, 4), rect->right = MulDiv(rect->right, bx, 4);
  rect->top = MulDiv(rect->top, by, 8), rect->bottom = MulDiv(rect->bottom, by, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  SIZE s = BaseUnits(nullptr);
  // Width goes in the low word and height in the high word, so 8 by 16 packs as 0x00100008.
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy)));
}

HWND GetDlgItem(HWND dlg, int id) {
  Globals& g = G();
  std::lock_guard<std::mutex> l(g.lock);
  Window* w = FindLocked(V(dlg));
  if (!w) return nullptr;
  // Looks at direct children in list order, so the first match wins when ids repeat.
  for (uint32_t c : w->children)
    if (Window* cw = FindLocked(c); cw && static_cast<int>(cw->id) == id) return H(c);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtrW(hwnd, GWLP_ID)); }

LRESULT SendDlgItemMessageW(HWND dlg, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SendMessageW(c, msg, wparam, lparam) : 0;
}

BOOL SetDlgItemTextW(HWND dlg, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dlg, id);
  return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dlg, int id, LPWSTR buffer, int max_chars) {
  // Emptied first, so a missing control leaves a valid empty string.
  if (buffer && max_chars > 0) buffer[0] = 0;
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(GetWindowTextW(c, buffer, max_chars)) : 0;
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
  std::u16string s;
  // The same bits can read two ways: 0xFFFFFFFF is written as -1 when signed and as 4294967295
  // when not.
  long long v = is_signed ? static_cast<long long>(static_cast<int32_t>(value)) : static_cast<long long>(value);
  for (char ch : std::to_string(v)) s += static_cast<char16_t>(ch);
  return SetDlgItemTextW(dlg, id, s.c_str());
}

UINT GetDlgItemInt(HWND dlg, int id, BOOL* translated, BOOL is_signed) {
  // Starts as FALSE so that the early exits report failure, which lets the caller tell a real 0
  // from an error.
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dlg, id);
  if (!c) return 0;
  std::u16string t = GetWindowText(c);
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool neg = false;
  if (is_signed && i < t.size() && t[i] == u'-') neg = true, ++i;
  if (i >= t.size() || t[i] < u'0' || t[i] > u'9') return 0;
  uint64_t v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    // Testing after each digit keeps v far from the 64-bit limit. The signed bound lets 0x80000000
    // through for the smallest negative number, and the later check refuses it without a minus
    // sign.
    if (v > (is_signed ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (i < t.size() && t[i] == u' ') ++i;
  // Trailing blanks are accepted but other leftovers are not: "12 " gives 12 and "12a" fails.
  if (i != t.size()) return 0;
  if (is_signed && !neg && v > 0x7FFFFFFF) return 0;
  if (translated) *translated = TRUE;
  return neg ? static_cast<UINT>(-static_cast<int64_t>(v)) : static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  HWND c = GetDlgItem(dlg, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  HWND c = GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  // Ids without a control are skipped, and a `check` outside the range leaves the whole group
  // unchecked.
  for (int id = first; id <= last; ++id)
    if (HWND c = GetDlgItem(dlg, id)) SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

// Walks the children in a circle from `ctl` and returns the next one that is a visible, enabled
// tab stop, or null when there is none besides `ctl`.
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> all;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) all.push_back(c);
  if (all.empty()) return nullptr;
  auto usable = [](HWND c) {
    DWORD style = StyleOf(c);
    return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
  };
  int n = static_cast<int>(all.size());
  int at = static_cast<int>(std::find(all.begin(), all.end(), ctl) - all.begin());
  // An unknown or null control starts where the first step lands on an end: with four children,
  // forwards begins at index 0 and backwards at 3.
  if (at >= n) at = previous ? 0 : n - 1;
  auto is_radio = [](HWND c) {
    const DWORD type = StyleOf(c) & BS_TYPEMASK;
    return (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) && WndClassIs(c, u"Button");
  };
  // Tabbing into a group of radio buttons lands on its checked button, so
  // the focus never chooses another one.
  auto checked_of_group = [&](int i) {
    // The group runs from the nearest WS_GROUP control at or before i up to just before the next
    // one.
    int first = i, last = i;
    while (first > 0 && !(StyleOf(all[size_t(first)]) & WS_GROUP)) --first;
    while (last + 1 < n && !(StyleOf(all[size_t(last + 1)]) & WS_GROUP)) ++last;
    for (int j = first; j <= last; ++j) {
      HWND c = all[size_t(j)];
      if (is_radio(c) && (StyleOf(c) & WS_VISIBLE) && !(StyleOf(c) & WS_DISABLED) &&
          SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED)
        return c;
    }
    return all[size_t(i)];
  };
  for (int k = 1; k <= n; ++k) {
    // The second modulo repairs negative remainders: with n 4, one step back from 0 gives -1, then
    // 3.
    int i = ((at + (previous ? -k : k)) % n + n) % n;
    if (!usable(all[size_t(i)])) continue;
    HWND target = is_radio(all[size_t(i)]) && SendMessageW(all[size_t(i)], BM_GETCHECK, 0, 0) != BST_CHECKED
                      ? checked_of_group(i)
                      : all[size_t(i)];
    // From a checked radio button, the unchecked members of its group resolve back to `ctl` and
    // are passed over, so Tab leaves the group.
    if (target != ctl) return target;
  }
  return nullptr;
}

}  // namespace ui
