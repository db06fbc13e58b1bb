#pragma once
// The dialog side of PROPUI's class library: a dialog owns its controls,
// routes the messages of its window and of its subclassed items, passes the
// notification codes on to the controls and gives them its services
// (monitor link, capabilities, settings, colours, instance, OS code).
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ui/types.h"
#include "propui/sheet_settings.h"

class BaseCtrl;
class CapabilitiesDll;
class MonitorLink;
class WndObjectMap;

struct UiColours {
  ui::COLORREF shadow = 0, highlight = 0, face = 0;
  uint32_t zero = 0;
  ui::HBRUSH face_brush = nullptr, second_brush = nullptr;
};

// The notification codes a dialog passes to its controls.
enum DlgNotifyCode : int {
  kNotifyHelp = 0,         // WM_HELP for the item
  kNotifyContextMenu = 1,  // WM_CONTEXTMENU on the item
  kNotifyDrawItem = 2,     // WM_DRAWITEM, ODA_DRAWENTIRE
  kNotifyRevert = 3,       // back to the initial value (the Defaults button)
  kNotifySelChange = 4,    // a selection change from the item
  kNotifyPageMade = 5,     // lParam: a PageBinding
  kNotifyApply = 6,        // the page is applied or the dialog accepted
  kNotifyVScroll = 7,
  kNotifyHScroll = 8,
  kNotifyClick = 9,        // WM_COMMAND, code 0, from the item
  kNotifyTextChange = 10,  // EN_CHANGE: the item's text was edited
};

// The process-wide map of dialog windows to their objects.
WndObjectMap& DialogWindows();

// A window value whose upper 16 bits are zero (read from a 16-bit field of
// a message) stands for the item of that id in its parent.
ui::HWND WidenItemHandle(ui::HWND window);

class BaseDlg {
 public:
  // Items that keep receiving input while input is disabled.
  static constexpr int kExemptIds[] = {5507, 53, 1, 2};

  BaseDlg();
  BaseDlg(const BaseDlg&) = delete;
  BaseDlg& operator=(const BaseDlg&) = delete;
  virtual ~BaseDlg();

  virtual ui::INT_PTR DlgProc(ui::HWND, ui::UINT, ui::WPARAM, ui::LPARAM) { return 1; }
  virtual ui::INT_PTR Run() { return 1; }
  virtual void SetResult(uint16_t result) { result_ = result; }
  virtual uint16_t GetResult() const { return result_; }
  virtual SHEETSETTINGS* GetSettings() { return settings_; }
  virtual MonitorLink* GetMonitorLink() const { return link_; }
  virtual CapabilitiesDll* GetCapabilities() const { return caps_; }
  virtual ui::HINSTANCE GetInstance() const { return instance_; }
  virtual UiColours* GetColours() { return &colours_; }
  virtual ui::HWND GetOwnerWindow() const { return owner_; }
  virtual uint16_t GetOSCode() const { return os_code_; }
  virtual int IsClosing() const { return closing_; }
  virtual void SetClosing() { closing_ = 1; }
  virtual int LookupSubclass(ui::HWND window, ui::WNDPROC* proc) const;
  virtual void AddSubclass(ui::HWND window, ui::WNDPROC proc);
  virtual ui::LRESULT Dispatch(int is_item, ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  // Mode 0: controls of the dialog window whose control id is the key;
  // mode 1: controls whose window is the key.
  virtual void NotifyControls(uintptr_t key, ui::HWND dialog, int code, ui::WPARAM wparam, ui::LPARAM lparam,
                              int mode);
  // Every control, or those of one dialog window.
  virtual void Broadcast(ui::HWND dialog, int code, ui::WPARAM wparam, ui::LPARAM lparam);
  virtual void SetInputEnabled(int flag) { input_enabled_ = flag ? 1 : 0; }
  virtual int IsInputEnabled() const { return input_enabled_; }
  virtual void OnChanged() {}
  virtual void OnUnchanged() {}
  virtual void ShowHint(uint16_t) {}
  virtual void AddControl(BaseCtrl* control);
  virtual void OnUpdate() {}
  virtual void SetDlgHwnd(ui::HWND window) { dialog_ = window; }
  virtual int CreateControls() { return 1; }
  virtual void DestroyControls() {}
  virtual int LoadControls() { return 1; }
  virtual void ResetColours();
  virtual void DeleteBrushes();
  virtual void LoadColours();

  // A control that goes before its dialog.
  void RemoveControl(BaseCtrl* control);
  // WM_CONTEXTMENU and WM_HELP of the dialog window passed to the control
  // they are about; false for any other message.
  bool NotifyHelpMessage(ui::HWND dialog, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  // One more step of a dialog at WM_INITDIALOG, before it is in the map.
  virtual void OnInitDialogObject() {}
  ui::HWND GetDlgHwnd() const { return dialog_; }
  void SetExemptWindow(ui::HWND window) { exempt_ = window; }
  const std::vector<BaseCtrl*>& Controls() const { return controls_; }

  // The dialog procedure of plain BaseDlg dialogs.
  static ui::INT_PTR ClassDlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

 protected:
  void SetOwnerWindow(ui::HWND owner) { owner_ = owner; }
  void SetInstance(ui::HINSTANCE instance) { instance_ = instance; }
  void SetMonitorLink(MonitorLink* link) { link_ = link; }
  void SetCapabilities(CapabilitiesDll* caps) { caps_ = caps; }
  void UseSettings(SHEETSETTINGS* settings) { settings_ = settings ? settings : &own_settings_; }

 private:
  ui::HWND owner_ = nullptr, dialog_ = nullptr;
  ui::HINSTANCE instance_ = nullptr;
  uint16_t os_code_;
  CapabilitiesDll* caps_ = nullptr;
  MonitorLink* link_ = nullptr;
  int closing_ = 0;
  uint16_t result_ = 2;
  SHEETSETTINGS own_settings_{};
  SHEETSETTINGS* settings_ = &own_settings_;
  UiColours colours_;
  // The sheet binds some 220 controls and seven per page: both tables grow.
  std::vector<BaseCtrl*> controls_;
  std::vector<std::pair<ui::HWND, ui::WNDPROC>> subclasses_;
  int input_enabled_ = 1;
  ui::HWND exempt_ = nullptr;
};

// The one-entry cache a dialog class's procedure keeps over the
// process-wide map: the last dialog window, item window and object.
struct DlgProcCache {
  ui::HWND dialog = nullptr, item = nullptr;
  BaseDlg* object = nullptr;
  // The dialogs' generation it was filled in: a dialog that goes away
  // empties every cache, so a window made later with the same handle never
  // meets the old object.
  uint64_t generation = 0;
};
// The routing of every class's dialog procedure.
ui::INT_PTR RouteDlgMessage(DlgProcCache& cache, ui::HWND window, ui::UINT msg, ui::WPARAM wparam,
                            ui::LPARAM lparam);

// A dialog class's own procedure, with its own cache.
template <class Dialog>
ui::INT_PTR ClassDlgProcOf(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  static DlgProcCache cache;
  return RouteDlgMessage(cache, window, msg, wparam, lparam);
}
