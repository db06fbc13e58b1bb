#include "platform/win/last_error.h"

namespace win {

namespace {
thread_local uint32_t t_last_error = kErrorSuccess;
}

void SetLastError(uint32_t error) { t_last_error = error; }
uint32_t GetLastError() { return t_last_error; }

}  // namespace win
