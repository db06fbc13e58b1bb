#pragma once
#include <cstdint>

#include "platform/win/export.h"

namespace win {

// The calling thread's last error, as the system's calls leave it.
inline constexpr uint32_t kErrorSuccess = 0, kErrorInvalidParameter = 87;
WIN_API void SetLastError(uint32_t error);
WIN_API uint32_t GetLastError();

}  // namespace win
