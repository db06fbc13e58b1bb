#pragma once
// The status monitor's main window ("WATCHER_WndClass"): a small popup that
// hosts the current printer's status dialog, owns the program's timer, the
// notification icon and the drop target, and takes the requests of other
// processes. It decides which printer is shown and when the program ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/types.h"
#include "watcher/lib/monitor_window.h"

struct MonitorState;
class MonitorInstanceTable;

class MonitorMainWindow : public MonitorWindow {
 public:
  static constexpr const char16_t* kClassName = u"WATCHER_WndClass";
  static constexpr ui::UINT kWmShow = 0x400 + 8, kWmEnd = 0x400 + 9, kWmTray = 0x400 + 29, kWmLink = 0x400 + 33,
                            kWmPrinter = 0x400 + 34, kWmSwitch = 0x400 + 35, kWmNetwork = 0x400 + 40;
  static constexpr uint32_t kTickMs = 500;
  // A link request's answer to a second start that sent it, besides 0
  // (started, or nothing to refuse) and the busy error it was refused
  // with: the printer runs a sequence or control task already.
  static constexpr ui::LRESULT kLinkRunning = 1;
  // Tick periods of the four counters.
  static constexpr uint16_t kEveryTick = 1, kEightTicks = 8, kExitTicks = 60, kFileTicks = 32;
  enum Command : int {
    kClose = 1099, kAbout = 1302, kShow = 1303, kAssistant = 1304, kExit = 1305, kBidiOff = 1306
  };

  // `table` opens the instance table for the close path and the printer
  // request.
  MonitorMainWindow(MonitorState& state, std::function<std::unique_ptr<MonitorInstanceTable>()> table);
  ~MonitorMainWindow() override;

  // Registers the class and creates the window (hidden) with its title.
  bool Create(ui::HINSTANCE instance);
  ui::HWND Handle() const { return window_; }

  // The window menu, and the printer-resource menu as the window's menu.
  void SetUpMenus(ui::HMENU resource_menu);
  // Resizes to the current dialog's full or narrow width (Algorithms).
  void SizeToDialog();
  // The notification icon, when it may be shown.
  void CreateTrayIcon();
  // The close request: ends the program when every context may close,
  // else minimises the window.
  void CloseRequest();

  uint16_t Counter(int i) const { return counters_[i]; }
  // The notification icon's pop-up menu, once it has been shown.
  ui::HMENU TrayMenu() const { return popup_; }
  // The local print server opened at creation; closed with the window object.
  void* PrintServer() const { return printServer_; }

  ui::LRESULT ProcessMsg(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam, bool save) override;

 private:
  static ui::LRESULT WindowProc(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);

  bool OnCreate(ui::HWND window, ui::LPARAM create) override;
  ui::LRESULT OnSize(ui::HWND window, ui::UINT kind, int width, int height) override;
  ui::LRESULT OnPaint(ui::HWND window) override;
  ui::LRESULT OnClose(ui::HWND window) override;
  ui::LRESULT OnQueryEndSession(ui::HWND window) override;
  ui::LRESULT OnEraseBkgnd(ui::HWND window, ui::HDC dc) override;
  ui::LRESULT OnWinIniChange(ui::HWND window, const char16_t* section) override;
  ui::LRESULT OnQueryDragIcon(ui::HWND window) override;
  ui::LRESULT OnNCDestroy(ui::HWND window) override;
  ui::LRESULT OnNCLButtonDown(ui::HWND window, int hit, ui::POINT at) override;
  ui::LRESULT OnCommand(ui::HWND window, int id, ui::HWND control, ui::UINT notification) override;
  ui::LRESULT OnSysCommand(ui::HWND window, ui::UINT command, ui::LPARAM at) override;
  ui::LRESULT OnTimer(ui::HWND window, ui::UINT_PTR id) override;
  ui::LRESULT OnDropFiles(ui::HWND window, ui::WPARAM drop) override;

  ui::LRESULT MenuChar(ui::WPARAM wparam);
  ui::LRESULT TrayCallback(ui::HWND window, ui::UINT message, ui::WPARAM wparam, ui::LPARAM lparam);
  void Tick();
  void PrintNextFile();
  void ShowRequest(int show);
  void RequestHandled();
  void EndRequest();
  void PrinterRequest();
  // 0, kLinkRunning or the busy error it showed (see kLinkRunning).
  ui::LRESULT LinkRequest(int code);
  // The request's printer switch: true when the current context is the
  // pair (after a switch when needed).
  bool SwitchToRequested(bool model_rule);
  void Switch(const char16_t* text);
  void BringForward();
  void CloseDropDown();
  bool AllMayClose() const;
  bool AnyBusy() const;
  void SaveWindowed();

  MonitorState& state_;
  std::function<std::unique_ptr<MonitorInstanceTable>()> openTable_;
  ui::HWND window_ = nullptr;
  ui::UINT_PTR timer_ = 0;
  ui::HDROP drop_ = nullptr;
  uint16_t dropCount_ = 0, dropNext_ = 0;
  uint16_t counters_[4] = {};
  bool inTick_ = false;
  std::string rootMark_;  // the life mark of the runtime root this monitor began under
  void* printServer_ = nullptr;  // the local print server's spooler handle
  ui::HMENU popup_ = nullptr;
  ui::HMENU resourceMenu_ = nullptr;
  bool inAbout_ = false, inBidiOff_ = false, inSwitch_ = false;
  int busyStep_ = 0;  // the next busy icon
  int fullWidth_ = 0, narrowWidth_ = 0, height_ = 0;
};
