#pragma once
#include <cstdint>

#include "platform/spooler/spooler_api.h"
#include "platform/spooler/spooler_types.h"

namespace spl {

// Starts a document as StartDocPrinterW does, as if another computer had
// submitted it: the job's machine name is "\\" and `computer` (a test's
// way to make a remote job; everything else is the local job's).
SPOOLER_API uint32_t StartDocPrinterFromW(HANDLE printer, uint32_t level, const uint8_t* doc_info,
                                          const char16_t* computer);

}  // namespace spl
