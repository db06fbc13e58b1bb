/*
 * Routes window messages to dialog objects and on to their controls. RouteDlgMessage finds the
 * object for a window through a one-entry cache over the process-wide map, then Dispatch hands
 * dialog messages to DlgProc and item messages to the matching control, or else to the item's
 * earlier procedure. Notification codes travel separately, through NotifyControls and Broadcast. A
 * dialog must be created with its object as the WM_INITDIALOG parameter, because that message
 * enters it in the map. Dialog and control hold plain pointers to each other, and whichever is
 * destroyed first clears the other's.
 */
#include "propui/base_dlg.h"

#include <algorithm>
#include <atomic>

#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "propui/base_ctrl.h"
#include "propui/measure.h"
#include "propui/wnd_object_map.h"

namespace {

// Starts at 1 while a fresh cache holds 0, so the first message through a cache resets it.
std::atomic<uint64_t> g_dialog_generation{1};

}  // namespace

WndObjectMap& DialogWindows() {
  // Made when PROPUI is first used, gone when it is unloaded.
  static WndObjectMap map;
  return map;
}

BaseDlg::BaseDlg() : os_code_(::GetOSCode()) {}

BaseDlg::~BaseDlg() {
  // Without this, a control destroyed later would call RemoveControl on a dialog that is gone.
  for (BaseCtrl* c : controls_) c->owner_ = nullptr;
  if (dialog_) DialogWindows().Remove(reinterpret_cast<uintptr_t>(dialog_));
  // Makes every cache drop its object pointer at its next message, since this object may be in one
  // of them.
  ++g_dialog_generation;
}

void BaseDlg::RemoveControl(BaseCtrl* control) {
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

int BaseDlg::LookupSubclass(ui::HWND window, ui::WNDPROC* proc) const {
  for (const auto& [w, p] : subclasses_) {
    if (w != window) continue;
    if (proc) *proc = p;
    return 1;
  }
  return 0;
}

void BaseDlg::AddSubclass(ui::HWND window, ui::WNDPROC proc) { subclasses_.emplace_back(window, proc); }

void BaseDlg::AddControl(BaseCtrl* control) {
  if (control) controls_.push_back(control);
}

namespace {

// Controls get the low word of wParam, except with the scroll codes, whose
// high word carries the thumb's position.
ui::WPARAM NotifyWParam(int code, ui::WPARAM wparam) {
  return code == kNotifyVScroll || code == kNotifyHScroll ? wparam : wparam & 0xFFFF;
}

bool SwallowedWithoutInput(ui::UINT msg) {
  // The ranges also take in WM_KEYUP and WM_LBUTTONUP, so a swallowed press does not leave a lone
  // release behind.
  return msg == ui::WM_SETFOCUS || msg == ui::WM_KILLFOCUS || (msg >= ui::WM_KEYDOWN && msg <= ui::WM_CHAR) ||
         (msg >= ui::WM_LBUTTONDOWN && msg <= ui::WM_LBUTTONDBLCLK);
}

}  // namespace

ui::HWND WidenItemHandle(ui::HWND window) {
  // A value such as 0x00051234 has upper bits and is returned as it is; 0x1234 goes through the
  // parent lookup, and comes back unchanged if that finds nothing.
  if (!window || (ui::HwndToValue(window) >> 16) != 0) return window;
  ui::HWND parent = ui::GetParent(window);
  ui::HWND same = parent ? ui::GetDlgItem(parent, int(ui::GetWindowLongPtrW(window, ui::GWL_ID))) : nullptr;
  return same ? same : window;
}

bool BaseDlg::NotifyHelpMessage(ui::HWND dialog, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg == ui::WM_CONTEXTMENU) {
    NotifyControls(reinterpret_cast<uintptr_t>(WidenItemHandle(reinterpret_cast<ui::HWND>(wparam))), dialog,
                   kNotifyContextMenu, 0, 0, 1);
    return true;
  }
  if (msg != ui::WM_HELP) return false;
  const auto* info = reinterpret_cast<const ui::HELPINFO*>(lparam);
  // Help on something other than a window, such as a menu, reaches no control but still counts as
  // handled.
  if (info && info->iContextType == ui::HELPINFO_WINDOW)
    NotifyControls(reinterpret_cast<uintptr_t>(WidenItemHandle(info->hItemHandle)), dialog, kNotifyHelp, 0, 0, 1);
  return true;
}

ui::LRESULT BaseDlg::Dispatch(int is_item, ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (!is_item) return DlgProc(window, msg, wparam, lparam);
  window = WidenItemHandle(window);
  if (!input_enabled_ && SwallowedWithoutInput(msg)) {
    const int id = int(ui::GetWindowLongPtrW(window, ui::GWL_ID));
    const bool exempt = std::find(std::begin(kExemptIds), std::end(kExemptIds), id) != std::end(kExemptIds) ||
                        (exempt_ && ui::GetParent(window) == exempt_);
    // Neither the control nor the item's earlier procedure sees a swallowed message.
    if (!exempt) return 1;
  }
  // Only the first control holding this window gets the message.
  for (BaseCtrl* c : controls_)
    if (c->IsHwnd(window)) return c->WndProc(window, msg, wparam, lparam);
  ui::WNDPROC previous = nullptr;
  // Reached when no control holds the window now, for instance after Unrealize; the item stays
  // subclassed, so its earlier procedure must still be called.
  if (LookupSubclass(window, &previous) && previous) return ui::CallWindowProcW(previous, window, msg, wparam, lparam);
  return ui::DefWindowProcW(window, msg, wparam, lparam);
}

