/*
 * Turns a dialog template into a live popup window and hands its messages on to the controls set
 * up on it. Open decodes the template, replaces its style, creates the window with the class
 * procedure of BaseDlg and then broadcasts kNotifyPageMade, so controls have to be set up before
 * it is called. After that DlgProc logs each message it receives and turns commands, drawing,
 * scrolling and help into control notifications. The logs and counters keep growing for the life
 * of the object, so a test compares values from before and after a step.
 */
#pragma once
// A small BaseDlg for the tests: a RESPACK page template opened as a dialog
// of its own, its items routed through the class procedure, so controls are
// bound, clicked and typed into as on a real page. It passes on the
// notifications a page passes on, and records what reaches it.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "platform/win/dialog_template.h"
#include "platform/win/module.h"
#include "propui/base_ctrl.h"
#include "propui/base_dlg.h"
#include "propui/monitor_link.h"

namespace propui_test {

class PageDialog : public BaseDlg {
 public:
  explicit PageDialog(uint16_t template_id, const char16_t* device = u"CV Brevant C12 Printer")
      : template_id_(template_id), link_(u"NewUI", device) {
    SetMonitorLink(&link_);
  }
  ~PageDialog() override { Close(); }

  // Makes the window and binds every control to it.
  ui::HWND Open() {
    win::Module* respack = nullptr;
    if (win::Module::Load(u"RESPACK.DLL", &respack) != win::Status::Ok) return nullptr;
    win::DialogTemplate t;
    const bool ok =
        win::DecodeDialogTemplate(ui::FindDialogTemplate(respack, ui::MAKEINTRESOURCEW(template_id_)), &t) ==
        win::Status::Ok;
    // The outcome is held in ok first, so the module is freed when decoding fails as well.
    win::Module::Free(respack);
    if (!ok) return nullptr;
    // Replaces the whole style of the template: the window is created without a parent, so it has
    // to be a popup, and WS_VISIBLE shows it without a further call.
    t.style = ui::WS_POPUP | ui::WS_CAPTION | ui::WS_VISIBLE;
    const std::vector<uint8_t> bytes = win::EncodeDialogTemplate(t);
    // The last argument arrives as the lparam of WM_INITDIALOG, which is how a plain procedure can
    // learn the object behind the window.
    window_ = ui::CreateDialogIndirectParamW(nullptr, reinterpret_cast<const ui::DLGTEMPLATE*>(bytes.data()), nullptr,
                                             &BaseDlg::ClassDlgProc, reinterpret_cast<ui::LPARAM>(this));
    if (!window_) return nullptr;
    // A local, so a receiver has to copy whatever it wants to keep after the broadcast.
    PageBinding binding{template_id_, window_, reinterpret_cast<ui::WNDPROC>(&BaseDlg::ClassDlgProc)};
    Broadcast(nullptr, kNotifyPageMade, 0, reinterpret_cast<ui::LPARAM>(&binding));
    return window_;
  }
  void UseCapabilities(CapabilitiesDll* caps) { SetCapabilities(caps); }
  using BaseDlg::UseSettings;
  // Clearing the handle makes a second call harmless, as when a test closes the page and the
  // destructor follows.
  void Close() {
    if (window_) ui::DestroyWindow(window_);
    window_ = nullptr;
  }
  ui::HWND window() const { return window_; }
  void UseInstance(ui::HINSTANCE instance) { SetInstance(instance); }
  ui::HWND Item(int id) const { return ui::GetDlgItem(window_, id); }

  ui::INT_PTR DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override {
    messages.push_back(msg);
    switch (msg) {
      case ui::WM_COMMAND: {
        // The low word is the item and the high word its code: 436 | 1 << 16 gives id 436 and code
        // 1, a selection change. Code 0 is a click; other codes are just logged.
        const int id = int(wparam & 0xFFFF), code = int(wparam >> 16);
        commands.push_back(id);
        if (code == 1) NotifyControls(uintptr_t(id), window, kNotifySelChange, wparam, lparam, 0);
        if (code == 0) NotifyControls(uintptr_t(id), window, kNotifyClick, wparam, lparam, 0);
        return 1;
      }
      case ui::WM_DRAWITEM:
        NotifyControls(wparam, window, kNotifyDrawItem, 0, lparam, 0);
        return 1;
      case ui::WM_VSCROLL:
      case ui::WM_HSCROLL:
        // The closing 1 goes with a window handle as first argument; the calls that end in 0 pass
        // an item id.
        NotifyControls(uintptr_t(lparam), window, msg == ui::WM_VSCROLL ? kNotifyVScroll : kNotifyHScroll, wparam,
                       lparam, 1);
        return 1;
      // The old shell sends neither; the newer ones do.
      case ui::WM_HELP:
        // For code 310 the message is still logged and answered with 1, but no control hears of
        // it.
        if (GetOSCode() != 310) {
          auto* info = reinterpret_cast<const ui::HELPINFO*>(lparam);
          NotifyControls(uintptr_t(info->iCtrlId), window, kNotifyHelp, wparam, lparam, 0);
        }
        return 1;
      case ui::WM_CONTEXTMENU:
        if (GetOSCode() != 310) NotifyControls(uintptr_t(wparam), window, kNotifyContextMenu, wparam, lparam, 1);
        return 1;
      default: return 0;
    }
  }
  void OnChanged() override { ++changes; }
  void OnUpdate() override { ++updates; }
  void ShowHint(uint16_t id) override { hints.push_back(id); }

  std::vector<ui::UINT> messages;
  std::vector<int> commands;
  std::vector<uint16_t> hints;
  int changes = 0, updates = 0;

 private:
  uint16_t template_id_;
  MonitorLink link_;
  ui::HWND window_ = nullptr;
};

}  // namespace propui_test
