/*
 * Builds and runs three modal dialogs that edit the sheet's settings: a custom paper size, a
 * choice of two options kept in HighResFlag, and a grid of tiles kept in OptionBits. Each derived
 * constructor names its template and procedure, then creates the controls and loads the stored
 * values. Run shows the template, and WM_INITDIALOG binds the controls to its windows. The
 * registered terminate message with IDOK makes the derived procedure harvest and save before the
 * base handler ends the dialog. Closing through the system menu ends it without a save.
 */
#include "propui/modal_dialogs.h"

#include <algorithm>
#include <string>

#include "comsvc/cs_module.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "propui/capabilities_dll.h"
#include "propui/draw_helpers.h"
#include "propui/monitor_link.h"
#include "propui/wnd_object_map.h"

namespace {

constexpr uint16_t kCancelItem = 10061, kOkItem = 10060;

}  // namespace

TerminableDlg::TerminableDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
                             MonitorLink* link) {
  SetOwnerWindow(owner);
  SetInstance(instance);
  UseSettings(settings);
  SetCapabilities(caps);
  SetMonitorLink(link);
  ResetColours();
  terminate_ = ui::RegisterWindowMessageW(u"TerminateDlg");
}

TerminableDlg::~TerminableDlg() {
  // The child windows only borrow this font through WM_SETFONT, so it has to outlive them.
  if (font_) ui::DeleteObject(font_);
  DeleteBrushes();
}

int TerminableDlg::IsReady() const { return GetInstance() && GetMonitorLink() && GetCapabilities(); }

// The help button takes template_id_, so the constructors call SetTemplateId before
// CreateControls.
void TerminableDlg::SetupButtons(uint16_t help_item) {
  cancel_.Setup(this, BaseWnd::kAnyPage, kCancelItem, ui::IDCANCEL, 0, 1, 1);
  ok_.Setup(this, BaseWnd::kAnyPage, kOkItem, ui::IDOK, 0, 1, 1);
  help_.Setup(this, BaseWnd::kAnyPage, help_item, 53, 0, 1, 1, template_id_);
}

void TerminableDlg::BindItems(ui::HWND window) {
  // The binding lives on the stack: receivers must copy what they need before Broadcast returns.
  PageBinding binding{0, window, reinterpret_cast<ui::WNDPROC>(proc_)};
  Broadcast(nullptr, kNotifyPageMade, 0, reinterpret_cast<ui::LPARAM>(&binding));
}

// Answers 1 on each path, even without a template; what the user accepted shows in the settings
// alone.
ui::INT_PTR TerminableDlg::Run() {
  MonitorLink* link = GetMonitorLink();
  CSResource res = link ? link->LoadTemplate(template_id_) : nullptr;
  if (!res) return 1;
  const void* tmpl = CSLockResource(res);
  // The call returns only after EndDialog, so the template is freed once the dialog is gone. The
  // object's own address arrives as the lparam of WM_INITDIALOG.
  if (tmpl)
    ui::DialogBoxIndirectParamW(GetInstance(), static_cast<const ui::DLGTEMPLATE*>(tmpl), GetOwnerWindow(), proc_,
                                reinterpret_cast<ui::LPARAM>(this));
  CSFreeResource(res);
  return 1;
}

void TerminableDlg::SetDialogFont(ui::HWND window) {
  auto current = reinterpret_cast<ui::HFONT>(ui::SendMessageW(window, ui::WM_GETFONT, 0, 0));
  ui::LOGFONTW lf{};
  if (!current || !ui::GetObjectW(current, sizeof lf, &lf)) return;
  ui::HDC dc = ui::GetDC(window);
  if (!dc) return;
  ui::ReleaseDC(window, dc);
  // The new font is a copy of the dialog's own at normal weight, handed to each direct child.
  lf.lfWeight = 400;
  if (font_) ui::DeleteObject(font_);
  font_ = ui::CreateFontIndirectW(&lf);
  for (ui::HWND c = ui::GetWindow(window, ui::GW_CHILD); c && ui::IsWindow(c); c = ui::GetWindow(c, ui::GW_HWNDNEXT))
    ui::SendMessageW(c, ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(font_), 0);
}

