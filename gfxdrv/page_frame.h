#pragma once
// The outline drawn round each page on its sheet when the job asks for it.
#include <cstdint>

struct DeviceContext;

// Seven two-point polylines of a 2-pixel black pen through Output; 0
// (also when the option is off and nothing is drawn).
int32_t DrawPageFrame(DeviceContext* dc);
