#pragma once
// One client of the monitor services for a property sheet or dialog: its
// strings and templates, help links and the error dialog.
#include <cstdint>

#include "comsvc/cs_module.h"
#include "monitor/monitor.h"
#include "platform/ui/types.h"

class MonitorLink {
 public:
  static constexpr int kNameChars = 256;
  // The line reported with every error of the class library.
  static constexpr uint16_t kErrorLine = 51;
  // The link code that closes the help file the codes 10 to 38 open.
  static constexpr uint16_t kEndHelpCode = 39;

  MonitorLink(const char16_t* client_name, const char16_t* device_name);
  MonitorLink(const MonitorLink&) = delete;
  MonitorLink& operator=(const MonitorLink&) = delete;
  ~MonitorLink() { Close(); }

  void Open(const char16_t* client_name, const char16_t* device_name, const char16_t* extra_name);
  void Close();
  MonitorClient GetHandle() const { return client_; }
  const char16_t* DeviceName() const { return device_; }

  // Code 0 (topic 0) does nothing and remembers no window.
  void DoLink(ui::HWND window, uint16_t code);
  void DoContextLink(ui::HWND window, uint16_t ctrl_id, uint16_t topic, uint32_t command);
  // Closes the help the last link opened, when its window is still there.
  void EndHelp();
  ui::HWND HelpWindow() const { return help_window_; }

  CSResource LoadTemplate(uint16_t id) const;
  // A null buffer loads into one process-wide buffer of 512 characters that
  // the next such call overwrites. Empty when the link is closed.
  const char16_t* LoadString(uint32_t id, char16_t* buffer = nullptr, int max_chars = 0) const;
  int32_t ShowError(uint32_t code) const { return ShowError(code, -1); }
  int32_t ShowError(uint32_t code, int16_t value) const;

 private:
  MonitorClient client_ = nullptr;
  char16_t device_[kNameChars + 1] = {};
  char16_t extra_[kNameChars + 1] = {};
  ui::HWND help_window_ = nullptr;
};
