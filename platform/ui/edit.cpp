// The "Edit" class: a line (or lines) of text the user types into.
#include <algorithm>
#include <vector>

#include "platform/ui/controls_internal.h"
#include "platform/ui/window.h"

namespace ui::detail {

namespace {

// The selection is a half-open range of UTF-16 units with sel_start not above sel_end; when they
// are equal it is the caret. The text itself lives with the window, so the range is clamped to its
// length before it is used to cut text.
struct EditState {
  HFONT font = nullptr;
  size_t sel_start = 0, sel_end = 0;
  size_t limit = 30000;
  bool modified = false, focused = false;
};

// Splits at line feeds and drops a carriage return before them. The result has at least one entry,
// even for empty text, which EM_LINELENGTH relies on. "a\r\n" gives "a" and an empty line.
std::vector<std::u16string> Lines(const std::u16string& t) {
  std::vector<std::u16string> out;
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i)
    if (i == t.size() || t[i] == u'\n') {
      std::u16string l = t.substr(start, i - start);
      if (!l.empty() && l.back() == u'\r') l.pop_back();
      out.push_back(l);
      start = i + 1;
    }
  return out;
}

// Call after the text has been stored, so that a parent that reads it during the notifications
// gets the new text.
void Changed(HWND hwnd, EditState& st) {
  st.modified = true;
  InvalidateRect(hwnd, nullptr, TRUE);
  NotifyParent(hwnd, EN_UPDATE);
  NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection; false when the text would grow past the limit.
bool Replace(HWND hwnd, EditState& st, std::u16string_view with) {
  std::u16string t = TextOf(hwnd);
  size_t a = std::min(st.sel_start, t.size()), b = std::min(st.sel_end, t.size());
  // Counts the text that stays plus the new text. With 10 characters, 2 to 5 selected, 4 coming in
  // and a limit of 10, the total is 11: the parent gets EN_MAXTEXT and nothing changes.
  if (t.size() - (b - a) + with.size() > st.limit) {
    NotifyParent(hwnd, EN_MAXTEXT);
    return false;
  }
  t.replace(a, b - a, with);
  SetTextRaw(hwnd, t);
  // The caret lands behind the inserted text. Callers follow a true result with Changed, which
  // sends the notifications.
  st.sel_start = st.sel_end = a + with.size();
  return true;
}

void Paint(HWND hwnd, EditState& st, HDC dc) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  DWORD style = StyleOf(hwnd);
  bool enabled = !(style & WS_DISABLED);
  HGDIOBJ old_font = SelectObject(dc, FontOr(st.font));
  // Read-only and disabled fields ask for the static colours, so the parent can tell them from
  // editable ones.
  HBRUSH brush = ControlColor(hwnd, dc, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  if (brush) FillRect(dc, &rc, brush);
  if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  std::u16string t = TextOf(hwnd);
  // The mask replaces the text before any measuring, so the selection rectangle fits the stars
  // shown.
  if (style & ES_PASSWORD) t.assign(t.size(), u'*');
  RECT tr{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom};
  UINT align = (style & 3) == ES_CENTER ? DT_CENTER : (style & 3) == ES_RIGHT ? DT_RIGHT : DT_LEFT;
  SetBkMode(dc, TRANSPARENT);
  if (style & ES_MULTILINE) {
    DrawTextW(dc, t.c_str(), -1, &tr, align | DT_NOPREFIX | DT_EXPANDTABS | ((style & ES_AUTOHSCROLL) ? 0 : DT_WORDBREAK));
  } else {
    size_t a = std::min(st.sel_start, t.size()), b = std::min(st.sel_end, t.size());
    // The highlight is placed by measuring from the left edge, so it is drawn only for
    // left-aligned text, and only with the focus.
    if (st.focused && a < b && align == DT_LEFT) {
      // The selection shows in the highlight colours.
      SIZE pre{}, sel{};
      GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(a), &pre);
      GetTextExtentPoint32W(dc, t.c_str() + a, static_cast<int>(b - a), &sel);
      DrawTextW(dc, t.c_str(), -1, &tr, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
      // With 12 pixels of text before the selection and 20 in it, the bar runs from tr.left + 12
      // to tr.left + 32. The selected part is then drawn again on top of it.
      RECT hr{tr.left + pre.cx, tr.top, tr.left + pre.cx + sel.cx, tr.top + sel.cy};
      FillRect(dc, &hr, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      TextOutW(dc, hr.left, hr.top, t.c_str() + a, static_cast<int>(b - a));
    } else {
      DrawTextW(dc, t.c_str(), -1, &tr, align | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  SelectObject(dc, old_font);
}

// Measures ever longer prefixes until one passes x; the extra 1 is the left margin used in Paint.
// With characters 8 wide, x 10 gives index 1, and a click beyond the text gives its length. The
// text is treated as a single line.
size_t IndexAt(HWND hwnd, EditState& st, int x) {
  std::u16string t = TextOf(hwnd);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, FontOr(st.font));
  size_t i = 0;
  for (; i < t.size(); ++i) {
    SIZE s{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(i + 1), &s);
    if (s.cx + 1 > x) break;
  }
  DeleteDC(dc);
  return i;
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto st = ControlState<EditState>(hwnd);
  // Without state for the window there is nothing to edit, so the default processing answers.
  if (!st) return DefWindowProcW(hwnd, msg, wparam, lparam);
  DWORD style = StyleOf(hwnd);
  switch (msg) {
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wparam);
      if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(st->font);
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
      st->sel_start = st->sel_end = 0;
      Changed(hwnd, *st);
      // Must come after Changed, which sets the flag: text set by the program does not count as a
      // modification.
      st->modified = false;
      return r;
    }
    case WM_CHAR: {
      if (style & ES_READONLY) return 0;
      char16_t c = static_cast<char16_t>(wparam);
      if (c == 8) {
        // Backspace without a selection first selects the character before the caret, then deletes
        // it like any selection. At position 0 nothing is selected and nothing happens.
        if (st->sel_start == st->sel_end && st->sel_start > 0) --st->sel_start;
        if (st->sel_start != st->sel_end && Replace(hwnd, *st, u"")) Changed(hwnd, *st);
        return 0;
      }
      if (c == u'\r') {
        // Enter is stored as a carriage return and line feed, the pair Lines splits on; a
        // single-line field ignores it.
        if ((style & ES_MULTILINE) && Replace(hwnd, *st, u"\r\n")) Changed(hwnd, *st);
        return 0;
      }
      if (c < 32 && c != u'\t') return 0;
      // The digit and case rules act on typed characters only; EM_REPLACESEL and WM_SETTEXT do not
      // pass through them.
      if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return 0;
      if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      if (Replace(hwnd, *st, std::u16string(1, c))) Changed(hwnd, *st);
      return 0;
    }
    case WM_KEYDOWN: {
      size_t n = TextOf(hwnd).size();
      switch (wparam) {
        // Left starts from the front of the selection and Right from its end, and both collapse it
        // to a caret held between 0 and the text length.
        case VK_LEFT: st->sel_end = st->sel_start = st->sel_start > 0 ? st->sel_start - 1 : 0; break;
        case VK_RIGHT: st->sel_start = st->sel_end = std::min(st->sel_end + 1, n); break;
        case VK_HOME: st->sel_start = st->sel_end = 0; break;
        case VK_END: st->sel_start = st->sel_end = n; break;
        case VK_DELETE:
          if (style & ES_READONLY) return 0;
          // The mirror of backspace: without a selection, the character after the caret is
          // selected and removed.
          if (st->sel_start == st->sel_end && st->sel_end < n) ++st->sel_end;
          if (st->sel_start != st->sel_end && Replace(hwnd, *st, u"")) Changed(hwnd, *st);
          return 0;
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_GETSEL: {
      if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(st->sel_start);
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(st->sel_end);
      // The packed answer has 16 bits for each end, so larger positions are held at 0xFFFF; the
      // pointers receive the 32-bit values.
      return MAKELONG(static_cast<WORD>(std::min<size_t>(st->sel_start, 0xFFFF)),
                      static_cast<WORD>(std::min<size_t>(st->sel_end, 0xFFFF)));
    }
    case EM_SETSEL: {
      size_t n = TextOf(hwnd).size();
      // Going through 32 bits keeps -1 negative however it was widened. A start of 0 with an end
      // of -1 therefore selects the whole text.
      auto a = static_cast<intptr_t>(static_cast<int32_t>(wparam)), b = static_cast<intptr_t>(static_cast<int32_t>(lparam));
      if (a < 0) {
        st->sel_start = st->sel_end;  // no selection, the caret stays
      } else {
        if (b < 0 || size_t(b) > n) b = static_cast<intptr_t>(n);
        if (size_t(a) > n) a = static_cast<intptr_t>(n);
        st->sel_start = static_cast<size_t>(std::min(a, b));
        st->sel_end = static_cast<size_t>(std::max(a, b));
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL: {
      auto text = reinterpret_cast<LPCWSTR>(lparam);
      std::u16string with = text ? text : u"";
      std::u16string t = TextOf(hwnd);
      // The room is the limit less the text that stays. With limit 10, 8 characters and 2 of them
      // selected, 6 stay and 4 fit. The inner min keeps the subtraction from wrapping when the
      // text already exceeds the limit.
      size_t room = st->limit - std::min(st->limit, t.size() - (std::min(st->sel_end, t.size()) -
                                                                 std::min(st->sel_start, t.size())));
      if (with.size() > room) with.resize(room);
      if (Replace(hwnd, *st, with)) Changed(hwnd, *st);
      return 0;
    }
    case EM_GETLINE: {
      // The first character of the buffer holds its size.
      auto* buf = reinterpret_cast<char16_t*>(lparam);
      if (!buf) return 0;
      // The size has to be read before the copy overwrites it. No terminator is written, so the
      // caller must go by the returned count.
      size_t max = buf[0];
      auto lines = Lines(TextOf(hwnd));
      size_t line = (style & ES_MULTILINE) ? wparam : 0;
      if (line >= lines.size()) return 0;
      size_t n = std::min(max, lines[line].size());
      std::copy_n(lines[line].data(), n, buf);
      return static_cast<LRESULT>(n);
    }
    case EM_GETLINECOUNT: return static_cast<LRESULT>(Lines(TextOf(hwnd)).size());
    case EM_LINELENGTH: return static_cast<LRESULT>(Lines(TextOf(hwnd))[0].size());
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already longer than a new limit is not cut.
      st->limit = wparam ? wparam : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(st->limit);
    case EM_GETMODIFY: return st->modified ? TRUE : FALSE;
    case EM_SETMODIFY: st->modified = wparam != 0; return 0;
    case EM_SETREADONLY:
      // The window style is the only record of the read-only state; it is read afresh for each
      // message, so the change takes effect with the next one.
      SetWindowLongPtrW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wparam ? style | ES_READONLY : style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case WM_SETFOCUS:
      st->focused = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      st->sel_start = st->sel_end = IndexAt(hwnd, *st, GET_X_LPARAM(lparam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd);
      // A double click selects the entire text, not a word.
      st->sel_start = 0, st->sel_end = TextOf(hwnd).size();
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Claiming all keys lets Enter reach a multi-line field instead of pressing the dialog's
      // default button.
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    // Reports the background as erased, since Paint fills the client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, *st, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default: return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace ui::detail
