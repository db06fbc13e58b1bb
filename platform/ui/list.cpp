// The "ListBox" and "ComboBox" classes. A combo box here is always a
// selection field over a list; its list drops down only as a state, since
// nothing is on screen to click.
#include <algorithm>
#include <vector>

#include "platform/ui/controls_internal.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace ui::detail {

namespace {

struct Item {
  std::u16string text;
  LPARAM data = 0;
};

// The entries and selection shared by both classes. The selection is -1 or a valid index, and
// Insert and Delete move it so that it stays on the same entry.
struct Items {
  std::vector<Item> items;
  int sel = -1;

  // Returns the index where the text landed. With sorting it goes after entries whose folded text
  // is equal: adding "b" to "a", "b", "c" passes two entries and lands at 2. The scan stops at the
  // first greater entry, so it relies on the earlier ones being in order.
  int Add(const std::u16string& text, bool sorted) {
    size_t at = items.size();
    if (sorted) {
      std::u16string key = win::Fold(text);
      at = 0;
      while (at < items.size() && win::Fold(items[at].text) <= key) ++at;
    }
    return Insert(static_cast<int>(at), text);
  }
  int Insert(int at, const std::u16string& text) {
    // A negative index appends; an index equal to the size does too, and a greater one fails with
    // -1.
    if (at < 0) at = static_cast<int>(items.size());
    if (at > static_cast<int>(items.size())) return -1;
    items.insert(items.begin() + at, Item{text, 0});
    // An entry put at or before the selected one pushes it down: selection 2 with an insert at 2
    // becomes 3. With no selection, -1 is below any index and stays.
    if (sel >= at) ++sel;
    return at;
  }
  LRESULT Delete(int at) {
    if (at < 0 || at >= static_cast<int>(items.size())) return -1;
    items.erase(items.begin() + at);
    // Deleting the selected entry leaves no selection. Deleting an earlier one shifts it:
    // selection 3 becomes 2 after entry 1 goes.
    if (sel == at) sel = -1;
    else if (sel > at) --sel;
    // Success gives the number of entries left, so 0 means the list is now empty, not that the
    // call failed.
    return static_cast<LRESULT>(items.size());
  }
  // Prefix (exact = false) or whole-text search without case, starting
  // after `start` and wrapping around.
  int Find(int start, const std::u16string& text, bool exact) const {
    int n = static_cast<int>(items.size());
    if (n == 0) return -1;
    // A start outside the list counts as -1, which makes the search begin at the first entry.
    if (start < -1 || start >= n) start = -1;
    // The start entry itself is tested last. With 4 entries and start 2 the order is 3, 0, 1, 2;
    // with start -1 it is 0, 1, 2, 3.
    for (int k = 1; k <= n; ++k) {
      int i = (start + k) % n;
      const std::u16string& t = items[i].text;
      // The length test comes first so that an entry shorter than the prefix cannot match. An
      // empty prefix matches the first entry tried.
      if (exact ? win::EqualsNoCase(t, text)
                : t.size() >= text.size() && win::EqualsNoCase(std::u16string_view(t).substr(0, text.size()), text))
        return i;
    }
    return -1;
  }
  LRESULT GetText(int at, LPWSTR buf) const {
    if (at < 0 || at >= static_cast<int>(items.size())) return -1;
    // With a null buffer only the length is returned. Otherwise the caller must provide room for
    // the text and its ending zero, as no size is passed in.
    if (buf) {
      std::copy(items[at].text.begin(), items[at].text.end(), buf);
      buf[items[at].text.size()] = 0;
    }
    return static_cast<LRESULT>(items[at].text.size());
  }
};

struct ListState {
  Items list;
  // Index of the first entry shown; entry i is painted at (i - top) times the row height.
  int top = 0;
  HFONT font = nullptr;
  bool focused = false;
  bool scrolls = false;   // made with WS_VSCROLL: the bar shows while entries overflow
  std::vector<int> tabs;  // dialog units; empty: every 32
};

// The window text has to mirror the selected entry, so the selection is changed through
// SetComboSel. The dropped flag is only reported and notified, and painting does not look at it.
struct ComboState {
  Items list;
  HFONT font = nullptr;
  bool focused = false, dropped = false;
};

// Measures in a temporary memory DC, so it also works outside painting, for instance while a font
// is being set.
int ItemHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, FontOr(font));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  DeleteDC(dc);
  return tm.tmHeight;
}

