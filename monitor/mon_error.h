#pragma once
// The error dialog's codes. A MonErrorCode (32 bits):
//   bits 0-7    message n: text RESPACK 0x400 + n, caption RESPACK 0x500 + n
//   bits 8-15   link code of the Help button
//   bits 16-23  picture: the printer-resource module's bitmap of that id,
//               else RESPACK's 384 + id, else RESPACK's 384
//   bits 24-27  button set 0-6; 7-15 show nothing
//   bits 28-29  1 modal, 2 modeless; 0 and 3 are refused
// A code whose low 30 bits are 0 closes the client's modeless error.
//
// MonDoError answers: 1 for a closing; 255 for a refused mode, for the
// error already on screen and for a modeless error shown; 0 when nothing
// could be shown (template missing, button set above 6, no live client); a
// printer index outside the model table shows the error without a model
// name in its title. A modal error answers 0 whichever button (or the
// window's close) ended it, or 0xFFFF when the dialog could not run.
#include <cstdint>

#include "platform/ui/messages.h"

using MonErrorCode = uint32_t;

constexpr ui::UINT kErrorShownMsg = ui::WM_USER + 14;    // sent: wParam = the modeless error's window
constexpr ui::UINT kErrorButtonMsg = ui::WM_USER + 12;   // posted: wParam = the button's id
constexpr int kErrorHelpButton = 53;
constexpr int32_t kErrorShown = 255, kErrorDialogFailed = 0xFFFF;
constexpr uint32_t kErrorModal = 0x10000000u, kErrorModeless = 0x20000000u;
