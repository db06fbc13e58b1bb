#pragma once
// A monitor client: the named handle through which a caller shows DLGSVC's
// dialogs. The record keeps, per caller, which error is on screen, the
// modeless error window and the information dialog attached to it.
#include <cstdint>

#include "platform/ui/types.h"

class InfoDlgProc;

struct MonErrorInfo {
  int16_t printer_index = -1;  // -1: none
  uint32_t error_code = 0;
  uint16_t line = 0;
  char16_t source_file[132] = {};
  ui::HWND notify = nullptr;  // owner window told of the button pressed
};

struct MonitorClientRecord {
  MonitorClientRecord* next = nullptr;
  uint16_t atom = 0;  // global atom of the client's name
  uint16_t refs = 0;
  ui::HWND window = nullptr;  // the client's window; null for clients callers take
  uint32_t error_on_screen = 0;
  ui::HWND modeless_error = nullptr;
  MonErrorInfo error;  // filled in an error dialog's own record
  ui::HBITMAP picture = nullptr;
  // The error dialog's set-up.
  const MonErrorInfo* setup_error = nullptr;
  const uint32_t* buttons = nullptr;
  uint16_t button_count = 0;
  uint16_t default_button = 0;
  InfoDlgProc* info = nullptr;
};

using MonitorClient = MonitorClientRecord*;