void BaseDlg::NotifyControls(uintptr_t key, ui::HWND dialog, int code, ui::WPARAM wparam, ui::LPARAM lparam,
                             int mode) {
  if (mode != 0 && mode != 1) return;
  // A control's notification may add controls; walk a copy.
  const std::vector<BaseCtrl*> list = controls_;
  for (BaseCtrl* c : list) {
    // The cast restores the sign of a 16-bit id: a key of 0xFFFF becomes -1 and matches a control
    // whose id is -1.
    const bool match = mode == 0 ? c->IsCtrlId(int(int16_t(key))) && c->IsDlgHwnd(dialog)
                                 : c->IsHwnd(reinterpret_cast<ui::HWND>(key));
    if (match) c->Notify(c->GetHwnd(), code, NotifyWParam(code, wparam), lparam);
  }
}

void BaseDlg::Broadcast(ui::HWND dialog, int code, ui::WPARAM wparam, ui::LPARAM lparam) {
  const std::vector<BaseCtrl*> list = controls_;
  for (BaseCtrl* c : list)
    if (!dialog || c->IsDlgHwnd(dialog)) c->Notify(c->GetHwnd(), code, NotifyWParam(code, wparam), lparam);
}

void BaseDlg::ResetColours() {
  // The handles are forgotten, not deleted, which keeps LoadColours from deleting the old face
  // brush; DeleteBrushes is what frees them.
  colours_.face_brush = colours_.second_brush = nullptr;
  LoadColours();
}

void BaseDlg::DeleteBrushes() {
  if (colours_.second_brush) ui::DeleteObject(colours_.second_brush);
  if (colours_.face_brush) ui::DeleteObject(colours_.face_brush);
  colours_.second_brush = colours_.face_brush = nullptr;
}

void BaseDlg::LoadColours() {
  colours_.face = ui::GetSysColor(ui::COLOR_BTNFACE);
  colours_.shadow = ui::GetSysColor(ui::COLOR_BTNSHADOW);
  colours_.highlight = ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT);
  colours_.zero = 0;
  // Frees the brush of an earlier call, so colours can be loaded again after a system colour
  // change without leaking it.
  if (colours_.face_brush) ui::DeleteObject(colours_.face_brush);
  colours_.face_brush = ui::CreateSolidBrush(colours_.face);
}

ui::INT_PTR RouteDlgMessage(DlgProcCache& cache, ui::HWND window, ui::UINT msg, ui::WPARAM wparam,
                            ui::LPARAM lparam) {
  WndObjectMap& map = DialogWindows();
  // Has to precede any use of the cache, whose object pointer may belong to a destroyed dialog.
  if (const uint64_t now = g_dialog_generation.load(); cache.generation != now) cache = DlgProcCache{.generation = now};
  BaseDlg* object = nullptr;
  int is_item = 0;
  if (msg == ui::WM_INITDIALOG) {
    // The object comes straight from the message, as the window is not in the map yet; the same
    // message is then dispatched to it below.
    object = reinterpret_cast<BaseDlg*>(lparam);
    if (object) {
      object->SetDlgHwnd(window);
      object->OnInitDialogObject();
      map.Set(reinterpret_cast<uintptr_t>(window), reinterpret_cast<uintptr_t>(object));
    }
  } else if (window == cache.dialog && cache.dialog && msg != ui::WM_SETFONT) {
    cache.item = nullptr;
    object = cache.object;
  } else if (window == cache.item && cache.item) {
    cache.dialog = nullptr;
    object = cache.object;
    is_item = 1;
  } else {
    uintptr_t value = 0;
    ui::HWND parent = nullptr;
    // The window itself is looked up before its parent, so a dialog nested in another is treated
    // as a dialog and not as its parent's item.
    if (map.Lookup(reinterpret_cast<uintptr_t>(window), &value)) {
      cache = DlgProcCache{window, nullptr, reinterpret_cast<BaseDlg*>(value), cache.generation};
    } else if ((parent = ui::GetParent(window)) && ui::IsWindow(parent) &&
               map.Lookup(reinterpret_cast<uintptr_t>(parent), &value)) {
      cache = DlgProcCache{parent, window, reinterpret_cast<BaseDlg*>(value), cache.generation};
      is_item = 1;
    }
    object = reinterpret_cast<BaseDlg*>(value);
  }
  // Once SetClosing has been called, messages of the dialog and its items stop here with 0.
  if (!object || object->IsClosing()) return 0;
  return object->Dispatch(is_item, window, msg & 0xFFFF, wparam, lparam);
}

ui::INT_PTR BaseDlg::ClassDlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  static DlgProcCache cache;
  return RouteDlgMessage(cache, window, msg, wparam, lparam);
}
