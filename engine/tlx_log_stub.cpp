// Stands in for DLGSVC's error log until the engine links DLGSVC.
#include "monitor/tlx_error.h"

int32_t TlxLogInternalError(int32_t, const char16_t*, uint16_t) { return 0; }