// Text with tabs at the list's tab stops (dialog units of the font).
void DrawTabbed(HDC dc, int x, int y, const std::u16string& text, const std::vector<int>& stops, int base_x) {
  // Pixel position of stop k, or -1 past the last one. No stops means every 32 units, one stop
  // repeats at its multiples, and several are used as listed. A unit is a quarter of base_x: with
  // x = 2 and base_x = 8, the first default stop is 2 + 32 * 8 / 4 = 66.
  auto stop_px = [&](size_t k) -> int {
    int dlu = stops.empty() ? 32 * int(k + 1) : stops.size() == 1 ? stops[0] * int(k + 1)
                                              : k < stops.size() ? stops[k] : -1;
    return dlu < 0 ? -1 : x + dlu * base_x / 4;
  };
  size_t start = 0;
  int pos = x;
  // The loop runs one step past the last character so that the piece after the final tab, or a
  // text without tabs, is drawn too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != u'\t') continue;
    TextOutW(dc, pos, y, text.c_str() + start, static_cast<int>(i - start));
    SIZE s{};
    GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(i - start), &s);
    int end = pos + s.cx, next = -1;
    // Takes the first stop strictly to the right of the drawn piece. Default and single stops
    // never run out, so the bound of 256 is what ends the search when none of them lies far enough
    // right, as with a single stop of 0.
    for (size_t k = 0; k < 256; ++k) {
      int p = stop_px(k);
      if (p < 0) break;
      if (p > end) {
        next = p;
        break;
      }
    }
    // Without a usable stop, a tab advances by one base_x after the text.
    pos = next >= 0 ? next : end + base_x;
    start = i + 1;
  }
}

void PaintList(HWND hwnd, ListState& st, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool enabled = IsWindowEnabled(hwnd);
  HGDIOBJ old_font = SelectObject(dc, FontOr(st.font));
  HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLORLISTBOX);
  if (brush) FillRect(dc, &rc, brush);
  // Read after ControlColor, so that a text colour set in the DC during that step is used for the
  // unselected rows. A disabled list overrides it with grey.
  COLORREF text = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  int h = ItemHeight(st.font), base_x = BaseUnits(st.font).cx;
  bool tabs = StyleOf(hwnd) & LBS_USETABSTOPS;
  SetBkMode(dc, TRANSPARENT);
  int y = 0;
  // Painting stops at the first row that would start below the client area; a last row that only
  // partly fits is still drawn.
  for (int i = st.top; i < static_cast<int>(st.list.items.size()) && y < rc.bottom; ++i, y += h) {
    RECT ir{0, y, rc.right, y + h};
    bool sel = i == st.list.sel;
    if (sel) FillRect(dc, &ir, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, sel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    const std::u16string& t = st.list.items[i].text;
    if (tabs)
      DrawTabbed(dc, 2, y, t, st.tabs, base_x);
    else
      TextOutW(dc, 2, y, t.c_str(), static_cast<int>(t.size()));
    if (sel && st.focused) DrawFocusRect(dc, &ir);
  }
  SelectObject(dc, old_font);
}