void TerminableDlg::CentreOverOwner(ui::HWND window) {
  ui::HWND owner = GetOwnerWindow();
  if (!owner) return;
  ui::RECT o{}, d{};
  ui::GetWindowRect(owner, &o);
  ui::GetWindowRect(window, &d);
  // With an owner from 100 to 900 and a dialog 300 wide, x is 100 + (800 - 300) / 2 = 350. A
  // negative result falls back to the owner's edge.
  int x = o.left + ((o.right - o.left) - (d.right - d.left)) / 2;
  int y = o.top + ((o.bottom - o.top) - (d.bottom - d.top)) / 2;
  if (x < 0) x = o.left;
  if (y < 0) y = o.top;
  ui::SetWindowPos(window, nullptr, x, y, 0, 0, ui::SWP_NOZORDER | ui::SWP_NOACTIVATE | ui::SWP_NOSIZE);
}

ui::INT_PTR TerminableDlg::DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  // The number is assigned at run time by RegisterWindowMessageW, so it cannot be a case label
  // below.
  if (msg == terminate_) {
    ui::EndDialog(window, 1);
    return 1;
  }
  switch (msg) {
    case ui::WM_INITDIALOG:
      // GetOSCode answers 310 for OS families other than 2 and 3; those two get the context help
      // button in the caption.
      if (GetOSCode() != 310)
        ui::SetWindowLongPtrW(window, ui::GWL_EXSTYLE,
                              ui::GetWindowLongPtrW(window, ui::GWL_EXSTYLE) | ui::WS_EX_CONTEXTHELP);
      SetDialogFont(window);
      SetDlgHwnd(window);
      CentreOverOwner(window);
      return 1;
    case ui::WM_COMMAND:
      // The high word is the notification code, and 0 is a button click; other codes are taken
      // without action.
      if ((wparam >> 16) == 0) NotifyControls(wparam & 0xFFFF, window, kNotifyClick, 0, 0, 0);
      return 1;
    case ui::WM_SYSCOMMAND:
      // The system uses the low four bits itself, so they are masked off before the comparison.
      // Answering 0 leaves moving and the other commands to the default handling.
      if ((wparam & 0xFFF0) != ui::SC_CLOSE) return 0;
      ui::EndDialog(window, 1);
      return 1;
    case ui::WM_CONTEXTMENU:
    case ui::WM_HELP: return NotifyHelpMessage(window, msg, wparam, lparam);
    case ui::WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const ui::DRAWITEMSTRUCT*>(lparam);
      // Mere focus or selection changes are not passed on, only requests to draw the whole item.
      if (item && (item->itemAction & ui::ODA_DRAWENTIRE))
        NotifyControls(wparam, window, kNotifyDrawItem, 0, lparam, 0);
      return 1;
    }
    case ui::WM_HSCROLL:
    case ui::WM_VSCROLL:
      // A scroll message names its control by window handle instead of by id, so the handle goes
      // in as the key and the last argument is 1.
      NotifyControls(reinterpret_cast<uintptr_t>(WidenItemHandle(reinterpret_cast<ui::HWND>(lparam))), window,
                     msg == ui::WM_VSCROLL ? kNotifyVScroll : kNotifyHScroll, wparam, lparam, 1);
      return 1;
    case ui::WM_CTLCOLORMSGBOX:
    case ui::WM_CTLCOLORBTN:
    case ui::WM_CTLCOLORDLG:
    case ui::WM_CTLCOLORSCROLLBAR:
    case ui::WM_CTLCOLORSTATIC: {
      // For the colour messages the dialog manager takes the returned value itself as the
      // background brush.
      return reinterpret_cast<ui::INT_PTR>(
          PrepareFaceColours(window, reinterpret_cast<ui::HDC>(wparam), *GetColours()));
    }
    default: return 0;
  }
}

// ---- CustomSizeDlg ---------------------------------------------------------------

CustomSizeDlg::CustomSizeDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
                             MonitorLink* link)
    : TerminableDlg(owner, instance, settings, caps, link) {
  SetTemplateId(kTemplate);
  SetDialogProc(&ClassDlgProcOf<CustomSizeDlg>);
  CreateControls();
  LoadControls();
  Load();
}

