#pragma once
// The error dialog (template 117): caption, message, picture, logo and a
// row of buttons made for the error's button set.
#include <cstdint>
#include <vector>

#include "monitor/mon_client.h"
#include "platform/ui/types.h"

namespace mon {

struct ErrorButton {
  uint32_t text;  // RESPACK string
  int id;
};

// What MonDoError hands the dialog when it opens; the dialog keeps a copy.
struct ErrorSetup {
  MonitorClient client = nullptr;  // the client whose error it is
  MonErrorInfo info;
  std::vector<ErrorButton> buttons;  // left to right; the first is the default
  bool modal = true;
};

ui::INT_PTR ErrorDlgProc(ui::HWND dlg, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

}  // namespace mon
