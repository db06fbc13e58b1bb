#pragma once
// The status monitor's icon in the notification area. The shell's entry is
// looked up by name in "shell32.dll"; the first call adds the icon, later
// ones change it.
#include <cstdint>
#include <string>

#include "comsvc/cs_module.h"
#include "platform/ui/shell.h"

class TrayIcon {
 public:
  static constexpr ui::UINT kCallback = 0x400 + 29;  // WM_USER+29
  static constexpr uint16_t kIdleIcon = 128;
  static constexpr uint16_t kBusyIcons[4] = {130, 131, 132, 133};

  // Loads the shell's module; Valid() is false without it.
  explicit TrayIcon(ui::HINSTANCE instance);
  ~TrayIcon();  // removes the icon
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool Valid() const { return notify_ != nullptr; }
  bool SetOwner(ui::HWND owner, ui::UINT callback);
  // One of the program's icons by id; the icon handles are kept until the
  // tray icon goes.
  bool SetIcon(uint16_t id);
  bool SetTip(const std::u16string& tip);  // cut to 63 characters
  bool Remove();

  uint16_t ShownIcon() const { return shown_; }
  ui::UINT Id() const { return data_.uID; }

 private:
  bool Call(ui::UINT flags);

  using NotifyFn = ui::BOOL (*)(ui::DWORD, const ui::NOTIFYICONDATAW*);
  ui::NOTIFYICONDATAW data_{};
  NotifyFn notify_ = nullptr;
  ui::HINSTANCE instance_ = nullptr;
  CSModule library_ = nullptr;
  bool added_ = false;
  uint16_t shown_ = 0;
  ui::HICON icons_[134] = {};
};