int CustomSizeDlg::CreateControls() {
  SetupButtons(11008);
  const uint16_t any = BaseWnd::kAnyPage;
  // The range must be known before the width and height fields are set up, since they take its
  // limits.
  if (GetCapabilities()) GetCapabilities()->GetCustomPaperRange(&range_, 300, 300);
  const uint16_t units = GetSettings()->Units;
  frame_.Setup(this, any, 11001, 557, 0, 1, 1, nullptr);
  units_.Setup(this, any, 11000, 554, 0, 1, 1, nullptr);
  inch_.Setup(this, any, 11006, 555, 0, 1, 1, &units_);
  millimetre_.Setup(this, any, 11007, 556, 0, 1, 1, &units_);
  width_label_.Setup(this, any, 11002, 552, 0, 1, 1, nullptr);
  height_label_.Setup(this, any, 11003, 553, 0, 1, 1, nullptr);
  width_.Setup(this, any, 11004, 550, 0, 1, 1, int16_t(range_.minWidth), int16_t(range_.maxWidth), units);
  height_.Setup(this, any, 11005, 551, 0, 1, 1, int16_t(range_.minHeight), int16_t(range_.maxHeight), units);
  return 1;
}

int CustomSizeDlg::LoadControls() {
  inch_.SetInitialValue(1);
  millimetre_.SetInitialValue(0);
  return 1;
}

void CustomSizeDlg::Load() {
  // Units other than 1 select millimetres.
  const bool inches = GetSettings()->Units == 1;
  inch_.SetValue(inches ? 1 : 0);
  millimetre_.SetValue(inches ? 0 : 1);
  units_.Normalise();
  width_.SetMeasure(GetSettings()->PaperWidthCustom);
  height_.SetMeasure(GetSettings()->PaperHeightCustom);
}

// Judges the range's width limits, not the size entered, and the upper limit first: 1000 to 3500
// gives kWideRangeError, 1000 to 2500 kNarrowMinimumError, and 1200 to 3000 kOutOfRangeError.
uint32_t CustomSizeDlg::RangeErrorOf(const PAPERRANGE& range) {
  if (range.maxWidth > 3000) return kWideRangeError;
  if (range.minWidth < 1200) return kNarrowMinimumError;
  return kOutOfRangeError;
}

int CustomSizeDlg::Save() {
  // Both fields get the chosen units before a length is read, because the same text means
  // different lengths: ParseMeasure reads "8.5" as 2550 in inches but 94 in millimetres.
  const uint16_t units = SelectedUnits();
  width_.SetUnits(units);
  height_.SetUnits(units);
  // The lengths saturate, so an absurd size stays out of range.
  const uint16_t w = width_.Length(), h = height_.Length();
  // The limits themselves are accepted. Nothing is written until both sides pass, so a refused
  // size leaves the settings as they were.
  if (w < range_.minWidth || w > range_.maxWidth || h < range_.minHeight || h > range_.maxHeight) {
    if (GetMonitorLink()) GetMonitorLink()->ShowError(RangeError());
    return 0;
  }
  GetSettings()->Units = units;
  GetSettings()->PaperWidthCustom = w;
  GetSettings()->PaperHeightCustom = h;
  return 1;
}

ui::INT_PTR CustomSizeDlg::DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_INITDIALOG) {
    BindItems(window);
  } else if (msg == TerminateMessage() && wparam == ui::IDOK) {
    // The harvest comes first because Save reads the controls. When Save refuses, returning here
    // skips the base handler, which would end the dialog.
    HarvestAll();
    if (!Save()) return 1;  // stays open
  }
  return TerminableDlg::DlgProc(window, msg, wparam, lparam);
}

// ---- ChoiceDlg -------------------------------------------------------------------

ChoiceDlg::ChoiceDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
                     MonitorLink* link)
    : TerminableDlg(owner, instance, settings, caps, link) {
  SetTemplateId(kTemplate);
  SetDialogProc(&ClassDlgProcOf<ChoiceDlg>);
  CreateControls();
  LoadControls();
  Load();
}

