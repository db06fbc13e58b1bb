#pragma once
// The error dialog's Help button opens its link code for the model.
#include <cstdint>

#include "platform/ui/types.h"

namespace mon {

// MonDoLink's answer.
int32_t OpenHelpLink(ui::HWND owner, uint16_t code, const char16_t* model);

}  // namespace mon
