#pragma once
// The error dialog's Help button opens its link code for the model through
// the link service when the library holds one.
#include <cstdint>

#include "platform/ui/types.h"

namespace mon {

// 0, or -16 when no link service is there.
int32_t OpenHelpLink(ui::HWND owner, uint16_t code, const char16_t* model);

}  // namespace mon