int ChoiceDlg::CreateControls() {
  SetupButtons(10062);
  const uint16_t any = BaseWnd::kAnyPage;
  first_caption_.Setup(this, any, 9010, 6053, 3794, 1, 1, 0, &first_link_);
  second_caption_.Setup(this, any, 9011, 6054, 3795, 1, 1, 0, &second_link_);
  group_.Setup(this, any, 9012, 6055, 0, 1, 1, nullptr);
  first_.Setup(this, any, 9013, 6051, 0, 1, 1, &group_, &first_link_);
  second_.Setup(this, any, 9014, 6052, 0, 1, 1, &group_, &second_link_);
  return 1;
}

int ChoiceDlg::LoadControls() {
  first_.SetInitialValue(1);
  second_.SetInitialValue(0);
  return 1;
}

void ChoiceDlg::Load() {
  // Any nonzero flag selects the second option.
  const bool high = GetSettings()->HighResFlag != 0;
  first_.SetValue(high ? 0 : 1);
  second_.SetValue(high ? 1 : 0);
  group_.Normalise();
}

void ChoiceDlg::Save() {
  // The flag is written only when exactly one option is set; with both or neither the stored value
  // stays.
  if (first_.GetValue() == 1 && second_.GetValue() == 0) GetSettings()->HighResFlag = 0;
  if (first_.GetValue() == 0 && second_.GetValue() == 1) GetSettings()->HighResFlag = 1;
}

ui::INT_PTR ChoiceDlg::DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_INITDIALOG) {
    BindItems(window);
    // The base handler runs before the focus is placed, and its result is dropped because this
    // message needs its own answer.
    TerminableDlg::DlgProc(window, msg, wparam, lparam);
    // A radio button is chosen by taking the focus: the first focus goes to
    // the chosen option, not to the first one in the tab order.
    BaseCtrl* chosen = group_.GetCurrent();
    if (!chosen || !chosen->GetHwnd()) return 1;
    ui::SetFocus(chosen->GetHwnd());
    // 0 tells the dialog manager that the focus is already set; 1 would let it move the focus to
    // its default control.
    return 0;
  } else if (msg == TerminateMessage() && wparam == ui::IDOK) {
    HarvestAll();
    Save();
  }
  return TerminableDlg::DlgProc(window, msg, wparam, lparam);
}

// ---- TileGridDlg -----------------------------------------------------------------

TileGridDlg::TileGridDlg(ui::HWND owner, ui::HINSTANCE instance, SHEETSETTINGS* settings, CapabilitiesDll* caps,
                         MonitorLink* link, uint32_t columns, uint32_t rows, uint16_t aspect_width,
                         uint16_t aspect_height)
    : TerminableDlg(owner, instance, settings, caps, link),
      columns_(std::min<uint32_t>(columns, 5)),
      rows_(std::min<uint32_t>(rows, 5)),
      aspect_w_(aspect_width),
      aspect_h_(aspect_height) {
  SetTemplateId(kTemplate);
  SetDialogProc(&ClassDlgProcOf<TileGridDlg>);
  CreateControls();
  LoadControls();
  LoadMask();
}

int TileGridDlg::CreateControls() {
  SetupButtons(10062);
  const uint16_t any = BaseWnd::kAnyPage;
  picture_.Setup(this, any, 9124, 309, 0, 1, 1, 712);
  all_.Setup(this, any, 12026, 4066, 0, 1, 1);
  all_.SetInitialValue(1);
  all_.SetTarget(this);
  none_.Setup(this, any, 12027, 4067, 0, 1, 1);
  none_.SetInitialValue(0);
  none_.SetTarget(this);
  for (int i = 0; i < kTiles; ++i) {
    // Each tile has its own bit. SaveMask adds up the tiles' values, so tiles 0 and 2 have to give
    // 1 + 4 = 5, which LayoutTiles takes apart again by shifting.
    tiles_[i].SetBit(1u << i);
    tiles_[i].Setup(this, any, 12000, int16_t(4000 + i), 0, 1, 1);
  }
  return 1;
}

void TileGridDlg::LoadMask() { mask_ = GetSettings()->OptionBits; }

void TileGridDlg::SaveMask() {
  uint32_t mask = 0;
  for (const GridTile& t : tiles_) mask += uint32_t(t.GetValue());
  GetSettings()->OptionBits = mask;
}

