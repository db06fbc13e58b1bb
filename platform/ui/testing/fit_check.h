#pragma once
// What does not fit on a dialog or a page as the user sees it, measured
// with the platform's text metrics in each control's own font: texts wider
// or taller than their control (as the control draws them), list entries
// wider than their list's field or without a text, pictures larger than
// their control, controls that cross a group's frame, overlap each other or
// stand outside the window's client area. Shared by the tests of every
// program that shows dialogs.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/win/text.h"

namespace fit_check {

struct Shown {
  ui::HWND hwnd;
  int id;
  std::u16string cls, text;
  uint32_t style;
  ui::RECT rect;  // in the page's client co-ordinates
};

// The visible children of a page, in z-order.
inline std::vector<Shown> ShownControls(ui::HWND page) {
  std::vector<Shown> out;
  for (ui::HWND c = ui::GetWindow(page, ui::GW_CHILD); c; c = ui::GetWindow(c, ui::GW_HWNDNEXT)) {
    if (!ui::IsWindowVisible(c)) continue;
    Shown s{c, int(ui::GetWindowLongW(c, ui::GWL_ID)), {}, ui::GetWindowText(c),
            uint32_t(ui::GetWindowLongW(c, ui::GWL_STYLE)), {}};
    char16_t cls[64] = {};
    ui::GetClassNameW(c, cls, 64);
    s.cls = cls;
    ui::GetWindowRect(c, &s.rect);
    ui::POINT corners[2] = {{s.rect.left, s.rect.top}, {s.rect.right, s.rect.bottom}};
    for (ui::POINT& p : corners) ui::ScreenToClient(page, &p);
    s.rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    out.push_back(std::move(s));
  }
  return out;
}

// The size of a text as the control's font draws it with `format`, in a
// box `width` wide.
inline ui::SIZE TextSize(ui::HWND control, const std::u16string& text, uint32_t format, int width) {
  ui::HDC dc = ui::GetDC(control);
  ui::HGDIOBJ old = ui::SelectObject(dc, reinterpret_cast<ui::HGDIOBJ>(ui::SendMessageW(control, ui::WM_GETFONT, 0, 0)));
  ui::RECT r{0, 0, width, 0};
  ui::DrawTextW(dc, text.c_str(), int(text.size()), &r, format | ui::DT_CALCRECT);
  ui::SelectObject(dc, old);
  ui::ReleaseDC(control, dc);
  return {r.right - r.left, r.bottom - r.top};
}

inline int FontHeight(ui::HWND control) { return TextSize(control, u"Xg", ui::DT_SINGLELINE, 1000).cy; }

inline int Width(const ui::RECT& r) { return r.right - r.left; }
inline int Height(const ui::RECT& r) { return r.bottom - r.top; }

inline std::string Name(const Shown& s) {
  return "control " + std::to_string(s.id) + (s.text.empty() ? "" : " \"" + win::ToUtf8(s.text) + "\"");
}

// Whether `text`, drawn in a static control's way, fits a box of that size.
inline bool StaticTextFits(ui::HWND control, const std::u16string& text, int width, int height) {
  const ui::SIZE size = TextSize(control, text, ui::DT_LEFT | ui::DT_WORDBREAK, width);
  return size.cx <= width && size.cy <= height;
}

inline void CheckText(const Shown& s, std::vector<std::string>* out) {
  const int w = Width(s.rect), h = Height(s.rect);
  auto misfit = [&](const std::string& why) { out->push_back(Name(s) + ": " + why); };
  if (s.cls == u"Static") {
    const uint32_t type = s.style & ui::SS_TYPEMASK;
    if (s.text.empty() || (type != ui::SS_LEFT && type != ui::SS_CENTER && type != ui::SS_RIGHT)) return;
    if (!StaticTextFits(s.hwnd, s.text, w, h)) misfit("the text does not fit its box");
  } else if (s.cls == u"Button") {
    const uint32_t type = s.style & ui::BS_TYPEMASK;
    if (s.text.empty() || type == ui::BS_OWNERDRAW) return;
    const ui::SIZE size = TextSize(s.hwnd, s.text, ui::DT_SINGLELINE, 1000);
    // Group captions start 8 pixels in; boxes and radios take 13 + 4.
    const int room = type == ui::BS_GROUPBOX ? w - 16
                     : type == ui::BS_PUSHBUTTON || type == ui::BS_DEFPUSHBUTTON ? w - 6
                                                                                 : w - 17;
    if (size.cx > room) misfit("the caption is wider than its button");
    if (type != ui::BS_GROUPBOX && size.cy > h) misfit("the caption is taller than its button");
  } else if (s.cls == u"ComboBox") {
    const int room = w - ui::GetSystemMetrics(ui::SM_CXVSCROLL) - 8;
    const int count = int(ui::SendMessageW(s.hwnd, ui::CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      const auto length = ui::SendMessageW(s.hwnd, ui::CB_GETLBTEXTLEN, ui::WPARAM(i), 0);
      std::u16string entry(size_t(std::max<ui::LRESULT>(length, 0)) + 1, u'\0');
      ui::SendMessageW(s.hwnd, ui::CB_GETLBTEXT, ui::WPARAM(i), reinterpret_cast<ui::LPARAM>(entry.data()));
      entry.resize(std::char_traits<char16_t>::length(entry.c_str()));
      if (entry.empty())
        misfit("entry " + std::to_string(i) + " has no text");
      else if (TextSize(s.hwnd, entry, ui::DT_SINGLELINE | ui::DT_NOPREFIX, 1000).cx > room)
        misfit("entry \"" + win::ToUtf8(entry) + "\" is wider than the list");
    }
  }
}

// The frame of a group box is its rectangle's edge, its top edge half a
// text line down, broken where the caption stands.
inline bool CrossesFrame(const Shown& group, const ui::RECT& r) {
  const int line = group.rect.top + FontHeight(group.hwnd) / 2;
  const int caption_end = group.rect.left + 10 + TextSize(group.hwnd, group.text, ui::DT_SINGLELINE, 1000).cx;
  auto hits = [&](ui::RECT edge) {
    ui::RECT x;
    return ui::IntersectRect(&x, &edge, &r) != 0;
  };
  return hits({group.rect.left, line, group.rect.left + 1, group.rect.bottom}) ||
         hits({group.rect.right - 1, line, group.rect.right, group.rect.bottom}) ||
         hits({group.rect.left, group.rect.bottom - 1, group.rect.right, group.rect.bottom}) ||
         hits({group.rect.left, line, group.rect.left + 6, line + 1}) ||
         hits({group.text.empty() ? group.rect.left : caption_end, line, group.rect.right, line + 1});
}

inline bool IsGroup(const Shown& s) {
  return s.cls == u"Button" && (s.style & ui::BS_TYPEMASK) == ui::BS_GROUPBOX;
}

// A static that draws no text (a panel, frame or picture area) and wholly
// holds another control is drawn behind it, as its backdrop.
inline bool IsBackdrop(const Shown& s, const ui::RECT& r) {
  const uint32_t type = s.style & ui::SS_TYPEMASK;
  const bool text = type == ui::SS_LEFT || type == ui::SS_CENTER || type == ui::SS_RIGHT;
  return s.cls == u"Static" && !text && s.text.empty() && r.left >= s.rect.left && r.top >= s.rect.top &&
         r.right <= s.rect.right && r.bottom <= s.rect.bottom;
}

// The field of a drop-down list, without its list.
inline ui::RECT Field(const Shown& s) {
  if (s.cls != u"ComboBox") return s.rect;
  ui::RECT r = s.rect;
  r.bottom = std::min<ui::LONG>(r.bottom, r.top + FontHeight(s.hwnd) + 8);
  return r;
}

// The pictures a visible owner-drawn item shows that are larger than it:
// bitmaps at their size, icons at the screen's icon size.
inline void CheckPictures(ui::HWND page, int ctrl_id, const std::vector<uint16_t>& pictures, ui::HINSTANCE module,
                          std::vector<std::string>* out) {
  ui::HWND item = ui::GetDlgItem(page, ctrl_id);
  ui::RECT r{};
  if (!item || !ui::IsWindowVisible(item) || !ui::GetClientRect(item, &r)) return;
  for (uint16_t id : pictures) {
    ui::SIZE size{ui::GetSystemMetrics(ui::SM_CXICON), ui::GetSystemMetrics(ui::SM_CYICON)};
    if (ui::HBITMAP b = ui::LoadBitmapW(module, ui::MAKEINTRESOURCEW(id))) {
      ui::BITMAP bm{};
      ui::GetObjectW(b, sizeof bm, &bm);
      size = {bm.bmWidth, bm.bmHeight};
      ui::DeleteObject(b);
    }
    if (size.cx > r.right || size.cy > r.bottom)
      out->push_back("control " + std::to_string(ctrl_id) + ": picture " + std::to_string(id) + " (" +
                     std::to_string(size.cx) + " x " + std::to_string(size.cy) + ") is larger than the item (" +
                     std::to_string(r.right) + " x " + std::to_string(r.bottom) + ")");
  }
}

// Every misfit of a page's or a dialog's visible controls.
inline std::vector<std::string> Misfits(ui::HWND page) {
  std::vector<std::string> out;
  const std::vector<Shown> shown = ShownControls(page);
  ui::RECT client{};
  ui::GetClientRect(page, &client);
  for (const Shown& s : shown) {
    CheckText(s, &out);
    const ui::RECT r = Field(s);
    if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom)
      out.push_back(Name(s) + " stands outside the window");
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    if (IsGroup(shown[i])) {
      for (const Shown& s : shown)
        if (!IsGroup(s) && CrossesFrame(shown[i], Field(s)))
          out.push_back(Name(s) + " crosses the frame of " + Name(shown[i]));
      continue;
    }
    for (size_t j = i + 1; j < shown.size(); ++j) {
      ui::RECT x, a = Field(shown[i]), b = Field(shown[j]);
      if (IsGroup(shown[j]) || !ui::IntersectRect(&x, &a, &b)) continue;
      // Boxes that touch in dialog units may share a row of pixels.
      if (Width(x) <= 1 || Height(x) <= 1) continue;
      if (IsBackdrop(shown[i], b) || IsBackdrop(shown[j], a)) continue;
      out.push_back(Name(shown[i]) + " overlaps " + Name(shown[j]));
    }
  }
  return out;
}

}  // namespace fit_check
