#pragma once
// Small helpers the error and information dialogs share.
#include <cstdint>
#include <string>

#include "comsvc/cs_module.h"
#include "platform/ui/types.h"

namespace mon {

// A dialog template of the printer-resource module in use, else of
// RESPACK, held while a dialog is made from it; bytes() is null when absent.
class DialogTemplateRes {
 public:
  explicit DialogTemplateRes(uint16_t id);
  ~DialogTemplateRes();
  DialogTemplateRes(const DialogTemplateRes&) = delete;
  DialogTemplateRes& operator=(const DialogTemplateRes&) = delete;
  const ui::DLGTEMPLATE* bytes() const;

 private:
  CSResource res_;
};

// A RESPACK string (empty when absent).
std::u16string RespackText(uint32_t id);
// A string of DLGSVC's own table (empty when absent).
std::u16string OwnText(uint32_t id);
// A text format's "%d" replaced by the number. Only that one conversion is
// filled in, so a resource text can never make the formatting read
// arguments that are not there.
std::u16string FormatNumber(const std::u16string& format, long value);
// Centres a top-level window on the desktop.
void CentreOnDesktop(ui::HWND hwnd);
// The colours of a control on the button face: a transparent background
// over the face brush (white on a monochrome screen); edit controls and
// list boxes keep the system's colours (0).
ui::LRESULT ControlColour(ui::UINT msg, ui::HDC dc);
// msg asks a dialog for a control's colours (WM_CTLCOLOR...).
bool IsControlColour(ui::UINT msg);
// Case-insensitive equality of two texts.
bool SameTextNoCase(const std::u16string& a, const std::u16string& b);

}  // namespace mon