void TileGridDlg::LayoutTiles(ui::HWND dialog) {
  ui::HWND first = ui::GetDlgItem(dialog, 4000);
  if (!first) return;
  ui::RECT r{};
  // The first tile, as the template placed it, is the yardstick: the area is five of its widths by
  // five of its heights. It must be measured before the loop below moves it.
  ui::GetWindowRect(first, &r);
  ui::POINT tl{r.left, r.top};
  ui::ScreenToClient(dialog, &tl);
  const int area_w = 5 * (r.right - r.left), area_h = 5 * (r.bottom - r.top);
  // Both directions are divided by the larger count, so the grid fits the area either way; a count
  // of 0 gives empty cells instead of a division by zero.
  const int n = int(std::max(columns_, rows_));
  int cell_w = n ? area_w / n : 0, cell_h = n ? area_h / n : 0;
  // The tiles keep the page's shape.
  if (aspect_w_ && aspect_h_) {
    // Shrinks whichever side is too long: a 250 by 250 cell for a 210 by 297 page becomes 210 *
    // 250 / 297 = 176 wide and stays 250 high.
    if (cell_w > aspect_w_ * cell_h / aspect_h_)
      cell_w = aspect_w_ * cell_h / aspect_h_;
    else
      cell_h = aspect_h_ * cell_w / aspect_w_;
  }
  // The grid is centred across the area but starts at its top.
  const int x0 = tl.x + (area_w - cell_w * int(columns_)) / 2, y0 = tl.y;
  for (uint32_t row = 0; row < rows_; ++row)
    for (uint32_t col = 0; col < columns_; ++col) {
      // Tiles are numbered row by row, so a tile's place depends on the column count: with three
      // columns, the second row starts at tile 3.
      const uint32_t i = row * columns_ + col;
      ui::HWND w = ui::GetDlgItem(dialog, int(4000 + i));
      if (!w) continue;
      ui::MoveWindow(w, x0 + int(col) * cell_w, y0 + int(row) * cell_h, cell_w, cell_h, 1);
      ui::ShowWindow(w, ui::SW_SHOW);
      tiles_[i].SetVisible(1);
      tiles_[i].Enable(1);
    }
  // Tiles outside the grid are cleared as well as hidden, since SaveMask adds up all tiles and
  // would otherwise store their bits.
  for (uint32_t i = Used(); i < kTiles; ++i) {
    if (ui::HWND w = ui::GetDlgItem(dialog, int(4000 + i))) ui::ShowWindow(w, ui::SW_HIDE);
    tiles_[i].SetVisible(0);
    tiles_[i].Enable(0);
    tiles_[i].SetValue(0);
  }
  for (uint32_t i = 0; i < Used(); ++i) tiles_[i].SetValue((mask_ >> i) & 1);
  ShowCount();
}

void TileGridDlg::SetAll(uint32_t value) {
  // Stays within the used tiles, so the hidden ones keep their 0.
  for (uint32_t i = 0; i < Used(); ++i) tiles_[i].SetValue(int(value));
  OnChanged();
}

void TileGridDlg::ShowCount() {
  ui::HWND text = GetDlgHwnd() ? ui::GetDlgItem(GetDlgHwnd(), 4068) : nullptr;
  if (!text || !GetMonitorLink()) return;
  char16_t suffix[128] = {};
  GetMonitorLink()->LoadString(3793, suffix, 128);
  // Without the suffix string the text in the window is left as it stands.
  if (!suffix[0]) return;
  int chosen = 0;
  // Counts nonzero values instead of adding them, because a chosen tile's value is its bit.
  for (uint32_t i = 0; i < Used(); ++i) chosen += tiles_[i].GetValue() != 0;
  const std::string n = std::to_string(chosen);
  ui::SetWindowTextW(text, (std::u16string(n.begin(), n.end()) + suffix).c_str());
}

ui::INT_PTR TileGridDlg::DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_INITDIALOG) {
    BindItems(window);
  } else if (msg == TerminateMessage() && wparam == ui::IDOK) {
    HarvestAll();
    SaveMask();
  }
  // A tile choice is not checked against limits, so unlike in CustomSizeDlg an accepted dialog
  // goes straight on to the base handler and ends.
  return TerminableDlg::DlgProc(window, msg, wparam, lparam);
}
