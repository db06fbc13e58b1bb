#pragma once
// Texts of the print-time dialogs: RESPACK strings and formats filled in
// with the job's names and numbers.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/ui/types.h"

namespace gfx_dialogs {

// A RESPACK string; empty when absent.
std::u16string Respack(uint32_t id);
// The format's %s and %d conversions filled in order from `args` (a
// conversion without an argument stays empty, %% is one %). Only these
// are known, so a resource text never makes the formatting read what was
// not given.
std::u16string Fill(const std::u16string& format, std::initializer_list<std::u16string> args);
std::u16string Number(long value);
// Sets a control's (or with id 0 the window's) text to a filled format.
void SetFilled(ui::HWND dlg, int id, uint32_t format_id, std::initializer_list<std::u16string> args);
// Centres a top-level window on the desktop.
void CentreOnDesktop(ui::HWND hwnd);

}  // namespace gfx_dialogs