void PaintCombo(HWND hwnd, ComboState& st, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool enabled = IsWindowEnabled(hwnd);
  HGDIOBJ old_font = SelectObject(dc, FontOr(st.font));
  RECT field = rc;
  // BF_ADJUST shrinks the rectangle to the inside of the edge, and the button and text are laid
  // out from what remains.
  DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  HBRUSH brush = ControlColor(hwnd, dc, WM_CTLCOLOREDIT);
  if (brush) FillRect(dc, &field, brush);
  int bw = GetSystemMetrics(SM_CXVSCROLL);
  RECT button{field.right - bw, field.top, field.right, field.bottom};
  FillRect(dc, &button, GetSysColorBrush(COLOR_3DFACE));
  {
    RECT e = button;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT | BF_ADJUST);
    HBRUSH ab = CreateSolidBrush(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    // Draws the arrow as four rows, each one pixel high and centred on cx: 7, 5, 3 and 1 pixels
    // wide. For i = 0 the row spans cx - 3 to cx + 4, for i = 3 it spans cx to cx + 1.
    for (int i = 0; i < 4; ++i) {
      RECT line{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i};
      FillRect(dc, &line, ab);
    }
    DeleteObject(ab);
  }
  RECT tr{field.left + 1, field.top + 1, button.left - 1, field.bottom - 1};
  std::u16string t = st.list.sel >= 0 ? st.list.items[size_t(st.list.sel)].text : std::u16string();
  SetBkMode(dc, TRANSPARENT);
  // The highlight stands for the focus here, since the field shows the selection whether or not it
  // has the focus.
  if (st.focused && enabled) {
    FillRect(dc, &tr, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else if (!enabled) {
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  }
  RECT text_rect = tr;
  text_rect.left += 2;
  // DT_NOPREFIX keeps an ampersand in an entry as a plain character.
  DrawTextW(dc, t.c_str(), -1, &text_rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (st.focused) DrawFocusRect(dc, &tr);
  SelectObject(dc, old_font);
}

// Shows the list's scroll bar while its entries do not fit, as the
// platform's list boxes do.
void UpdateScroll(HWND hwnd, ListState& st) {
  // A list made without WS_VSCROLL never gets a bar, however many entries it holds.
  if (!st.scrolls) return;
  DWORD style = StyleOf(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Both floors of 1 matter: the first prevents a division by zero, the second keeps a very low
  // window from counting as showing no rows.
  int h = std::max(1, ItemHeight(st.font)), visible = std::max(1, static_cast<int>(rc.bottom) / h);
  int count = static_cast<int>(st.list.items.size());
  bool need = count > visible || (style & LBS_DISABLENOSCROLL);
  // The style is touched only when the need changes, which avoids a full repaint on each added
  // entry from this step.
  if (need != static_cast<bool>(style & WS_VSCROLL)) {
    SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(need ? style | WS_VSCROLL : style & ~WS_VSCROLL));
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  // The range ends at the top index that puts the last entry on the bottom row. With a client
  // height of 100 and rows of 16, 6 rows fit, so 10 entries give the range 0 to 4.
  SetScrollRange(hwnd, SB_VERT, 0, std::max(0, count - visible), FALSE);
  SetScrollPos(hwnd, SB_VERT, st.top, TRUE);
}

// Expects -1 or a valid index; the callers check. It sends no notification, so LB_SETCURSEL stays
// silent while the mouse and key handlers notify the parent themselves.
void SetListSel(HWND hwnd, ListState& st, int sel) {
  if (sel == st.list.sel) return;
  st.list.sel = sel;
  RECT rc;
  GetClientRect(hwnd, &rc);
  int h = std::max(1, ItemHeight(st.font)), visible = std::max(1, static_cast<int>(rc.bottom) / h);
  // Scrolls just far enough to show the selection. With 6 visible rows and top 0, selecting 8 sets
  // top to 3, so rows 3 to 8 show. A selection of -1 leaves the position alone.
  if (sel >= 0 && sel < st.top) st.top = sel;
  if (sel >= st.top + visible) st.top = sel - visible + 1;
  UpdateScroll(hwnd, st);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Does not return early on an unchanged index, because callers also use it to refresh the field
// after entries have moved. The text is set with SetTextRaw since ComboBoxProc refuses WM_SETTEXT.
void SetComboSel(HWND hwnd, ComboState& st, int sel) {
  st.list.sel = sel;
  SetTextRaw(hwnd, sel >= 0 ? st.list.items[size_t(sel)].text : std::u16string());
  InvalidateRect(hwnd, nullptr, TRUE);
}

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto st = ControlState<ListState>(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wparam, lparam);
  DWORD style = StyleOf(hwnd);
  Items& l = st->list;
  // Taken before the message is handled, so it is out of date once a case adds or removes entries;
  // UpdateScroll counts again for itself.
  int count = static_cast<int>(l.items.size());
  auto text_arg = [&] { return std::u16string(lparam ? reinterpret_cast<LPCWSTR>(lparam) : u""); };
  // Going through a signed type brings an index passed as -1 back as -1, which Insert takes as
  // append and Find as start at the beginning.
  auto index = [&] { return static_cast<int>(static_cast<intptr_t>(wparam)); };
  switch (msg) {
    case WM_NCCREATE:
      // Must be saved at creation: UpdateScroll later switches WS_VSCROLL on and off, after which
      // the style no longer tells whether the list was made with a bar.
      st->scrolls = style & WS_VSCROLL;
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_CREATE: UpdateScroll(hwnd, *st); return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wparam);
      UpdateScroll(hwnd, *st);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case LB_ADDSTRING: {
      int at = l.Add(text_arg(), style & LBS_SORT);
      UpdateScroll(hwnd, *st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case LB_INSERTSTRING: {
      int at = l.Insert(index(), text_arg());
      UpdateScroll(hwnd, *st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return at < 0 ? LB_ERR : at;
    }
    case LB_DELETESTRING: {
      LRESULT r = l.Delete(index());
      UpdateScroll(hwnd, *st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    case LB_RESETCONTENT:
      l.items.clear(), l.sel = -1, st->top = 0;
      UpdateScroll(hwnd, *st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT: return count;
    case LB_SETCURSEL: {
      int i = index();
      // Any index outside the list, -1 included, clears the selection and yields LB_ERR.
      SetListSel(hwnd, *st, i >= 0 && i < count ? i : -1);
      return i >= 0 && i < count ? i : LB_ERR;
    }
    case LB_GETCURSEL: return l.sel;
    case LB_GETTEXT: return l.GetText(index(), reinterpret_cast<LPWSTR>(lparam));
    case LB_GETTEXTLEN: return l.GetText(index(), nullptr);
    case LB_FINDSTRING: return l.Find(index(), text_arg(), false);
    case LB_FINDSTRINGEXACT: return l.Find(index(), text_arg(), true);
    case LB_SELECTSTRING: {
      // A prefix search that wraps around. When nothing matches, the old selection stays and -1 is
      // returned.
      int i = l.Find(index(), text_arg(), false);
      if (i >= 0) SetListSel(hwnd, *st, i);
      return i;
    }
    case LB_GETITEMDATA: return index() >= 0 && index() < count ? l.items[size_t(index())].data : LB_ERR;
    case LB_SETITEMDATA:
      if (index() < 0 || index() >= count) return LB_ERR;
      l.items[size_t(index())].data = lparam;
      return TRUE;
    case LB_SETTABSTOPS: {
      st->tabs.clear();
      auto* stops = reinterpret_cast<const int*>(lparam);
      // A null pointer or a zero count leaves the stops empty, which brings back the default
      // spacing.
      for (WPARAM i = 0; stops && i < wparam && i < 256; ++i) st->tabs.push_back(stops[i]);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LB_GETTOPINDEX: return st->top;
    case LB_SETTOPINDEX:
      if (index() < 0 || (index() >= count && count)) return LB_ERR;
      st->top = index();
      UpdateScroll(hwnd, *st);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT: return ItemHeight(st->font);
    case LB_GETITEMRECT: {
      // The rectangle may lie outside the client area. With top 3 and rows of 16, entry 1 spans
      // -32 to -16.
      auto* r = reinterpret_cast<RECT*>(lparam);
      if (!r || index() < 0 || index() >= count) return LB_ERR;
      RECT rc;
      GetClientRect(hwnd, &rc);
      int h = ItemHeight(st->font);
      *r = RECT{0, (index() - st->top) * h, rc.right, (index() - st->top + 1) * h};
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      if (style & LBS_NOSEL) return 0;
      // With top 3 and rows of 16, a click at y = 40 hits entry 3 + 2 = 5. A click below the last
      // entry changes nothing.
      int i = st->top + GET_Y_LPARAM(lparam) / std::max(1, ItemHeight(st->font));
      if (i < 0 || i >= count) return 0;
      // Has to be worked out before SetListSel overwrites the selection.
      bool changed = i != l.sel;
      SetListSel(hwnd, *st, i);
      if ((style & LBS_NOTIFY) && changed) NotifyParent(hwnd, LBN_SELCHANGE);
      if ((style & LBS_NOTIFY) && msg == WM_LBUTTONDBLCLK) NotifyParent(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      // With nothing selected this is -1, and both the up and down keys then choose entry 0.
      int i = l.sel;
      switch (wparam) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(count - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = count - 1; break;
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
      }
      // The count test is needed for an empty list, where the up and home keys yield 0 although
      // there is no entry 0.
      if (count && i != l.sel) {
        SetListSel(hwnd, *st, i);
        if (style & LBS_NOTIFY) NotifyParent(hwnd, LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      st->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (style & LBS_NOTIFY) NotifyParent(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (style & LBS_NOTIFY) NotifyParent(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // Reports the background as erased, because PaintList fills the client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintList(hwnd, *st, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto st = ControlState<ComboState>(hwnd);
  if (!st) return DefWindowProcW(hwnd, msg, wparam, lparam);
  DWORD style = StyleOf(hwnd);
  Items& l = st->list;
  int count = static_cast<int>(l.items.size());
  auto text_arg = [&] { return std::u16string(lparam ? reinterpret_cast<LPCWSTR>(lparam) : u""); };
  auto index = [&] { return static_cast<int>(static_cast<intptr_t>(wparam)); };
  auto fit_height = [&] {
    // The window is the selection field; the height a template gives is
    // that of the dropped list.
    RECT wr;
    // Keeps the width and sets the height to one row plus 8 pixels, so a row of 16 gives a field
    // 24 high.
    GetWindowRect(hwnd, &wr);
    SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, ItemHeight(st->font) + 8,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  switch (msg) {
    case WM_NCCREATE:
      // The scroll bars a template gives belong to the dropped list.
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_CREATE: fit_height(); return 0;
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wparam);
      // The field height follows the font, so it is fitted again.
      fit_height();
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case CB_ADDSTRING: {
      int at = l.Add(text_arg(), style & CBS_SORT);
      // The insertion may have shifted the selection; setting it again keeps the window text and
      // the field in step.
      if (l.sel >= 0) SetComboSel(hwnd, *st, l.sel);
      return at;
    }
    case CB_INSERTSTRING: {
      int at = l.Insert(index(), text_arg());
      if (l.sel >= 0) SetComboSel(hwnd, *st, l.sel);
      return at < 0 ? CB_ERR : at;
    }
    case CB_DELETESTRING: {
      LRESULT r = l.Delete(index());
      // Called even when the selection is gone, since a deleted selected entry must also vanish
      // from the field.
      SetComboSel(hwnd, *st, l.sel);
      return r;
    }
    case CB_RESETCONTENT:
      l.items.clear();
      SetComboSel(hwnd, *st, -1);
      return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_SETCURSEL: {
      int i = index();
      SetComboSel(hwnd, *st, i >= 0 && i < count ? i : -1);
      return i >= 0 && i < count ? i : CB_ERR;
    }
    case CB_GETCURSEL: return l.sel;
    case CB_GETLBTEXT: return l.GetText(index(), reinterpret_cast<LPWSTR>(lparam));
    case CB_GETLBTEXTLEN: return l.GetText(index(), nullptr);
    case CB_FINDSTRING: return l.Find(index(), text_arg(), false);
    case CB_FINDSTRINGEXACT: return l.Find(index(), text_arg(), true);
    case CB_SELECTSTRING: {
      int i = l.Find(index(), text_arg(), false);
      if (i >= 0) SetComboSel(hwnd, *st, i);
      return i;
    }
    case CB_GETITEMDATA: return index() >= 0 && index() < count ? l.items[size_t(index())].data : CB_ERR;
    case CB_SETITEMDATA:
      if (index() < 0 || index() >= count) return CB_ERR;
      l.items[size_t(index())].data = lparam;
      return CB_OKAY;
    case CB_GETITEMHEIGHT: return ItemHeight(st->font);
    case CB_SHOWDROPDOWN:
      // The parent is notified only on a real change, so showing a list that is already dropped
      // sends nothing.
      if (st->dropped != (wparam != 0)) {
        st->dropped = wparam != 0;
        NotifyParent(hwnd, st->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return st->dropped ? TRUE : FALSE;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // Goes through the message so that the flag and its notification are handled in one place.
      SendMessageW(hwnd, CB_SHOWDROPDOWN, !st->dropped, 0);
      return 0;
    case WM_KEYDOWN: {
      int i = l.sel;
      if (wparam == VK_UP) i = std::max(0, i - 1);
      else if (wparam == VK_DOWN) i = std::min(count - 1, i + 1);
      else return DefWindowProcW(hwnd, msg, wparam, lparam);
      // As in the list box, the count test keeps the up key from selecting entry 0 of an empty
      // list.
      if (count && i != l.sel) {
        SetComboSel(hwnd, *st, i);
        NotifyParent(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_SETFOCUS:
      st->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      // Closes the list first, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
      if (st->dropped) SendMessageW(hwnd, CB_SHOWDROPDOWN, FALSE, 0);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_SETTEXT: return CB_ERR;  // a drop-down list shows its selection only
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      PaintCombo(hwnd, *st, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace ui::detail
